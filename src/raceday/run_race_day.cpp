// Running a due race day: the races, the results, the horses, the payouts,
// the standings, the bulletins, the month end and the next race day.
//
// Crash safety. Everything is decided in memory first. Then one journal
// file (tvrace.jnl) is written whole; it holds the bytes of the tvsetup.dta
// being run and every value the race day writes. Only then are the game
// files replaced (results, horses, players, bulletins, tvfinal.txt) and,
// last, tvsetup.dta for the next race day, which marks the race day as run.
// A crash before the journal leaves every file as it was: the race day runs
// again from the start. A crash after it leaves the old tvsetup.dta, so the
// race day is still due, and the next run finds a journal for exactly that
// tvsetup.dta and writes the same values again instead of drawing new ones:
// every bet is paid once. A journal whose tvsetup.dta is no longer current
// is stale and ignored.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "door/caller_line.h"
#include "base/trap.h"
#include "base/errors.h"
#include "door/call_info.h"
#include "data/game_store.h"
#include "data/race_book.h"
#include "data/player_book.h"
#include "raceday/race_rules.h"
#include "data/game_files.h"
#include "door/terminal.h"
#include "platform/files.h"
#include "base/money_date.h"
#include "raceday/race_day_work.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

constexpr const char* kJournal = "tvrace.jnl";
constexpr const char* kJournalMagic = "TROTVANE RACE DAY 1\n";
constexpr const char* kFinalListing = "tvfinal.txt";

int GateBonus(int gate) { return gate == 1 ? 1 : gate == 5 ? -1 : 0; }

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
  std::string leader_name;
  std::string leader_purse;
  int month_end_flag = 0;
  RaceOutcome outcome;
  std::vector<std::pair<int, int>> horse_counts;  // [index-1] = (wins, races)
  std::string names_before;  // the 25-character names before the race day, file order
  std::string player_bytes;                       // tvplayer.dta as it is to be
  std::vector<std::pair<std::string, std::string>> files;  // path, text
};

void PutBlob(std::string& out, const std::string& tag, const std::string& data) {
  out += tag + " " + std::to_string(data.size()) + "\n";
  out += data;
  out += "\n";
}

std::string Numbers(const std::vector<int>& v) {
  std::string s;
  for (int n : v) s += std::to_string(n) + " ";
  return s;
}

std::string EncodeJournal(const Journal& j) {
  std::string out = kJournalMagic;
  PutBlob(out, "setup", j.setup_bytes);
  PutBlob(out, "leader", j.leader_name);
  PutBlob(out, "purse", j.leader_purse);
  PutBlob(out, "flag", std::to_string(j.month_end_flag));
  std::vector<int> nums;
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
  PutBlob(out, "names", j.names_before);
  PutBlob(out, "players", j.player_bytes);
  for (const auto& [path, text] : j.files) {
    PutBlob(out, "path", path);
    PutBlob(out, "text", text);
  }
  PutBlob(out, "end", "");
  return out;
}

std::vector<int> ParseNumbers(const std::string& s) {
  std::vector<int> v;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t end = s.find(' ', pos);
    if (end == std::string::npos) break;
    v.push_back(std::stoi(s.substr(pos, end - pos)));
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
  bool ended = false;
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
      } else if (tag == "leader") {
        j.leader_name = blob;
      } else if (tag == "purse") {
        j.leader_purse = blob;
      } else if (tag == "flag") {
        j.month_end_flag = std::stoi(blob);
      } else if (tag == "races") {
        const std::vector<int> v = ParseNumbers(blob);
        if (v.size() != 2u * RaceCountConst * GateCount) return {};
        size_t k = 0;
        for (int r = 1; r <= RaceCountConst; ++r)
          for (int p = 1; p <= GateCount; ++p) {
            j.outcome.GateScore[r][p] = v[k++];
            j.outcome.FinishHorse[r][p] = v[k++];
          }
      } else if (tag == "horses") {
        const std::vector<int> v = ParseNumbers(blob);
        for (size_t k = 0; k + 1 < v.size(); k += 2) j.horse_counts.emplace_back(v[k], v[k + 1]);
      } else if (tag == "names") {
        if (len % NameWidth != 0) return {};
        j.names_before = blob;
      } else if (tag == "players") {
        if (len % PlayerRecordSize != 0) return {};
        j.player_bytes = blob;
      } else if (tag == "path") {
        pending_path = blob;
      } else if (tag == "text") {
        j.files.emplace_back(pending_path, blob);
      } else if (tag == "end") {
        ended = true;
      }
    }
  } catch (const std::exception&) {
    return {};
  }
  if (!ended) return {};
  return j;
}

