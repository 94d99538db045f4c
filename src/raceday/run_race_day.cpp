// Running a due race day: the races, the results, the horses, the payouts,
// the standings, the bulletins, the month end and the next race day.
//
// One pass over the player file: it is read once, every record is paid in
// place in that one image, the standings are built from it, and it is
// written back once (one temporary file, one fsync, one rename, one
// directory sync).
//
// Crash safety. Everything is decided first: the finishing orders, the
// horses' new counts, the leader and the bulletins (from the paid image),
// the next race day, and which player file the race day pays (its
// identity, platform/files.h, and a fingerprint of its names and last bets
// before and after the payouts). One journal file (tvrace.jnl) holds these
// decisions, with the bytes of the tvsetup.dta being run; it is written
// whole before any game file. Then, in this order: tvfinal.txt (a month
// end: the paid purses before they are reset), the player file, the
// results, the horses, the bulletins and, last, tvsetup.dta for the next
// race day, which marks the race day as run. A crash before the journal
// leaves every file as it was: the race day runs again from the start. A
// crash after it leaves the old tvsetup.dta, so the race day is still due,
// and the next run finds a journal for exactly that tvsetup.dta and uses
// its decisions instead of drawing new ones. If the player file is still
// the unpaid one (written in place since, perhaps, by a sign-in or a bet:
// neither touches the names or the last bets), it is paid now from the
// journal, once. If it is the paid one, it holds the payouts already; a bet
// stored in it since was for this race day, already run, and its stake
// goes back. Where the fingerprints cannot tell the two apart, the file's
// identity does: a replaced file is the paid one. Every bet is paid once. A journal whose
// tvsetup.dta is no longer current is stale and ignored.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/money_date.h"
#include "base/trap.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/terminal.h"
#include "platform/files.h"
#include "raceday/prepare_race_day.h"
#include "raceday/race_day_journal.h"
#include "raceday/race_day_work.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"
#include "raceday/web_pages.h"

