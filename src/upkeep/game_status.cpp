/*
 * Turns one GameSnapshot into the status report, either as lines of text or as a single JSON
 * object. StatusReport picks TextReport or JsonReport, and both take their figures from the same
 * helpers (BetsOnTheBook, CountOf, LastWord, LastMonthEnd), so a change to a rule there reaches
 * both forms. The code itself opens no file and takes no lock: it works from the snapshot and the
 * date handed in. The card, the next race day and last month's leader appear only when setup_read
 * is set.
 */
#include "upkeep/game_status.h"

#include "base/money_date.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/race_dates.h"
#include "raceday/prepare_race_day.h"
#include "raceday/race_rules.h"

namespace tv {

namespace {

// Looks at the raw bytes, so a record can be passed over before it is decoded. The casts are
// needed because a plain char may be signed, and 240 would then read as -16 and never match. The
// record must have at least two bytes; both callers pass a full PlayerRecordSize.
bool Signed(std::string_view rec) {
  return static_cast<uint8_t>(rec[0]) == 240 && static_cast<uint8_t>(rec[1]) == 253;
}

struct PlayerCounts {
  int players = 0;
  int active = 0;
};

// The loop condition leaves out a partial record at the end: with records of 128 bytes, 300 bytes
// give the records at 0 and 128, and the last 44 bytes are not looked at. An active player is
// counted only after passing the name test, so active is never above players.
PlayerCounts CountOf(std::string_view records) {
  PlayerCounts c;
  for (size_t at = 0; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize) {
    const std::string_view rec = records.substr(at, PlayerRecordSize);
    // A signed record with a blank name is a vacant place, not a player.
    if (!Signed(rec) || TrimRight(std::string(RecordName(rec))).empty()) continue;
    ++c.players;
    if (DecodePlayer(rec).ActiveFlag == 1) ++c.active;
  }
  return c;
}

std::string Dollars(int64_t v) { return "$" + std::to_string(v); }

// "1 bet", "2 bets".
std::string Counted(int64_t n, const std::string& one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// A game from before the dates were recorded has its last month end's
// date in the listing that month end wrote.
std::string LastMonthEnd(const GameSnapshot& g) {
  return g.dates.LastMonthEnd.empty() ? g.final_listing_date : g.dates.LastMonthEnd;
}

// The null goes out without quotes, so a reader of the JSON can tell "no date" from a date string.
std::string JsonDate(const std::string& date) { return date.empty() ? "null" : JsonUtf8(date); }

// The league as this board last heard of it: the newest packet applied
// from the coordinator (a member) or from any board (the coordinator).
struct LeagueWord {
  int from = 0;         // 0: none applied yet
  std::string date;     // MM-DD-YYYY
  bool silent = false;  // a member past the league's quiet days
};

// Needs g.league to hold a file, as it is dereferenced at once; LeagueText and LeagueJson return
// early when it does not.
LeagueWord LastWord(const GameSnapshot& g) {
  LeagueWord w;
  const LeagueFile& league = *g.league;
  for (const auto& [board, date] : g.league_state.heard) {
    // For a member only the coordinator's packets count, so word from another member cannot hide a
    // silent coordinator.
    if (!league.Coordinating() && board != league.coordinator) continue;
    // Dates are compared as day numbers because MM-DD-YYYY text sorts by month first: 12-31-2023
    // would come out newer than 01-02-2024. The test for 0 comes first, so the empty starting date
    // is never handed to DayIndex.
    if (w.from == 0 || DayIndex(date) > DayIndex(w.date)) w = {board, date, false};
  }
  // The limit itself is still quiet enough: with quiet_days 7, word from 7 days ago is not silence
  // and word from 8 days ago is. A quiet_days of 0 turns the test off, and a coordinator never
  // counts as silent to itself.
  w.silent = w.from != 0 && !league.Coordinating() && league.quiet_days > 0 &&
             DayIndex(g.today) - DayIndex(w.date) > league.quiet_days;
  return w;
}

std::string LeagueText(const GameSnapshot& g) {
  // Asked before the file is looked at, so a game in no league is not told as one whose league
  // file fails to load.
  if (!g.in_league) return "none";
  if (!g.league) return std::string(kLeagueFile) + " does not load (" + g.league_fault + ")";
  const LeagueFile& league = *g.league;
  std::string t = league.name + ", this board " + std::to_string(league.this_board);
  t += league.Coordinating()
           ? " is the coordinator"
           : " is a member, the coordinator board " + std::to_string(league.coordinator);
  const LeagueWord w = LastWord(g);
  if (w.from == 0) return t + "; no packet applied yet";
  if (w.silent) return t + "; no word from the coordinator since " + w.date;
  return t + "; last packet applied " + w.date + " from board " + std::to_string(w.from);
}

std::string LeagueJson(const GameSnapshot& g) {
  if (!g.in_league) return "null";
  // On a fault the object holds this one key and none of the usual ones, so a reader has to look
  // for it first.
  if (!g.league) return "{\"fault\":" + JsonUtf8(g.league_fault) + "}";
  const LeagueFile& league = *g.league;
  const LeagueWord w = LastWord(g);
  return "{\"name\":" + JsonUtf8(league.name) + ",\"board\":" + std::to_string(league.this_board) +
         ",\"coordinator\":" + std::to_string(league.coordinator) +
         ",\"last_packet\":" + JsonDate(w.date) +
         ",\"from\":" + (w.from == 0 ? std::string("null") : std::to_string(w.from)) +
         ",\"coordinator_silent\":" + (w.silent ? "true" : "false") + "}";
}

std::string HorseName(const GameSnapshot& g, int index) {
  // The card may name a horse the book does not hold. HasHorse is asked before HorseOf, and such
  // an entry shows as its number, say "horse 57".
  return HasHorse(g.book, index) ? ShownName(HorseOf(g.book, index).Name)
                                 : "horse " + std::to_string(index);
}

std::string JockeyName(const GameSnapshot& g, int index) {
  return HasJockey(g.book, index) ? ShownName(JockeyOf(g.book, index).Name)
                                  : "jockey " + std::to_string(index);
}

std::string DueWords(const GameSnapshot& g, int today_mmdd) {
  return IsRaceDayDue(today_mmdd, g.book.RaceDay.NextRaceDay) ? "due now" : "not yet due";
}

void TextCard(ToolResult& r, const GameSnapshot& g) {
  for (int race = 1; race <= RaceCountConst; ++race) {
    r.Line("Race " + std::to_string(race) + ":");
    for (int gate = 1; gate <= GateCount; ++gate) {
      const GateEntry& e = GateOf(g.book, race, gate);
      r.Line("  gate " + std::to_string(gate) + ": " + HorseName(g, e.HorseIndex) + ", ridden by " +
             JockeyName(g, e.JockeyIndex) + ", odds " + std::to_string(e.Odds) + ":1");
    }
  }
}

void TextReport(ToolResult& r, const GameSnapshot& g, int today_mmdd) {
  if (g.config_read)
    r.Line("Game: " + ShownName(g.config.BBSName) + ", sysop " +
           ShownName(g.config.SysopFirstName + " " + g.config.SysopLastName));
  if (g.setup_read) {
    r.Line("Next race day: " + NextRaceDayWords(g.book.RaceDay.NextRaceDay) + " (" +
           DueWords(g, today_mmdd) + "), weather: " + WeatherWords(g.book.RaceDay.Weather));
    TextCard(r, g);
  }
  // g.players has a whole redo slot laid over it, so a stake still waiting in the slot is counted
  // too.
  const auto bets = BetsOnTheBook(g.players);
  r.Line("Bets on the book:");
  for (int race = 1; race <= RaceCountConst; ++race)
    r.Line("  race " + std::to_string(race) + ": " + Counted(bets[race].count, "bet") + ", " +
           Dollars(bets[race].money));
  const PlayerCounts c = CountOf(g.players);
  r.Line("Players: " + std::to_string(c.players) + " (" + std::to_string(c.active) + " active)");
  if (g.setup_read)
    r.Line("Leader of last month: " + ShownName(g.book.RaceDay.LeaderName) + " (" +
           TrimRight(g.book.RaceDay.LeaderPurseText) + ")");
  r.Line("Last race day: " + RecordedDateText(g.dates.LastRaceDay));
  r.Line("Last month end: " + RecordedDateText(LastMonthEnd(g)));
  r.Line("League: " + LeagueText(g));
  // journal_to_finish means something only when a journal exists, so that is asked first.
  r.Line(std::string("Race day journal: ") + (!g.journal_exists     ? "none"
                                              : g.journal_to_finish ? "a race day to finish"
                                                                    : "stale"));
  if (g.findings.empty()) {
    r.Line("Check: all game files are whole");
  } else {
    r.Line("Check: " + Counted(static_cast<int64_t>(g.findings.size()), "finding") +
           "; trotvane CHECK lists them");
  }
}

// An array of races, each an array of gates. The gates carry their number but the races do not, so
// the outer order alone tells the race: the first element is race 1.
std::string JsonCard(const GameSnapshot& g) {
  std::string out = "[";
  for (int race = 1; race <= RaceCountConst; ++race) {
    out += std::string(race > 1 ? "," : "") + "[";
    for (int gate = 1; gate <= GateCount; ++gate) {
      const GateEntry& e = GateOf(g.book, race, gate);
      out += std::string(gate > 1 ? "," : "") + "{\"gate\":" + std::to_string(gate) +
             ",\"horse\":" + JsonUtf8(HorseName(g, e.HorseIndex)) +
             ",\"jockey\":" + JsonUtf8(JockeyName(g, e.JockeyIndex)) +
             ",\"odds\":" + std::to_string(e.Odds) + "}";
    }
    out += "]";
  }
  return out + "]";
}

void JsonReport(ToolResult& r, const GameSnapshot& g, int today_mmdd) {
  std::string out = "{";
  // This block ends in a comma and "bets" follows in either case, so the object stays well formed
  // with or without it.
  if (g.setup_read)
    out += "\"next_race_day\":" + JsonUtf8(NextRaceDayWords(g.book.RaceDay.NextRaceDay)) +
           ",\"due\":" + (IsRaceDayDue(today_mmdd, g.book.RaceDay.NextRaceDay) ? "true" : "false") +
           ",\"weather\":" + JsonUtf8(WeatherWords(g.book.RaceDay.Weather)) +
           ",\"card\":" + JsonCard(g) +
           ",\"leader\":" + JsonUtf8(ShownName(g.book.RaceDay.LeaderName)) + ",";
  const auto bets = BetsOnTheBook(g.players);
  out += "\"bets\":[";
  for (int race = 1; race <= RaceCountConst; ++race)
    out += std::string(race > 1 ? "," : "") + "{\"race\":" + std::to_string(race) +
           ",\"count\":" + std::to_string(bets[race].count) +
           ",\"money\":" + std::to_string(bets[race].money) + "}";
  const PlayerCounts c = CountOf(g.players);
  out += "],\"players\":" + std::to_string(c.players) + ",\"active\":" + std::to_string(c.active) +
         ",\"last_race_day\":" + JsonDate(g.dates.LastRaceDay) +
         ",\"last_month_end\":" + JsonDate(LastMonthEnd(g)) + ",\"league\":" + LeagueJson(g) +
         ",\"journal\":" +
         JsonUtf8(!g.journal_exists     ? "none"
                  : g.journal_to_finish ? "to finish"
                                        : "stale") +
         ",\"findings\":" + std::to_string(g.findings.size()) + "}";
  r.Line(out);
}

}  // namespace

// Element 0 stays empty, so the index is the race number. Two players staking 50 and 200 on race 2
// make bets[2] a count of 2 and a money of 250. Unlike CountOf this asks for no name: a signed
// record's stakes count even if its name is blank.
std::array<RaceBets, RaceCountConst + 1> BetsOnTheBook(std::string_view records) {
  std::array<RaceBets, RaceCountConst + 1> bets{};
  for (size_t at = 0; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize) {
    const std::string_view rec = records.substr(at, PlayerRecordSize);
    if (!Signed(rec)) continue;
    const PlayerRecord p = DecodePlayer(rec);
    for (int race = 1; race <= RaceCountConst; ++race) {
      const int stake = p.BetAmount[static_cast<size_t>(race)];
      // A negative stake is passed over as well, so it cannot lower the race's total.
      if (stake <= 0) continue;
      ++bets[static_cast<size_t>(race)].count;
      bets[static_cast<size_t>(race)].money += stake;
    }
  }
  return bets;
}

ToolResult StatusReport(const GameSnapshot& game, int today_mmdd, bool json) {
  ToolResult r;
  if (json) {
    JsonReport(r, game, today_mmdd);
  } else {
    TextReport(r, game, today_mmdd);
  }
  return r;
}

}  // namespace tv
