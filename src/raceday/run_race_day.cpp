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
#include "raceday/race_day_work.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

constexpr const char* kJournal = "tvrace.jnl";
constexpr const char* kJournalMagic = "TROTVANE RACE DAY 2\n";
constexpr const char* kFinalListing = "tvfinal.txt";
constexpr size_t kBulletinPlayers = 15;  // the Top Fifteen

// A race day runs only on horses and jockeys the files hold.
const HorseRecord& HorseAt(const RaceBook& book, int index) {
  if (!HasHorse(book, index)) Raise(err::kSubscriptOutOfRange);
  return HorseOf(book, index);
}

const JockeyRecord& JockeyAt(const RaceBook& book, int index) {
  if (!HasJockey(book, index)) Raise(err::kSubscriptOutOfRange);
  return JockeyOf(book, index);
}

// Gates filled from gate 1 up to the first empty one.
int FilledGates(const RaceDaySetup& s, int race) {
  int n = 0;
  while (n < GateCount && s.Gates[race][n + 1].HorseIndex != 0) ++n;
  return n;
}

int OddsOfHorse(const RaceDaySetup& s, int race, int horse) {
  for (int gate = 1; gate <= GateCount; ++gate)
    if (s.Gates[race][gate].HorseIndex == horse) return s.Gates[race][gate].Odds;
  return 0;
}

// ---- The journal: tagged, length-prefixed blobs.

struct Journal {
  std::string setup_bytes;  // tvsetup.dta as it was when the race day ran
  int month_end_flag = 0;   // of the race day run
  RaceOutcome outcome;
  std::vector<std::pair<int, int>> horse_counts;  // [index-1] = (wins, races)
  std::string leader_name;
  std::string leader_purse;
  std::string date;  // the month-end listing's
  bool players_existed = false;
  FileIdentity players;  // the player file the race day pays
  // LastBetPrint of its records before the payouts, and of the records the
  // race day writes: which of the two the file is at a replay.
  int64_t count_before = 0, count_after = 0;
  uint64_t print_before = 0, print_after = 0;
  RaceDaySetup next;                                           // the next race day, drawn
  std::vector<std::pair<std::string, std::string>> bulletins;  // path, text
};

void PutBlob(std::string& out, const std::string& tag, const std::string& data) {
  out += tag + " " + std::to_string(data.size()) + "\n";
  out += data;
  out += "\n";
}

std::string Numbers(const std::vector<int64_t>& v) {
  std::string s;
  for (int64_t n : v) s += std::to_string(n) + " ";
  return s;
}

std::vector<int64_t> NextNumbers(const RaceDaySetup& s) {
  std::vector<int64_t> v = {s.NextRaceDay, s.MonthEndFlag, s.Weather};
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int g = 1; g <= GateCount; ++g) {
      const GateEntry& e = s.Gates[r][g];
      v.insert(v.end(), {e.HorseIndex, e.JockeyIndex, e.Odds});
    }
  return v;
}

std::string EncodeJournal(const Journal& j) {
  std::string out = kJournalMagic;
  PutBlob(out, "setup", j.setup_bytes);
  PutBlob(out, "flag", std::to_string(j.month_end_flag));
  std::vector<int64_t> nums;
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int p = 1; p <= GateCount; ++p) {
      nums.push_back(j.outcome.GateScore[r][p]);
      nums.push_back(j.outcome.FinishHorse[r][p]);
    }
  PutBlob(out, "races", Numbers(nums));
  nums.clear();
  for (const auto& [w, r] : j.horse_counts) {
    nums.push_back(w);
    nums.push_back(r);
  }
  PutBlob(out, "horses", Numbers(nums));
  PutBlob(out, "leader", j.leader_name);
  PutBlob(out, "purse", j.leader_purse);
  PutBlob(out, "date", j.date);
  // Unsigned numbers go as their signed images.
  PutBlob(out, "players",
          Numbers({j.players_existed ? 1 : 0, static_cast<int64_t>(j.players.device),
                   static_cast<int64_t>(j.players.inode), j.count_before,
                   static_cast<int64_t>(j.print_before), j.count_after,
                   static_cast<int64_t>(j.print_after)}));
  PutBlob(out, "next", Numbers(NextNumbers(j.next)));
  for (const auto& [path, text] : j.bulletins) {
    PutBlob(out, "path", path);
    PutBlob(out, "text", text);
  }
  PutBlob(out, "end", "");
  return out;
}