namespace tv {

namespace {

constexpr const char* kFinalListing = "tvfinal.txt";
constexpr size_t kBulletinPlayers = 15;  // the Top Fifteen

std::string ReadSetupBytes(GameStore& store) {
  std::string bytes;
  store.WithFile("tvsetup.dta", [&] { bytes = store.files.ReadAll("tvsetup.dta"); });
  return bytes;
}

void WriteText(GameStore& store, const std::string& path, const std::string& text) {
  store.WithFile(path, [&] { store.files.WriteWhole(path, text); });
}

// The caller's record in the image: found by name and marked active, or
// appended. True when the image changed.
bool PlaceCallerInImage(const CallInfo& call, PlayerBook& players, PlayerImage& image) {
  if (!players.SignedIn) return false;  // the nightly event: nobody to place
  const std::string name = TrimRight(call.CallerName);
  // Where the sign-in found the caller, unless a month end since moved the
  // record: no second scan of every name.
  const int known = players.MyRecordNumber;
  const bool still_there = known >= 1 && known <= image.count() &&
                           RecordName(image.record(known)) == ExactNameField(name);
  if (const int n = still_there ? known : FindName(image.data, name); n > 0) {
    PlayerRecord p = DecodePlayer(image.record(n));
    const bool changed = p.ActiveFlag != 1;
    p.ActiveFlag = 1;
    if (changed) EncodePlayerAt(image.data, static_cast<size_t>(n - 1) * PlayerRecordSize, p);
    players.MyRecordNumber = n;
    players.Player = p;
    players.PlayerCount = image.count();
    return changed;
  }
  PlayerRecord p;
  p.Name = NameField(name);
  p.ActiveFlag = 1;
  AppendEncodedPlayer(image.data, p);
  players.MyRecordNumber = image.count();
  players.Player = p;
  players.PlayerCount = image.count();
  return true;
}

// What the race day decides before its payouts (steps 2 to 5, 11): the
// races and the horses' counts, the next race day, and which players it
// pays, as they are before the payouts.
RaceDayJournal DecideBeforePayouts(const RaceDayProgress& progress, GameStore& store,
                                   RaceBook& book, const std::string& setup_bytes,
                                   const PlayerImage& unpaid) {
  RaceDayJournal j;
  j.setup_bytes = setup_bytes;
  j.month_end_flag = book.RaceDay.MonthEndFlag;
  j.outcome = DecideRaces(book);
  CountRacesRun(book, j.outcome);
  // Drawn now, in the generator's order as before; the race day run keeps
  // its gates for the results and the payouts.
  const RaceDaySetup running = book.RaceDay;
  DrawNextRaceDay(store, book, progress);
  j.next = book.RaceDay;
  book.RaceDay = running;
  j.players_existed = unpaid.exists;
  j.players = unpaid.id;
  j.count_before = unpaid.count();
  j.print_before = LastBetPrint(unpaid.data, static_cast<size_t>(unpaid.count()));
  return j;
}

// What follows from the paid players (steps 6 to 10): the records the file
// will hold, the standings, the leader and the bulletins, the horses' year.
void DecideAfterPayouts(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                        const PlayerImage& image, RaceDayJournal& j) {
  const auto count = static_cast<size_t>(image.count());
  if (book.RaceDay.MonthEndFlag > 0) {
    // The records a month end keeps, in their order: those with a stake on
    // this race day, and the caller's.
    const std::string field = ExactNameField(TrimRight(call.CallerName));
    const auto kept = [&](std::string_view rec) {
      return BetOnLastRaceDay(rec) || (players.SignedIn && RecordName(rec) == field);
    };
    j.count_after = 0;
    for (int n = 1; n <= image.count(); ++n) j.count_after += kept(image.record(n)) ? 1 : 0;
    j.print_after = LastBetPrint(image.data, count, kept);
  } else {
    j.count_after = j.count_before;
    j.print_after = LastBetPrint(image.data, count);
  }
  players.PlayerCount = image.count();
  // The leader and the bulletins need the first fifteen; the whole table
  // is made once the files are written (RunRaceDay).
  BuildStandingsAfterRaceDay(players, image.data, kBulletinPlayers);
  if (book.RaceDay.MonthEndFlag > 0 && !players.Standings.empty()) {
    book.RaceDay.LeaderName = TrimRight(players.Standings[0].Name);
    book.RaceDay.LeaderPurseText = "$" + NumberText(players.Standings[0].Worth);
  }
  j.leader_name = book.RaceDay.LeaderName;
  j.leader_purse = book.RaceDay.LeaderPurseText;
  j.bulletins = BulletinFiles(store, book, players);
  j.date = store.clock.DateText();
  if (book.RaceDay.MonthEndFlag == 1) ResetHorseYear(book);
  for (size_t i = 1; i < book.Horses.size(); ++i)
    j.horse_counts.emplace_back(book.Horses[i].Wins, book.Horses[i].Races);
}

void TakeHorseCounts(RaceBook& book, const RaceDayJournal& j) {
  for (size_t i = 0; i < j.horse_counts.size(); ++i) {
    book.Horses[i + 1].Wins = static_cast<int16_t>(j.horse_counts[i].first);
    book.Horses[i + 1].Races = static_cast<int16_t>(j.horse_counts[i].second);
  }
}

// The web pages from the paid image, before a month end resets it: like
// the listing, they are made again by a replay that pays the players.
void WriteRaceDayPages(GameStore& store, RaceBook& book, const RaceDayJournal& j,
                       const RaceDayResults& results, const PlayerImage& image) {
  TakeHorseCounts(book, j);
  WriteWebPages(store, book, book.RaceDay, results, image.data, j.leader_name, j.leader_purse,
                j.month_end_flag > 0 ? j.date : std::string());
}

// The paid image written: at a month end the listing first (the purses it
// lists are reset next), then the kept players; the caller placed.
void WritePaidPlayers(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                      const RaceDayJournal& j, const RaceDayResults& results, PlayerImage& image) {
  WriteRaceDayPages(store, book, j, results, image);
  if (j.month_end_flag > 0) {
    // The listing is let go before the new month is made.
    {
      const std::string listing = FinalListing(j.date, image.data);
      WriteText(store, kFinalListing, listing);
    }
    MonthEndInPlace(call, players, image.data);
  }
  PlaceCallerInImage(call, players, image);
  players.PlayerCount = image.count();
  WritePlayerImage(store, image);
}

// A replay that finds the player file written already: only a bet stored
// since needs undoing (it was for this race day, which has been run), and
// the caller's record placing.
void TakeUpPaidPlayers(const CallInfo& call, GameStore& store, PlayerBook& players,
                       const RaceDayJournal& j, PlayerImage& image) {
  bool refunded = false;
  PlayerRecord p;
  for (int n = 1; n <= image.count(); ++n) {
    DecodePlayerInto(image.record(n), p);
    if (!RefundBets(p)) continue;
    EncodePlayerAt(image.data, static_cast<size_t>(n - 1) * PlayerRecordSize, p);
    refunded = true;
  }
  const bool placed = PlaceCallerInImage(call, players, image);
  if (refunded) {
    WritePlayerImage(store, image);
  } else if (placed) {
    WritePlayer(store, players.MyRecordNumber, players.Player);
  }
  players.PlayerCount = image.count();
  if (j.month_end_flag > 0) {
    players.Standings.clear();
    players.StandingsDue = StandingsSource::kTable;
    players.ActiveCount = 0;
    if (players.MyRecordNumber > 0) {
      players.Standings.push_back({players.Player.Name, players.Player.Purse});
      players.ActiveCount = 1;
    }
  }
}

// What follows the players (steps 4, 5, 9, 10 and 11 on disk): the
// results, the horses, the bulletins and, last, the next race day.
void WriteTheRest(GameStore& store, RaceBook& book, const RaceDayJournal& j,
                  const RaceDayResults& results) {
  TakeHorseCounts(book, j);
  for (int r = 1; r <= RaceCountConst; ++r)
    WriteRaceResult(store, r, results[static_cast<size_t>(r)]);
  SaveHorses(store, book);
  for (const auto& [path, text] : j.bulletins) WriteBulletinFile(store, book, path, text);
  book.RaceDay = j.next;
  book.RaceDay.LeaderName = j.leader_name;
  book.RaceDay.LeaderPurseText = j.leader_purse;
  SaveRaceDaySetup(store, book);
  RemoveJournal(store);
}

// Another node ran this race day while we waited: take up what start-up
// needs from the files, from one read of the players.
void RefreshAfterOtherNode(const CallInfo& call, GameStore& store, PlayerBook& players) {
  PlayerImage image = ReadPlayerImage(store);
  if (PlaceCallerInImage(call, players, image))
    WritePlayer(store, players.MyRecordNumber, players.Player);
  players.PlayerCount = image.count();
  players.Standings.clear();
  players.StandingsDue = StandingsSource::kAtSignIn;
}

}  // namespace

ExclusiveGameLock::ExclusiveGameLock(GameStore& store, const std::string& file) : store_(store) {
  store.WithFile(file, [&] { store.lock.Lock(LockMode::kExclusive); });
}

ExclusiveGameLock::~ExclusiveGameLock() { store_.lock.Unlock(); }

void TakeUpOtherNodes(GameStore& store, RaceBook& book, PlayerBook& players) {
  if (RaceDayOnFileChanged(store, book)) {
    LoadRaceDaySetup(store, book);
    LoadHorsesAndJockeys(store, book);
    RankHorses(book);
    players.Standings.clear();
    players.StandingsDue = StandingsSource::kAtSignIn;
  }
  RefreshPlayer(store, players);
}

namespace {

// Whether a replay finds the players written already. The race day's
// payouts change the names-and-last-bets fingerprint, which sign-ins and
// bets since never do, so the file tells by its records; where they would
// read alike either way (or like neither, edited by hand), by whether it
// is still the file the journal names. A backup restored with its journal
// is told by its records too.
bool PlayersPaidAlready(const RaceDayJournal& j, const PlayerImage& image) {
  const int64_t n = image.count();
  const bool as_before =
      n >= j.count_before &&
      LastBetPrint(image.data, static_cast<size_t>(j.count_before)) == j.print_before;
  const bool as_after =
      n >= j.count_after &&
      LastBetPrint(image.data, static_cast<size_t>(j.count_after)) == j.print_after;
  if (as_before != as_after) return as_after;
  return !(image.exists == j.players_existed && image.id == j.players);
}

// The race day under the exclusive lock; true when the standings are
// to be made from `paid`, the players as it left them. `ran` tells whether
// it was still due, or another node had run it meanwhile.
bool RunRaceDayLocked(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                      const RaceDayProgress& progress, PlayerImage& paid, bool& ran) {
  ExclusiveGameLock lock(store, kPlayerFile);
  // One race day, once: another node may have run it while we waited.
  LoadRaceDaySetup(store, book);
  const RaceDayTiming timing = TimeRaceDay(book.TodayMMDD, book.RaceDay.NextRaceDay);
  // Decided once, with the race day: a replay takes it from the journal.
  book.RaceDay.MonthEndFlag = MonthEndFlagWhenRun(book.RaceDay.MonthEndFlag, timing);
  // The tvsetup.dta being run, which its journal names; the horses as the
  // files hold them now, whoever ran the race day.
  const std::string setup_bytes = timing.due ? ReadSetupBytes(store) : std::string();
  LoadHorsesAndJockeys(store, book);
  ran = timing.due;
  if (!timing.due) {
    RefreshAfterOtherNode(call, store, players);
    return false;
  }
  paid = ReadPlayerImage(store);
  std::optional<RaceDayJournal> j = ReadJournal(store, setup_bytes, book.Horses.size() - 1);
  const bool decided_before = j.has_value();
  const bool paid_already = decided_before && PlayersPaidAlready(*j, paid);
  if (!decided_before) j = DecideBeforePayouts(progress, store, book, setup_bytes, paid);
  const RaceDayResults results = ResultsOf(book.RaceDay, j->outcome);
  // Paid now on the races decided, here or in the journal, unless the
  // file holds the payouts already.
  if (!paid_already) PayImage(results, paid);
  if (!decided_before) {
    DecideAfterPayouts(call, store, book, players, paid, *j);
    WriteJournal(store, *j);
  }
  if (paid_already) {
    TakeUpPaidPlayers(call, store, players, *j, paid);
  } else {
    WritePaidPlayers(call, store, book, players, *j, results, paid);
  }
  WriteTheRest(store, book, *j, results);
  return j->month_end_flag == 0;
}

}  // namespace

bool RunRaceDay(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                const RaceDayProgress& progress) {
  PlayerImage paid;
  bool ran = false;
  // The whole table for the caller's screens is made when one shows it; the
  // nightly event has nobody to show it to. A month end leaves the caller
  // alone in it.
  if (RunRaceDayLocked(call, store, book, players, progress, paid, ran) && players.SignedIn) {
    players.Standings.clear();
    players.StandingsDue = StandingsSource::kAfterRaceDay;
  }
  return ran;
}

}  // namespace tv