// ---- Steps.

std::string ReadSetupBytes(GameStore& store) {
  std::string bytes;
  OpenFileStep(store.trap, "tvsetup.dta");
  Trapped(store.trap, [&] { bytes = store.files.ReadAll("tvsetup.dta"); });
  return bytes;
}

std::optional<Journal> ReadJournal(GameStore& store, RaceBook& book, const std::string& setup_bytes) {
  std::string data;
  bool found = false;
  OpenFileStep(store.trap, kJournal);
  Trapped(store.trap, [&] {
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
  OpenFileStep(store.trap, path);
  Trapped(store.trap, [&] { store.files.WriteWhole(path, text); });
}

void RemoveJournal(GameStore& store) {
  OpenFileStep(store.trap, kJournal);
  Trapped(store.trap, [&] {
    if (store.files.Exists(kJournal)) store.files.Remove(kJournal);
  });
}

// Everything the race day writes, decided in memory (steps 2 to 10).
Journal DecideRaceDay(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players, const std::string& setup_bytes) {
  Journal j;
  j.setup_bytes = setup_bytes;
  j.month_end_flag = book.RaceDay.MonthEndFlag;
  j.outcome = DecideRaces(book);
  CountRacesRun(book, j.outcome);

  std::vector<PlayerRecord> records = ReadAllPlayers(store);
  j.names_before.reserve(records.size() * NameWidth);
  for (PlayerRecord& p : records) {
    j.names_before += NameField(p.Name);
    PayPlayer(book.RaceDay, j.outcome, p);
  }
  players.PlayerCount = static_cast<int>(records.size());
  BuildStandingsAfterRaceDay(players, records);

  if (book.RaceDay.MonthEndFlag > 0 && !players.Standings.empty()) {
    book.RaceDay.LeaderName = TrimRight(players.Standings[0].Name);
    book.RaceDay.LeaderPurseText = "$" + NumberText(players.Standings[0].Worth);
  }
  j.leader_name = book.RaceDay.LeaderName;
  j.leader_purse = book.RaceDay.LeaderPurseText;
  j.files = BulletinFiles(store, book, players);

  if (book.RaceDay.MonthEndFlag > 0) {
    j.files.emplace_back(kFinalListing, FinalListing(store, records));
    records = MonthEndPlayers(call, players, records);
    if (book.RaceDay.MonthEndFlag == 1) ResetHorseYear(book);
  }
  for (size_t i = 1; i < book.Horses.size(); ++i)
    j.horse_counts.emplace_back(book.Horses[i].Wins, book.Horses[i].Races);
  PlaceCaller(call, players, records);
  if (book.RaceDay.MonthEndFlag == 0)
    players.ActiveCount = static_cast<int>(std::count_if(
        records.begin(), records.end(), [](const PlayerRecord& p) { return p.ActiveFlag == 1; }));
  players.PlayerCount = static_cast<int>(records.size());
  // Encoded once: the same bytes go into the journal and the player file.
  j.player_bytes.reserve(records.size() * PlayerRecordSize);
  for (const PlayerRecord& p : records) AppendEncodedPlayer(j.player_bytes, p);
  return j;
}

// The records as the journal has them, plus what sign-ins changed in the
// file since the journal was written (a run that stopped part-way leaves
// the race day due, and callers may sign in before it is finished).
std::vector<PlayerRecord> MergeSignIns(GameStore& store, const Journal& j) {
  std::vector<PlayerRecord> out;
  out.reserve(j.player_bytes.size() / PlayerRecordSize);
  for (size_t k = 0; k < j.player_bytes.size(); k += PlayerRecordSize)
    out.push_back(DecodePlayer(std::string_view(j.player_bytes).substr(k, PlayerRecordSize)));
  const std::vector<PlayerRecord> now = ReadAllPlayers(store);
  std::set<std::string> before;
  for (size_t k = 0; k + NameWidth <= j.names_before.size(); k += NameWidth)
    before.insert(TrimRight(j.names_before.substr(k, NameWidth)));
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < out.size(); ++i) index.emplace(TrimRight(out[i].Name), i);
  const bool month_end = j.month_end_flag > 0;
  for (const PlayerRecord& p : now) {
    const std::string name = TrimRight(p.Name);
    const auto it = index.find(name);
    if (it != index.end()) {
      if (!month_end && p.ActiveFlag == 1) out[it->second].ActiveFlag = 1;
      continue;
    }
    if (before.count(name)) continue;  // dropped by the month end
    PlayerRecord added = p;             // a new player since
    if (month_end) {
      added.Purse = 500;
      for (int r = 1; r <= RaceCountConst; ++r) added.BetAmount[r] = added.BetHorse[r] = 0;
      added.ActiveFlag = 0;
    }
    index.emplace(name, out.size());
    out.push_back(added);
  }
  return out;
}

// Writes what the journal holds, then the next race day (steps 4, 5, 6,
// 9, 10 and 11 on disk).
void ApplyJournal(const CallInfo& call, CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players, const Journal& j, bool replay) {
  for (size_t i = 0; i < j.horse_counts.size(); ++i) {
    book.Horses[i + 1].Wins = static_cast<int16_t>(j.horse_counts[i].first);
    book.Horses[i + 1].Races = static_cast<int16_t>(j.horse_counts[i].second);
  }
  for (int r = 1; r <= RaceCountConst; ++r) WriteRaceResult(store, r, ResultLines(book.RaceDay, j.outcome, r));
  SaveHorses(store, book);

  std::vector<PlayerRecord> records;
  if (replay) {
    records = MergeSignIns(store, j);
    PlaceCaller(call, players, records);
    WriteAllPlayers(store, records);
    players.PlayerCount = static_cast<int>(records.size());
  } else {
    // The same bytes WriteAllPlayers would write, encoded once already.
    OpenFileStep(store.trap, "tvplayer.dta");
    Trapped(store.trap, [&] { store.files.WriteWhole("tvplayer.dta", j.player_bytes); });
  }

  for (const auto& [path, text] : j.files) {
    if (path == kFinalListing)
      WriteText(store, path, text);
    else
      WriteBulletinFile(store, path, text);
  }

  book.RaceDay.LeaderName = j.leader_name;
  book.RaceDay.LeaderPurseText = j.leader_purse;
  if (replay) {
    if (j.month_end_flag > 0) {
      players.Standings.clear();
      players.ActiveCount = 0;
      if (players.MyRecordNumber > 0) {
        players.Standings.push_back({players.Player.Name, players.Player.Purse});
        players.ActiveCount = 1;
      }
    } else {
      BuildStandingsAfterRaceDay(players, records);
    }
  }
  PrepareRaceDay(call, line.console, store, book);
  RemoveJournal(store);
}

// Another node ran this race day while we waited: take up what start-up
// needs from the files.
void RefreshAfterOtherNode(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players) {
  LoadHorsesAndJockeys(store, book);
  std::vector<PlayerRecord> records = ReadAllPlayers(store);
  const int before = static_cast<int>(records.size());
  if (PlaceCaller(call, players, records)) {
    if (players.MyRecordNumber > before)
      WritePlayer(store, players.MyRecordNumber, players.Player);
    else
      WritePlayer(store, players.MyRecordNumber,
                  records[static_cast<size_t>(players.MyRecordNumber - 1)]);
  }
  players.PlayerCount = static_cast<int>(records.size());
  players.Standings.assign(static_cast<size_t>(players.PlayerCount), StandingEntry{});
  BuildStandingsAtSignIn(store, players);
}

}  // namespace