std::vector<int64_t> ParseNumbers(const std::string& s) {
  std::vector<int64_t> v;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t end = s.find(' ', pos);
    if (end == std::string::npos) break;
    v.push_back(std::stoll(s.substr(pos, end - pos)));
    pos = end + 1;
  }
  return v;
}

// Nothing when the text is not a whole journal (it never is a partial one:
// it is written whole, but a sysop may have touched it).
std::optional<Journal> DecodeJournal(const std::string& data) {
  if (data.compare(0, std::string(kJournalMagic).size(), kJournalMagic) != 0) return {};
  Journal j;
  size_t pos = std::string(kJournalMagic).size();
  bool ended = false, has_players = false, has_next = false;
  std::string pending_path;
  try {
    while (pos < data.size() && !ended) {
      const size_t eol = data.find('\n', pos);
      if (eol == std::string::npos) return {};
      const std::string head = data.substr(pos, eol - pos);
      const size_t blank = head.find(' ');
      if (blank == std::string::npos) return {};
      const std::string tag = head.substr(0, blank);
      const size_t len = std::stoul(head.substr(blank + 1));
      pos = eol + 1;
      if (pos + len + 1 > data.size() || data[pos + len] != '\n') return {};
      const std::string blob = data.substr(pos, len);
      pos += len + 1;
      if (tag == "setup") {
        j.setup_bytes = blob;
      } else if (tag == "flag") {
        j.month_end_flag = std::stoi(blob);
      } else if (tag == "races") {
        const std::vector<int64_t> v = ParseNumbers(blob);
        if (v.size() != 2u * RaceCountConst * GateCount) return {};
        size_t k = 0;
        for (int r = 1; r <= RaceCountConst; ++r)
          for (int p = 1; p <= GateCount; ++p) {
            j.outcome.GateScore[r][p] = static_cast<int>(v[k++]);
            j.outcome.FinishHorse[r][p] = static_cast<int>(v[k++]);
          }
      } else if (tag == "horses") {
        const std::vector<int64_t> v = ParseNumbers(blob);
        for (size_t k = 0; k + 1 < v.size(); k += 2)
          j.horse_counts.emplace_back(static_cast<int>(v[k]), static_cast<int>(v[k + 1]));
      } else if (tag == "leader") {
        j.leader_name = blob;
      } else if (tag == "purse") {
        j.leader_purse = blob;
      } else if (tag == "date") {
        j.date = blob;
      } else if (tag == "players") {
        const std::vector<int64_t> v = ParseNumbers(blob);
        if (v.size() != 7) return {};
        j.players_existed = v[0] != 0;
        j.players = FileIdentity{static_cast<uint64_t>(v[1]), static_cast<uint64_t>(v[2])};
        j.count_before = v[3];
        j.print_before = static_cast<uint64_t>(v[4]);
        j.count_after = v[5];
        j.print_after = static_cast<uint64_t>(v[6]);
        has_players = true;
      } else if (tag == "next") {
        const std::vector<int64_t> v = ParseNumbers(blob);
        if (v.size() != 3u + 3u * RaceCountConst * GateCount) return {};
        size_t k = 0;
        j.next.NextRaceDay = static_cast<int>(v[k++]);
        j.next.MonthEndFlag = static_cast<int>(v[k++]);
        j.next.Weather = static_cast<int>(v[k++]);
        for (int r = 1; r <= RaceCountConst; ++r)
          for (int g = 1; g <= GateCount; ++g) {
            GateEntry& e = j.next.Gates[r][g];
            e.HorseIndex = static_cast<int>(v[k++]);
            e.JockeyIndex = static_cast<int>(v[k++]);
            e.Odds = static_cast<int>(v[k++]);
          }
        has_next = true;
      } else if (tag == "path") {
        pending_path = blob;
      } else if (tag == "text") {
        j.bulletins.emplace_back(pending_path, blob);
      } else if (tag == "end") {
        ended = true;
      }
    }
  } catch (const std::exception&) {
    return {};
  }
  if (!ended || !has_players || !has_next) return {};
  return j;
}

