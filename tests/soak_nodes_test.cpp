// Sixteen nodes of the real program on one game directory: in every round
// each node's remote caller (pipes, a DOOR.SYS per node) signs in, bets and
// quits, all at once, while the faked date moves across race days, a month
// end and a year end. After every round: each accepted bet is open or was
// settled exactly once, no player is lost or doubled, the bulletin ranks
// the players as the file holds them, and every process exited with 0.
// TROTVANE_SOAK_DAYS sets the number of dates (default 8, from 12-29),
// TROTVANE_SOAK_NODES the number of nodes (default 16), TROTVANE_SOAK_PLAYERS
// the players already in the file (default none; 100000 for a busy game).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/game_files.h"
#include "support/e2e.h"
#include "support/fault_e2e.h"

namespace tv::test {
namespace {

const int kNodes =
    std::getenv("TROTVANE_SOAK_NODES") ? std::atoi(std::getenv("TROTVANE_SOAK_NODES")) : 16;

struct Bet {
  bool accepted = false;
  int race = 0;
  int gate = 0;
  int stake = 0;
};

struct NodeResult {
  int exit_status = -1;
  Bet bet;
  std::string trouble;  // what went wrong, with the caller's screen
};

std::string Name(int node) {
  static const char* const kFirst[] = {"Ann", "Bob", "Cy",  "Dee", "Eve", "Fay", "Gus", "Hal",
                                       "Ivy", "Jo",  "Kai", "Lu",  "Max", "Ned", "Oda", "Pam"};
  return std::string(kFirst[node]) + " Node";
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Pumps the line until `text` arrives after byte `from`.
bool WaitAfter(RemoteCall& c, size_t from, const std::string& text, int timeout_ms = 30000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (c.Received().find(text, from) != std::string::npos) return true;
    c.WaitFor("\x01\x02never", 20);
  }
  return false;
}

// Pumps the line until one of two texts arrives after byte `from`: 1 for
// the first, 2 for the second, 0 when neither came.
int WaitAfterEither(RemoteCall& c, size_t from, const std::string& one, const std::string& two,
                    int timeout_ms = 30000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (c.Received().find(one, from) != std::string::npos) return 1;
    if (c.Received().find(two, from) != std::string::npos) return 2;
    c.WaitFor("\x01\x02never", 20);
  }
  return 0;
}

// One caller's visit: to the menu, one bet, quit.
NodeResult Visit(const GameDir& dir, int node, const std::string& when, int race, int gate,
                 int stake) {
  NodeResult r;
  RemoteCall::Options o;
  o.cwd = dir.path();
  // The pipes answer no question of the door's: it need not ask.
  o.args = {dir.Path("node" + std::to_string(node) + "/DOOR.SYS"), "--noprobe"};
  // Time runs three times as fast: the pauses cost less, and another node's
  // lock is still retried for over three seconds of real time (at ten times,
  // sixteen nodes waiting on one node's race day could miss the window).
  o.env = FakeTimeEnv(when, 3);
  // A sanitizer build must accept libfaketime preloaded before its runtime.
  o.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  o.pipes = true;
  RemoteCall c(o);
  auto fail = [&](const std::string& step) {
    r.trouble = step + "\n" + c.Screen().Text() + "\n" + c.Stderr();
    c.Terminate(9);
    c.WaitExit();
    r.exit_status = -2;  // the visit did not go as a caller's would
    return r;
  };
  if (!WaitAfter(c, 0, "Press a key...")) return fail("no logo");
  // The menu, perhaps after the offer to view the races just run.
  size_t at = c.Received().size();
  c.Send(" ");
  for (int waited = 0;; waited += 20) {
    const std::string& got = c.Received();
    if (got.find("View the races", at) != std::string::npos) {
      at = got.size();
      c.Send("n");
    }
    if (got.find("uit to Test BBS", at) != std::string::npos) break;
    if (waited > 60000) {
      std::string tail = got.substr(at);
      for (char& ch : tail)
        if (ch == 27) ch = '~';
      return fail("no menu after " + std::to_string(at) + ": " + tail);
    }
    c.WaitFor("\x01\x02never", 20);
  }
  at = c.Received().size();
  c.Send("B");
  if (!WaitAfter(c, at, "uit to Main Menu")) return fail("no betting window");
  at = c.Received().size();
  c.Send(std::to_string(race));
  if (!WaitAfter(c, at, "] of horse, or [")) return fail("no gate question");
  at = c.Received().size();
  c.Send(std::to_string(gate));
  if (!WaitAfter(c, at, "Correct?")) return fail("no horse confirmation");
  at = c.Received().size();
  c.Send("Y");
  if (!WaitAfter(c, at, "Place your bet")) return fail("no stake question");
  at = c.Received().size();
  c.Send(std::to_string(stake) + "\r");
  if (!WaitAfter(c, at, "You wish to bet $")) return fail("no stake confirmation");
  at = c.Received().size();
  c.Send("Y");
  // A stake the purse cannot cover is refused and the stake asked for
  // again, where zero leaves the window.
  const int after_bet = WaitAfterEither(c, at, "uit to Main Menu", "You don't have $");
  if (after_bet == 0) return fail("no window after the bet");
  r.bet = {after_bet == 1, race, gate, stake};
  if (after_bet == 2) {
    if (!WaitAfter(c, at, "Place your bet")) return fail("no stake question after a refused stake");
    at = c.Received().size();
    c.Send("0\r");
    if (!WaitAfter(c, at, "uit to Main Menu")) return fail("no window after a refused stake");
  }
  at = c.Received().size();
  c.Send("Q");
  if (!WaitAfter(c, at, "uit to Test BBS")) return fail("no menu after the window");
  at = c.Received().size();
  c.Send("Q");
  if (!WaitAfter(c, at, "You want to quit?")) return fail("no quit question");
  c.Send("Y");
  r.exit_status = c.WaitExit(30000);
  if (r.exit_status != 0) r.trouble = "exit status " + std::to_string(r.exit_status);
  return r;
}

// Gate entries of a tvsetup.dta text: [race][gate] = horse.
std::map<std::pair<int, int>, int> GateHorses(const std::string& setup) {
  std::map<std::pair<int, int>, int> out;
  ItemReader in(setup);
  in.Text();
  in.Text();
  in.Number();
  in.Number();
  in.Number();
  for (int r = 1; r <= 3; ++r)
    for (int g = 1; g <= 5; ++g) {
      out[{r, g}] = static_cast<int>(in.Number());
      in.Number();
      in.Number();
    }
  return out;
}

int NextRaceDayOf(const std::string& setup) {
  ItemReader in(setup);
  in.Text();
  in.Text();
  return static_cast<int>(in.Number());
}

std::map<std::string, PlayerRecord> ByName(const std::string& data) {
  std::map<std::string, PlayerRecord> out;
  for (const PlayerRecord& p : PlayersOf(data)) out[TrimRight(p.Name)] = p;
  return out;
}

TEST(SoakNodes, SixteenNodesBetThroughRaceDaysAndAMonthEnd) {
  REQUIRE_FAKETIME();
  int days = 8;
  if (const char* env = std::getenv("TROTVANE_SOAK_DAYS")) days = std::max(1, std::atoi(env));
  // Two rounds a date: the first callers of a due date run its race day.
  std::vector<std::string> dates;
  for (int d = 0; d < days; ++d) {
    time_t t = 1798545600 + static_cast<time_t>(d) * 86400;  // 2026-12-29 12:00 UTC
    tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d 12:00:00", &parts);
    dates.push_back(text);
    dates.push_back(text);
  }
  GameDir dir;
  PrepareGameDir(dir, 1230, 0);
  if (const char* env = std::getenv("TROTVANE_SOAK_PLAYERS")) {
    // Players who bet once and stay away: a big file for every node to sign in to.
    std::string data;
    const int players = std::max(0, std::atoi(env));
    data.reserve(static_cast<size_t>(players) * PlayerRecordSize);
    for (int i = 0; i < players; ++i) {
      PlayerRecord p;
      p.Name = NameField("Regular " + std::to_string(i));
      p.LastBetAmount[1] = 5;
      p.LastBetHorse[1] = 1;
      AppendEncodedPlayer(data, p);
    }
    dir.Write("tvplayer.dta", data);
  }
  for (int n = 0; n < kNodes; ++n) mkdir(dir.Path("node" + std::to_string(n)).c_str(), 0755);
  for (int n = 0; n < kNodes; ++n)
    dir.Write("node" + std::to_string(n) + "/DOOR.SYS", DoorSysFor(Upper(Name(n))));

  int visits = 0, accepted = 0, race_days = 0, month_ends = 0;
  FileMap before = ReadGameFiles(dir);
  for (int round = 0; round < static_cast<int>(dates.size()); ++round) {
    const std::string& when = dates[static_cast<size_t>(round)];
    const int race = 1 + round % 3;
    std::vector<NodeResult> results(kNodes);
    std::vector<std::thread> callers;
    for (int n = 0; n < kNodes; ++n) {
      callers.emplace_back([&, n] {
        results[static_cast<size_t>(n)] =
            Visit(dir, n, when, race, 1 + (n + round) % 5, 2 + (7 * n + round) % 60);
      });
    }
    for (std::thread& t : callers) t.join();
    const std::string what = "round " + std::to_string(round) + " on " + when;
    for (int n = 0; n < kNodes; ++n) {
      const NodeResult& r = results[static_cast<size_t>(n)];
      ASSERT_EQ(r.exit_status, 0) << what << ", " << Name(n) << ": " << r.trouble;
      ++visits;
    }

    const FileMap after = ReadGameFiles(dir);
    ExpectFilesLoadWhole(after, what);
    ASSERT_FALSE(after.count("tverror.log")) << what << "\n" << after.at("tverror.log");
    const bool race_day =
        NextRaceDayOf(after.at("tvsetup.dta")) != NextRaceDayOf(before.at("tvsetup.dta"));
    const int flag_before = [&] {
      ItemReader in(before.at("tvsetup.dta"));
      in.Text();
      in.Text();
      in.Number();
      return static_cast<int>(in.Number());
    }();
    race_days += race_day;
    month_ends += race_day && flag_before > 0;
    const auto gates = GateHorses(after.at("tvsetup.dta"));
    const auto old_players = ByName(before.count("tvplayer.dta") ? before.at("tvplayer.dta") : "");
    const auto players = ByName(after.at("tvplayer.dta"));
    // Every node's caller once, and the regulars until a month end drops
    // them (they bet on no race day it closes).
    const auto regulars = [](const std::string& data) {
      size_t n = 0;
      for (const PlayerRecord& p : PlayersOf(data)) n += p.Name.rfind("Regular ", 0) == 0;
      return n;
    };
    const size_t regulars_before =
        before.count("tvplayer.dta") ? regulars(before.at("tvplayer.dta")) : 0;
    const size_t regulars_after = race_day && flag_before > 0 ? 0 : regulars_before;
    EXPECT_EQ(regulars(after.at("tvplayer.dta")), regulars_after) << what;
    EXPECT_EQ(PlayersOf(after.at("tvplayer.dta")).size(),
              static_cast<size_t>(kNodes) + regulars_after)
        << what;
    for (int n = 0; n < kNodes; ++n) {
      SCOPED_TRACE(what + ", " + Name(n));
      const Bet& bet = results[static_cast<size_t>(n)].bet;
      ASSERT_TRUE(players.count(Name(n)));
      const PlayerRecord& p = players.at(Name(n));
      PlayerRecord was;  // a new player starts with 500
      was.Name = NameField(Name(n));
      if (old_players.count(Name(n))) was = old_players.at(Name(n));
      // Sign-in stakes a broke player again: a purse and open bets of less
      // than 50 become a purse of 500. It comes before the visit's own look
      // at the race day, so when a race day ran in this round the caller
      // may have signed in before it (on the old record) or after it (on
      // the paid one): either purse is what the game promises.
      const auto restaked = [](PlayerRecord r) {
        if (static_cast<int64_t>(r.Purse) + r.BetAmount[1] + r.BetAmount[2] + r.BetAmount[3] < 50)
          r.Purse = 500;
        return r;
      };
      std::vector<int32_t> purses;
      std::array<int16_t, 6> open = was.BetAmount;
      if (race_day) {
        if (flag_before > 0) {
          purses = {500};
        } else {
          PlayerRecord paid = was;
          paid.Purse = PaidPurse(after, was);
          paid.BetAmount = {};
          purses = {PaidPurse(after, restaked(was)), restaked(paid).Purse};
        }
        for (int r = 1; r <= 3; ++r) {
          if (flag_before == 0) {
            EXPECT_EQ(p.LastBetAmount[r], was.BetAmount[r]) << "race " << r;
          }
          open[r] = 0;
        }
      } else {
        purses = {restaked(was).Purse};
      }
      accepted += bet.accepted;
      if (bet.accepted) {
        for (int32_t& purse : purses) purse -= bet.stake;
        open[bet.race] = static_cast<int16_t>(open[bet.race] + bet.stake);
        EXPECT_EQ(p.BetHorse[bet.race], gates.at({bet.race, bet.gate}));
      }
      EXPECT_NE(std::find(purses.begin(), purses.end(), p.Purse), purses.end())
          << "purse " << p.Purse << ", promised " << ::testing::PrintToString(purses);
      for (int r = 1; r <= 3; ++r) EXPECT_EQ(p.BetAmount[r], open[r]) << "race " << r;
    }
    // The bulletin of the last race day ranks the players by worth, which
    // bets since then leave unchanged.
    if (race_days > 0 && after.count("top.asc")) {
      std::vector<std::pair<int64_t, std::string>> worth;
      for (const auto& [name, p] : players)
        worth.emplace_back(
            -(static_cast<int64_t>(p.Purse) + p.BetAmount[1] + p.BetAmount[2] + p.BetAmount[3]),
            name);
      std::stable_sort(worth.begin(), worth.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      const std::string& bulletin = after.at("top.asc");
      size_t pos = 0;
      for (size_t k = 0; k + 1 < worth.size() && k < 15; ++k) {
        if (worth[k].first == worth[k + 1].first) break;  // ties: any order of the two
        const size_t found = bulletin.find(worth[k].second, pos);
        EXPECT_NE(found, std::string::npos) << what << ": " << worth[k].second << " out of order\n"
                                            << bulletin;
        if (found == std::string::npos) break;
        pos = found;
      }
    }
    if (::testing::Test::HasFailure()) break;
    before = after;
  }
  std::printf("[ soak     ] %d nodes, %d visits, %d bets accepted, %d race days, %d month ends\n",
              kNodes, visits, accepted, race_days, month_ends);
  // A race day on every date after the first; the one on the first of a
  // month closes the contest (01-01 also the year, 02-01 after 35 dates).
  if (!::testing::Test::HasFailure()) {
    int firsts = 0;
    for (size_t d = 2; d < dates.size(); d += 2) firsts += dates[d].substr(8, 2) == "01";
    EXPECT_EQ(race_days, days - 1);
    EXPECT_EQ(month_ends, firsts);
  }
}

}  // namespace
}  // namespace tv::test
