#include "upkeep/game_status.h"

#include "base/money_date.h"
#include "base/text.h"
#include "data/game_files.h"
#include "raceday/prepare_race_day.h"
#include "raceday/race_rules.h"

namespace tv {

namespace {

bool Signed(std::string_view rec) {
  return static_cast<uint8_t>(rec[0]) == 240 && static_cast<uint8_t>(rec[1]) == 253;
}

struct PlayerCounts {
  int players = 0;
  int active = 0;
};

PlayerCounts CountOf(std::string_view records) {
  PlayerCounts c;
  for (size_t at = 0; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize) {
    const std::string_view rec = records.substr(at, PlayerRecordSize);
    if (!Signed(rec) || TrimRight(std::string(RecordName(rec))).empty()) continue;
    ++c.players;
    if (DecodePlayer(rec).ActiveFlag == 1) ++c.active;
  }
  return c;
}

std::string Dollars(int64_t v) { return "$" + std::to_string(v); }

std::string HorseName(const GameSnapshot& g, int index) {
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
  const auto bets = BetsOnTheBook(g.players);
  r.Line("Bets on the book:");
  for (int race = 1; race <= RaceCountConst; ++race)
    r.Line("  race " + std::to_string(race) + ": " + std::to_string(bets[race].count) + " bets, " +
           Dollars(bets[race].money));
  const PlayerCounts c = CountOf(g.players);
  r.Line("Players: " + std::to_string(c.players) + " (" + std::to_string(c.active) + " active)");
  if (g.setup_read)
    r.Line("Leader of last month: " + ShownName(g.book.RaceDay.LeaderName) + " (" +
           TrimRight(g.book.RaceDay.LeaderPurseText) + ")");
  r.Line("Last month end: " + (g.final_listing_date.empty() ? "none" : g.final_listing_date));
  r.Line(std::string("Race day journal: ") + (!g.journal_exists     ? "none"
                                              : g.journal_to_finish ? "a race day to finish"
                                                                    : "stale"));
  if (g.findings.empty()) {
    r.Line("Check: all game files are whole");
  } else {
    r.Line("Check: " + std::to_string(g.findings.size()) + " findings; trotvane CHECK lists them");
  }
}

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
         ",\"last_month_end\":" + JsonUtf8(g.final_listing_date) + ",\"journal\":" +
         JsonUtf8(!g.journal_exists     ? "none"
                  : g.journal_to_finish ? "to finish"
                                        : "stale") +
         ",\"findings\":" + std::to_string(g.findings.size()) + "}";
  r.Line(out);
}

}  // namespace

std::array<RaceBets, RaceCountConst + 1> BetsOnTheBook(std::string_view records) {
  std::array<RaceBets, RaceCountConst + 1> bets{};
  for (size_t at = 0; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize) {
    const std::string_view rec = records.substr(at, PlayerRecordSize);
    if (!Signed(rec)) continue;
    const PlayerRecord p = DecodePlayer(rec);
    for (int race = 1; race <= RaceCountConst; ++race) {
      const int stake = p.BetAmount[static_cast<size_t>(race)];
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
