// Running a due race day: the races, the results, the horses, the payouts,
// the standings, the bulletins, the month end and the next race day.
//
// One pass over the player file (raceday/race_day_pass.h): it is read once
// in chunks of a bounded size, every record paid as it comes, the leader,
// the Top Fifteen, the listing and the journal's fingerprints taken from
// it, and it is written once (one temporary file written chunk by chunk,
// one fsync, one rename, one directory sync), so that the memory a race
// day takes does not grow with the players.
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
// tvsetup.dta is no longer current is stale and ignored. The pass writes
// only temporary files before the journal: what it decides (the
// fingerprints, the leader, the bulletins) is known when the last chunk is
// read, the journal goes to disk, and only then are the listing and the
// player file put in place.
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
#include "data/race_dates.h"
#include "data/web_files.h"
#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/terminal.h"
#include "platform/files.h"
#include "raceday/clock_check.h"
#include "raceday/prepare_race_day.h"
#include "raceday/race_day_journal.h"
#include "raceday/race_day_pass.h"
#include "raceday/race_day_work.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"
#include "raceday/web_pages.h"

namespace tv {

namespace {

std::string ReadSetupBytes(GameStore& store) {
  std::string bytes;
  store.WithFile("tvsetup.dta", [&] { bytes = store.files.ReadAll("tvsetup.dta"); });
  return bytes;
}

// What the race day decides before its payouts (steps 2 to 5, 11): the
// races and the horses' counts and the next race day. Which players it
// pays, and what follows from them, the pass tells (DecideAfterPass).
RaceDayJournal DecideBeforePayouts(const RaceDayProgress& progress, const RaceDayGiven* given,
                                   GameStore& store, RaceBook& book, const std::string& setup_bytes,
                                   const ClockJudgement& clock) {
  RaceDayJournal j;
  j.setup_bytes = setup_bytes;
  j.month_end_flag = book.RaceDay.MonthEndFlag;
  j.outcome = given != nullptr ? given->outcome : DecideRaces(book);
  CountRacesRun(book, j.outcome);
  // Drawn now, in the generator's order as before; the race day run keeps
  // its gates for the results and the payouts.
  const RaceDaySetup running = book.RaceDay;
  if (given != nullptr) {
    book.RaceDay = given->next;
  } else {
    DrawNextRaceDay(store, book, progress);
  }
  j.next = book.RaceDay;
  book.RaceDay = running;
  // The month-end listing's date, which the pass writes into it.
  j.date = MonthClosedDate(clock, book.RaceDay.NextRaceDay);
  return j;
}

// What follows from the paid players (steps 6 to 10), from the pass: which
// file it paid and its fingerprints, the standings' first fifteen, the
// leader and the bulletins, the horses' year.
void DecideAfterPass(GameStore& store, RaceBook& book, PlayerBook& players,
                     const RaceDayPassResult& r, RaceDayJournal& j) {
  j.players_existed = r.file.exists;
  j.players = r.file.id;
  j.count_before = r.file.count;
  j.print_before = r.print_before;
  j.count_after = r.count_after;
  j.print_after = r.print_after;
  j.print_kind = PrintKind::kWords;
  players.PlayerCount = static_cast<int>(r.file.count);
  // The leader and the bulletins need the first fifteen; the whole table
  // is made once the files are written (RunRaceDay).
  players.Standings = r.top;
  players.ActiveCount = r.active;
  if (book.RaceDay.MonthEndFlag > 0 && !players.Standings.empty()) {
    book.RaceDay.LeaderName = TrimRight(players.Standings[0].Name);
    book.RaceDay.LeaderPurseText = "$" + NumberText(players.Standings[0].Worth);
  }
  j.leader_name = book.RaceDay.LeaderName;
  j.leader_purse = book.RaceDay.LeaderPurseText;
  j.bulletins = BulletinFiles(store, book, players);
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

RaceDayPassPlan PlanFor(const CallInfo& call, GameStore& store, const PlayerBook& players,
                        const RaceDayJournal& j, const RaceDayResults* results) {
  RaceDayPassPlan plan;
  plan.work = results ? PassWork::kPay : PassWork::kRefund;
  plan.results = results;
  plan.month_end = j.month_end_flag > 0;
  plan.listing_date = j.date;
  plan.signed_in = players.SignedIn;
  plan.caller_name = TrimRight(call.CallerName);
  plan.known = players.MyRecordNumber;
  // The web pages list every player: only they keep the paid records.
  plan.keep_paid = results && !LoadWebSettings(store).Dir.empty();
  return plan;
}

// The caller as the pass placed them.
void TakeCaller(PlayerBook& players, const RaceDayPassResult& r) {
  if (!players.SignedIn) return;
  players.MyRecordNumber = r.caller_at;
  players.Player = r.caller;
}

// The players as a month end leaves them: the caller alone in the
// standings (when the closing file held the caller).
void TakeClosedMonth(PlayerBook& players, const RaceDayPassResult& r) {
  players.Standings.clear();
  players.StandingsDue = StandingsSource::kTable;
  players.ActiveCount = 0;
  players.MyRecordNumber = 0;
  if (players.SignedIn && !r.caller_new) {
    players.Standings.push_back({r.caller.Name, r.caller.Purse});
    players.ActiveCount = 1;
  }
}

// The paid players put in place: the web pages from them (a replay that
// pays makes them again, as it makes the listing), at a month end the
// listing first (the purses it lists are reset in the new file), then the
// player file.
void WritePaidPlayers(GameStore& store, RaceBook& book, PlayerBook& players,
                      const RaceDayJournal& j, const RaceDayResults& results, RaceDayPass& pass) {
  const RaceDayPassResult& r = pass.result();
  TakeHorseCounts(book, j);
  WriteWebPages(store, book, book.RaceDay, results, r.paid, j.leader_name, j.leader_purse,
                j.month_end_flag > 0 ? j.date : std::string());
  if (j.month_end_flag > 0) {
    pass.CommitListing();
    TakeClosedMonth(players, r);
  }
  pass.CommitPlayers();
  TakeCaller(players, r);
  players.PlayerCount = static_cast<int>(r.written);
}

// A replay that finds the player file written already: only a bet stored
// since needs undoing (it was for this race day, which has been run), and
// the caller's record placing.
void TakeUpPaidPlayers(GameStore& store, PlayerBook& players, const RaceDayJournal& j,
                       RaceDayPass& pass) {
  const RaceDayPassResult& r = pass.result();
  if (r.refunded) {
    pass.CommitPlayers();
  } else if (players.SignedIn && r.caller_changed) {
    WritePlayer(store, r.caller_at, r.caller);
  }
  TakeCaller(players, r);
  players.PlayerCount = static_cast<int>(r.written);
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
  // Its date with the year, before the race day is marked run: a start that
  // finishes it after a crash writes it again.
  SaveRaceDates(store,
                AfterRaceDay(LoadRaceDates(store), store.clock.DateText(), j.month_end_flag > 0));
  SaveRaceDaySetup(store, book);
  RemoveJournal(store);
}

// Another node ran this race day while we waited: take up what start-up
// needs from the files, without reading every record.
void RefreshAfterOtherNode(const CallInfo& call, GameStore& store, PlayerBook& players) {
  CallerPlace c;
  store.WithLock(kPlayerFile, LockMode::kExclusive, [&] {
    const PlayerFileState file = SettlePlayerFile(store);
    c = CallerPlace{};
    c.count = file.count;
    if (players.SignedIn)
      c = PlaceCallerInFile(store, file, TrimRight(call.CallerName), players.MyRecordNumber);
  });
  if (players.SignedIn) {
    players.MyRecordNumber = c.at;
    players.Player = c.record;
    if (c.changed) WritePlayer(store, c.at, c.record);
  }
  players.PlayerCount = static_cast<int>(c.count);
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
// is told by its records too. One read in chunks, both fingerprints at
// once.
bool PlayersPaidAlready(GameStore& store, const RaceDayJournal& j) {
  LastBetFingerprint before{j.print_kind}, after{j.print_kind};
  PlayerFileState file;
  store.WithLock(kPlayerFile, LockMode::kExclusive, [&] {
    before = after = LastBetFingerprint{j.print_kind};
    file = SettlePlayerFile(store);
    const int64_t last = std::max(j.count_before, j.count_after);
    ForEachPlayerChunk(store, file, [&](std::string& chunk, int64_t first) {
      for (size_t at = 0; at + PlayerRecordSize <= chunk.size(); at += PlayerRecordSize) {
        const int64_t n = first + static_cast<int64_t>(at / PlayerRecordSize);
        const std::string_view rec = std::string_view(chunk).substr(at, PlayerRecordSize);
        if (n <= j.count_before) before.Add(rec);
        if (n <= j.count_after) after.Add(rec);
      }
      return first + static_cast<int64_t>(chunk.size() / PlayerRecordSize) > last;
    });
  });
  const bool as_before = file.count >= j.count_before && before.Value() == j.print_before;
  const bool as_after = file.count >= j.count_after && after.Value() == j.print_after;
  if (as_before != as_after) return as_after;
  return !(file.exists == j.players_existed && file.id == j.players);
}

// A race day without a journal: decided, paid in the pass, its decisions
// journalled, then written.
bool RunFreshRaceDay(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                     const RaceDayProgress& progress, const RaceDayGiven* given,
                     const std::string& setup_bytes, const ClockJudgement& clock) {
  RaceDayJournal j = DecideBeforePayouts(progress, given, store, book, setup_bytes, clock);
  const RaceDayResults results = ResultsOf(book.RaceDay, j.outcome);
  RaceDayPass pass(store, PlanFor(call, store, players, j, &results));
  pass.Run();
  DecideAfterPass(store, book, players, pass.result(), j);
  WriteJournal(store, j);
  WritePaidPlayers(store, book, players, j, results, pass);
  WriteTheRest(store, book, j, results);
  return j.month_end_flag == 0;
}

// A race day cut short after its journal: finished with its decisions,
// paying the players only if the file does not hold the payouts yet.
bool ReplayRaceDay(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                   const RaceDayJournal& j) {
  const bool paid_already = PlayersPaidAlready(store, j);
  const RaceDayResults results = ResultsOf(book.RaceDay, j.outcome);
  RaceDayPass pass(store, PlanFor(call, store, players, j, paid_already ? nullptr : &results));
  pass.Run();
  if (paid_already) {
    TakeUpPaidPlayers(store, players, j, pass);
  } else {
    WritePaidPlayers(store, book, players, j, results, pass);
  }
  WriteTheRest(store, book, j, results);
  return j.month_end_flag == 0;
}

// The race day under the exclusive lock; true when the standings are to
// be made from the players as it left them. `ran` tells whether it was
// still due, or another node had run it meanwhile.
bool RunRaceDayLocked(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                      const RaceDayProgress& progress, const RaceDayGiven* given, bool& ran) {
  ExclusiveGameLock lock(store, kPlayerFile);
  // One race day, once: another node may have run it while we waited.
  LoadRaceDaySetup(store, book);
  // A race day decided elsewhere is run when it comes, on its own flag; one
  // of our own never by a clock the game's dates refuse. The league's
  // dates are not the game's: its listing goes by the nearest-year rule.
  const ClockJudgement clock = given != nullptr ? JudgeClock(store.clock.DateText(), {}, 0)
                                                : JudgeThisClock(store, book.RaceDay.NextRaceDay);
  const RaceDayTiming timing = given != nullptr
                                   ? RaceDayTiming{true, false, false}
                                   : TimeRaceDay(clock, book.TodayMMDD, book.RaceDay.NextRaceDay);
  // Decided once, with the race day: a replay takes it from the journal.
  book.RaceDay.MonthEndFlag = given != nullptr
                                  ? given->month_end_flag
                                  : MonthEndFlagWhenRun(book.RaceDay.MonthEndFlag, timing);
  // The tvsetup.dta being run, which its journal names; the horses as the
  // files hold them now, whoever ran the race day.
  const std::string setup_bytes = timing.due ? ReadSetupBytes(store) : std::string();
  LoadHorsesAndJockeys(store, book);
  ran = timing.due;
  if (!timing.due) {
    RefreshAfterOtherNode(call, store, players);
    return false;
  }
  const std::optional<RaceDayJournal> j = ReadJournal(store, setup_bytes, book.Horses.size() - 1);
  if (j) return ReplayRaceDay(call, store, book, players, *j);
  return RunFreshRaceDay(call, store, book, players, progress, given, setup_bytes, clock);
}

}  // namespace

bool RunRaceDay(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                const RaceDayProgress& progress, const RaceDayGiven* given) {
  bool ran = false;
  // The whole table for the caller's screens is made when one shows it; the
  // nightly event has nobody to show it to. A month end leaves the caller
  // alone in it.
  if (RunRaceDayLocked(call, store, book, players, progress, given, ran) && players.SignedIn) {
    players.Standings.clear();
    players.StandingsDue = StandingsSource::kAfterRaceDay;
  }
  return ran;
}

}  // namespace tv