// ---- Steps.

std::string ReadSetupBytes(GameStore& store) {
  std::string bytes;
  store.WithFile("tvsetup.dta", [&] { bytes = store.files.ReadAll("tvsetup.dta"); });
  return bytes;
}

std::optional<Journal> ReadJournal(GameStore& store, RaceBook& book,
                                   const std::string& setup_bytes) {
  std::string data;
  bool found = false;
  store.WithFile(kJournal, [&] {
    found = store.files.Exists(kJournal);
    if (found) data = store.files.ReadAll(kJournal);
  });
  if (!found) return {};
  std::optional<Journal> j = DecodeJournal(data);
  if (!j || j->setup_bytes != setup_bytes) return {};
  if (j->horse_counts.size() + 1 != book.Horses.size()) return {};
  return j;
}

void WriteText(GameStore& store, const std::string& path, const std::string& text) {
  store.WithFile(path, [&] { store.files.WriteWhole(path, text); });
}

void RemoveJournal(GameStore& store) {
  store.WithFile(kJournal, [&] {
    if (store.files.Exists(kJournal)) store.files.Remove(kJournal);
  });
}

// Every record of the image paid on the decided races, in place: its
// purse and bets only, the fields PayPlayer works on. A record without
// bets or last bets is left as it is: paying it changes nothing.
void PayImage(const RaceDaySetup& setup, const RaceOutcome& outcome, PlayerImage& image) {
  PlayerRecord p;
  for (int n = 1; n <= image.count(); ++n) {
    const std::string_view rec = image.record(n);
    if (!HasBetFields(rec)) continue;
    DecodeMoneyInto(rec, p);
    PayPlayer(setup, outcome, p);
    EncodeMoneyAt(image.data, static_cast<size_t>(n - 1) * PlayerRecordSize, p);
  }
}