ExclusiveGameLock::ExclusiveGameLock(GameStore& store, const std::string& file) : store_(store) {
  OpenFileStep(store.trap, file);
  Trapped(store.trap, [&] { store.files.Lock(LockMode::kExclusive); });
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

void RunRaceDay(const CallInfo& call, CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players) {
  Send(line, ColorCode(line, 1, 7, 0, 0) + CursorCode(line, 22, 30) + "Please wait while the race results" +
              CursorCode(line, 23, 31) + "are down-linked via satellite...");
  ExclusiveGameLock lock(store, "tvplayer.dta");
  // One race day, once: another node may have run it while we waited.
  LoadRaceDaySetup(store, book);
  const RaceDayTiming timing = TimeRaceDay(book.TodayMMDD, book.RaceDay.NextRaceDay);
  if (!timing.due) {
    RefreshAfterOtherNode(call, store, book, players);
    return;
  }
  const std::string setup_bytes = ReadSetupBytes(store);
  LoadHorsesAndJockeys(store, book);
  if (std::optional<Journal> j = ReadJournal(store, book, setup_bytes)) {
    ApplyJournal(call, line, store, book, players, *j, true);
    return;
  }
  // Decided once, with the race day: a replay takes it from the journal.
  book.RaceDay.MonthEndFlag = MonthEndFlagWhenRun(book.RaceDay.MonthEndFlag, timing);
  const Journal j = DecideRaceDay(call, store, book, players, setup_bytes);
  WriteText(store, kJournal, EncodeJournal(j));
  ApplyJournal(call, line, store, book, players, j, false);
}

}  // namespace tv