// The caller's record in the image: found by name and marked active, or
// appended (PlaceCaller on whole records). True when the image changed.
bool PlaceCallerInImage(const CallInfo& call, PlayerBook& players, PlayerImage& image) {
  if (!players.SignedIn) return false;  // the nightly event: nobody to place
  const std::string name = TrimRight(call.CallerName);
  if (const int n = FindName(image.data, name); n > 0) {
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

// Everything the race day writes, decided before anything is written
// (steps 2 to 10): the races and the horses, the payouts in the image, the
// standings, the leader and the bulletins, the next race day.
Journal DecideRaceDay(const CallInfo& call, Console& console, GameStore& store, RaceBook& book,
                      PlayerBook& players, const std::string& setup_bytes, PlayerImage& image) {
  Journal j;
  j.setup_bytes = setup_bytes;
  j.month_end_flag = book.RaceDay.MonthEndFlag;
  j.outcome = DecideRaces(book);
  CountRacesRun(book, j.outcome);
  // Drawn now, in the generator's order as before; the race day run keeps
  // its gates for the results and the payouts.
  const RaceDaySetup running = book.RaceDay;
  DrawNextRaceDay(call, console, store, book);
  j.next = book.RaceDay;
  book.RaceDay = running;

  j.players_existed = image.exists;
  j.players = image.id;
  const auto count = static_cast<size_t>(image.count());
  j.count_before = image.count();
  j.print_before = LastBetPrint(image.data, count);
  PayImage(book.RaceDay, j.outcome, image);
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
  return j;
}

// The paid image written: at a month end the listing first (the purses it
// lists are reset next), then the kept players; the caller placed.
void WritePaidPlayers(const CallInfo& call, GameStore& store, PlayerBook& players, const Journal& j,
                      PlayerImage& image) {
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
                       const Journal& j, PlayerImage& image) {
  bool refunded = false;
  PlayerRecord p;
  for (int n = 1; n <= image.count(); ++n) {
    DecodePlayerInto(image.record(n), p);
    bool open = false;
    for (int r = 1; r <= RaceCountConst; ++r) {
      if (p.BetAmount[r] == 0 && p.BetHorse[r] == 0) continue;
      open = true;
      p.Purse = static_cast<int32_t>(std::clamp<int64_t>(
          static_cast<int64_t>(p.Purse) + p.BetAmount[r], std::numeric_limits<int32_t>::min(),
          std::numeric_limits<int32_t>::max()));
      p.BetAmount[r] = p.BetHorse[r] = 0;
    }
    if (!open) continue;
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
    players.ActiveCount = 0;
    if (players.MyRecordNumber > 0) {
      players.Standings.push_back({players.Player.Name, players.Player.Purse});
      players.ActiveCount = 1;
    }
  }
}

// What follows the players (steps 4, 5, 9, 10 and 11 on disk): the
// results, the horses, the bulletins and, last, the next race day.
void WriteTheRest(GameStore& store, RaceBook& book, const Journal& j) {
  for (size_t i = 0; i < j.horse_counts.size(); ++i) {
    book.Horses[i + 1].Wins = static_cast<int16_t>(j.horse_counts[i].first);
    book.Horses[i + 1].Races = static_cast<int16_t>(j.horse_counts[i].second);
  }
  for (int r = 1; r <= RaceCountConst; ++r)
    WriteRaceResult(store, r, ResultLines(book.RaceDay, j.outcome, r));
  SaveHorses(store, book);
  for (const auto& [path, text] : j.bulletins) WriteBulletinFile(store, path, text);
  book.RaceDay = j.next;
  book.RaceDay.LeaderName = j.leader_name;
  book.RaceDay.LeaderPurseText = j.leader_purse;
  SaveRaceDaySetup(store, book);
  RemoveJournal(store);
}

// Another node ran this race day while we waited: take up what start-up
// needs from the files, from one read of the players.
void RefreshAfterOtherNode(const CallInfo& call, GameStore& store, RaceBook& book,
                           PlayerBook& players) {
  LoadHorsesAndJockeys(store, book);
  PlayerImage image = ReadPlayerImage(store);
  if (PlaceCallerInImage(call, players, image))
    WritePlayer(store, players.MyRecordNumber, players.Player);
  players.PlayerCount = image.count();
  BuildStandingsAtSignIn(players, image.data);
}

}  // namespace

ExclusiveGameLock::ExclusiveGameLock(GameStore& store, const std::string& file) : store_(store) {
  store.WithFile(file, [&] { store.files.Lock(LockMode::kExclusive); });
}

ExclusiveGameLock::~ExclusiveGameLock() { store_.files.Unlock(); }

// ---- The races.

RaceOutcome DecideRaces(RaceBook& book) {
  RaceOutcome out;
  const RaceDaySetup& s = book.RaceDay;
  for (int r = 1; r <= RaceCountConst; ++r) {
    for (int gate = 1; gate <= GateCount; ++gate) {
      const GateEntry& e = s.Gates[r][gate];
      if (e.HorseIndex == 0) break;
      const int r1 = book.Rng.Int(-2, 2);
      const HorseRecord& h = HorseAt(book, e.HorseIndex);
      const int w = s.Weather * h.WeatherPreference;
      const int k = JockeyAt(book, e.JockeyIndex).Skill;
      const int r2 = book.Rng.Int(-2, 2);
      out.GateScore[r][gate] = r1 + w + GateBonus(gate) + h.Speed + r2 + k;
    }
  }
  OrderFinish(book, out);
  return out;
}

void OrderFinish(RaceBook& book, RaceOutcome& out) {
  const RaceDaySetup& s = book.RaceDay;
  for (int r = 1; r <= RaceCountConst; ++r) {
    const int n = FilledGates(s, r);
    if (n == 0) continue;
    // 58 down to 42 with the stated ranges; wider when a horse or jockey
    // file holds values outside them, so that every horse gets a place.
    int high = 58, low = 42;
    for (int gate = 1; gate <= n; ++gate) {
      high = std::max(high, out.GateScore[r][gate]);
      low = std::min(low, out.GateScore[r][gate]);
    }
    int next = 1;
    for (int score = high; score >= low; --score) {
      std::vector<int> tie;
      for (int gate = 1; gate <= n; ++gate) {
        if (out.GateScore[r][gate] != score) continue;
        out.FinishHorse[r][next++] = s.Gates[r][gate].HorseIndex;
        tie.push_back(s.Gates[r][gate].HorseIndex);
      }
      const int tied = static_cast<int>(tie.size());
      if (tied < 2) continue;
      for (int k = tied; k >= 1; --k) {
        int slot;
        do {
          slot = book.Rng.Int(1, tied);
        } while (tie[static_cast<size_t>(slot - 1)] == 0);
        out.FinishHorse[r][next - k] = tie[static_cast<size_t>(slot - 1)];
        tie[static_cast<size_t>(slot - 1)] = 0;
      }
    }
  }
}

std::array<RaceResultLine, 6> ResultLines(const RaceDaySetup& s, const RaceOutcome& out, int race) {
  std::array<RaceResultLine, 6> lines{};
  for (int p = 1; p <= GateCount; ++p) {
    lines[p].FinishHorse = out.FinishHorse[race][p];
    lines[p].GateHorse = s.Gates[race][p].HorseIndex;
    lines[p].GateScore = out.GateScore[race][p];
    lines[p].GateOdds = s.Gates[race][p].Odds;
  }
  return lines;
}

void CountRacesRun(RaceBook& book, const RaceOutcome& out) {
  for (int r = 1; r <= RaceCountConst; ++r) {
    const int n = FilledGates(book.RaceDay, r);
    if (n == 0) continue;
    HorseAt(book, out.FinishHorse[r][1]);
    ++book.Horses[static_cast<size_t>(out.FinishHorse[r][1])].Wins;
    for (int gate = 1; gate <= n; ++gate) {
      HorseAt(book, book.RaceDay.Gates[r][gate].HorseIndex);
      ++book.Horses[static_cast<size_t>(book.RaceDay.Gates[r][gate].HorseIndex)].Races;
    }
  }
}

void PayPlayer(const RaceDaySetup& s, const RaceOutcome& out, PlayerRecord& p) {
  for (int r = 1; r <= RaceCountConst; ++r) {
    if (s.Gates[r][1].HorseIndex == 0 || p.BetHorse[r] == 0) continue;
    for (int place = 1; place <= 3; ++place) {
      if (out.FinishHorse[r][place] != p.BetHorse[r]) continue;
      const double payout = Payout(p.BetAmount[r], OddsOfHorse(s, r, p.BetHorse[r]), place);
      const int64_t purse = RoundHalfEven(static_cast<double>(p.Purse) + payout);
      // A purse never wraps round.
      p.Purse = static_cast<int32_t>(std::clamp<int64_t>(purse, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max()));
    }
  }
  for (int r = 1; r <= RaceCountConst; ++r) {
    p.LastBetAmount[r] = p.BetAmount[r];
    p.LastBetHorse[r] = p.BetHorse[r];
    p.BetAmount[r] = 0;
    p.BetHorse[r] = 0;
  }
}

bool PlaceCaller(const CallInfo& call, PlayerBook& players, std::vector<PlayerRecord>& records) {
  if (!players.SignedIn) return false;  // the nightly event: nobody to place
  const std::string name = TrimRight(call.CallerName);
  for (size_t i = 0; i < records.size(); ++i) {
    if (TrimRight(records[i].Name) != name) continue;
    players.MyRecordNumber = static_cast<int>(i + 1);
    const bool changed = records[i].ActiveFlag != 1;
    records[i].ActiveFlag = 1;
    players.Player = records[i];
    players.PlayerCount = static_cast<int>(records.size());
    return changed;
  }
  PlayerRecord p;
  p.Name = NameField(name);
  p.ActiveFlag = 1;
  records.push_back(p);
  players.MyRecordNumber = static_cast<int>(records.size());
  players.Player = p;
  players.PlayerCount = static_cast<int>(records.size());
  return true;
}

void TakeUpOtherNodes(GameStore& store, RaceBook& book, PlayerBook& players) {
  if (RaceDayOnFileChanged(store, book)) {
    LoadRaceDaySetup(store, book);
    LoadHorsesAndJockeys(store, book);
    RankHorses(book);
    BuildStandingsAtSignIn(store, players);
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
bool PlayersPaidAlready(const Journal& j, const PlayerImage& image) {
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
// to be made from `paid`, the players as it left them.
bool RunRaceDayLocked(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players,
                      Console& console, PlayerImage& paid) {
  ExclusiveGameLock lock(store, "tvplayer.dta");
  // One race day, once: another node may have run it while we waited.
  LoadRaceDaySetup(store, book);
  const RaceDayTiming timing = TimeRaceDay(book.TodayMMDD, book.RaceDay.NextRaceDay);
  if (!timing.due) {
    RefreshAfterOtherNode(call, store, book, players);
    return false;
  }
  const std::string setup_bytes = ReadSetupBytes(store);
  LoadHorsesAndJockeys(store, book);
  paid = ReadPlayerImage(store);
  if (std::optional<Journal> j = ReadJournal(store, book, setup_bytes)) {
    book.RaceDay.MonthEndFlag = j->month_end_flag;
    book.RaceDay.LeaderName = j->leader_name;
    book.RaceDay.LeaderPurseText = j->leader_purse;
    if (!PlayersPaidAlready(*j, paid)) {
      // Not paid yet: paid now, on the journal's races.
      PayImage(book.RaceDay, j->outcome, paid);
      WritePaidPlayers(call, store, players, *j, paid);
    } else {
      TakeUpPaidPlayers(call, store, players, *j, paid);
    }
    WriteTheRest(store, book, *j);
    return j->month_end_flag == 0;
  }
  // Decided once, with the race day: a replay takes it from the journal.
  book.RaceDay.MonthEndFlag = MonthEndFlagWhenRun(book.RaceDay.MonthEndFlag, timing);
  const Journal j = DecideRaceDay(call, console, store, book, players, setup_bytes, paid);
  WriteText(store, kJournal, EncodeJournal(j));
  WritePaidPlayers(call, store, players, j, paid);
  WriteTheRest(store, book, j);
  return j.month_end_flag == 0;
}

}  // namespace

void RunRaceDay(const CallInfo& call, CallerLine& line, GameStore& store, RaceBook& book,
                PlayerBook& players) {
  Send(line, ColorCode(line, 1, 7, 0, 0) + CursorCode(line, 22, 30) +
                 "Please wait while the race results" + CursorCode(line, 23, 31) +
                 "are down-linked via satellite...");
  // A sign-in's read of the players is of no use now, and the race day
  // reads them anew.
  std::string().swap(players.SignInRecords);
  PlayerImage paid;
  // The whole table for the caller's screens, made after the lock is let
  // go; the nightly event has nobody to show it to. A month end leaves the
  // caller alone in it.
  if (RunRaceDayLocked(call, store, book, players, line.console, paid) && players.SignedIn)
    BuildStandingsAfterRaceDay(players, paid.data);
}

}  // namespace tv
