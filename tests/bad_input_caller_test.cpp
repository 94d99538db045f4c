// A remote caller who sends noise: random bytes, telnet negotiation, NUL,
// 8-bit bytes, escape sequences and a flood of game keys, all typed at
// once. The door must not crash, must store no bet outside the track rules
// and must still take a plain quit afterwards.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/main_menu.h"
#include "app/session.h"
#include "app/startup.h"
#include "base/errors.h"
#include "data/game_files.h"
#include "raceday/race_rules.h"
#include "support/startup_world.h"

namespace tv::test {
namespace {

const std::string kResult = "3,1,50,3\r\n1,2,49,4\r\n2,3,48,5\r\n5,4,47,6\r\n4,5,46,7\r\n";

// A remote caller at the main menu, with every feature the game has.
struct NoisyCall : StartWorld {
  NoisyCall() {
    game.menu = &kGameMenuRoutines;  // the game's own features
    for (const char* f : {"raceseed.dta", "tvroutes.dta", "tvtrack.scn", "tvtrack.avt",
                          "tvplayer.doc", "tvmenu.scn", "tvmenu.avt"})
      files.files[f] = test::Asset(f);
    for (int r = 1; r <= 3; ++r) files.files["tvresult.rc" + std::to_string(r)] = kResult;
    PlayerRecord other;
    other.Name = NameField("Ann Lee");
    other.Purse = 700;
    other.ActiveFlag = 1;
    other.BetAmount[2] = 40;
    other.BetHorse[2] = 8;
    other.LastBetAmount[1] = 10;
    other.LastBetHorse[1] = 3;
    WriteAllPlayers(game.store, {other});
    MakeRemote(1);
    Session& g = game;
    g.trap.marks.StepNumber = 10;
    LoadConfig(g.store);
    CountHorses(g.store, g.book);
    g.trap.marks.StepNumber = 30;
    SignInPlayer(g.store, g.players, g.call.CallerName);
    g.trap.marks.StepNumber = 80;
    LoadRaceDaySetup(g.store, g.book);
    LoadHorsesAndJockeys(g.store, g.book);
    BuildStandingsAtSignIn(g.store, g.players);
    RankHorses(g.book);
    g.FirstMenuVisit = 1;
    g.trap.marks.StepNumber = 110;
  }
};

// Noise of one seeded session.
std::string Noise(std::mt19937& rng, size_t length) {
  static const std::string kGameKeys = "HBRVDSIQYN123450\r\x1b ";
  static const std::string kEscapes[] = {
      "\x1b[A", "\x1b[B", "\x1b[5~", "\x1bOP", "\x1b[", "\x1b[999999999999;1H", "\x1b[?25l"};
  std::string out;
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  while (out.size() < length) {
    switch (pick(8)) {
      case 0:
        out += static_cast<char>(pick(256));
        break;   // any byte
      case 1: {  // telnet negotiation
        static const unsigned char kVerbs[] = {0xFB, 0xFC, 0xFD, 0xFE};
        out += '\xff';
        out += static_cast<char>(kVerbs[pick(4)]);
        out += static_cast<char>(pick(40));
        if (pick(4) == 0) out += "\xff\xfa\x18\x01\xff\xf0";  // subnegotiation
        break;
      }
      case 2:
        out += '\0';
        break;
      case 3:
        out += static_cast<char>(128 + pick(128));
        break;  // 8-bit
      case 4:
        out += kEscapes[pick(7)];
        break;
      case 5:
        out += std::to_string(pick(20000) - 5000);
        break;  // stakes of every size
      default:
        out += kGameKeys[static_cast<size_t>(pick(static_cast<int>(kGameKeys.size())))];
    }
  }
  return out;
}

// Whatever state the noise left: leave it, abort any stake, quit.
const std::string kQuit =
    "\x1b\x1b"
    "0\r"
    "NQ"
    "\x1b"
    "0\rQY";

int64_t Money(const std::vector<PlayerRecord>& players) {
  int64_t sum = 0;
  for (const PlayerRecord& p : players)
    sum += p.Purse + p.BetAmount[1] + p.BetAmount[2] + p.BetAmount[3];
  return sum;
}

TEST(BadInputFromTheCaller, NoiseNeverCrashesNorStoresABetOutsideTheTrackRules) {
  int bets = 0;
  size_t bytes = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    NoisyCall w;
    const int64_t money = Money(ReadAllPlayers(w.game.store));
    std::mt19937 rng(seed);
    const std::string noise = Noise(rng, 400 + seed * 20);
    bytes += noise.size();
    w.port->Type(noise);
    std::string quit;
    for (int i = 0; i < 6; ++i) quit += kQuit;
    w.port->Type(quit);
    bool ended = false;
    try {
      MainMenu(w.game);
    } catch (const EndVisit&) {
      ended = true;
    }
    ASSERT_TRUE(ended);
    EXPECT_FALSE(w.files.files.count("tverror.log")) << w.files.files["tverror.log"];
    const std::string& sent = w.port->sent;
    EXPECT_NE(sent.find("Returning you back to the board"), std::string::npos)
        << "the quit did not get through";
    EXPECT_EQ(sent.find("Sorry, your time is up!"), std::string::npos);

    const std::vector<PlayerRecord> players = ReadAllPlayers(w.game.store);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(Money(players), money) << "money made or lost";
    for (const PlayerRecord& p : players) {
      EXPECT_GE(p.Purse, 0);
      for (int r = 1; r <= 3; ++r) {
        if (p.BetAmount[r] == 0) {
          EXPECT_EQ(p.BetHorse[r], 0);
          continue;
        }
        EXPECT_GE(p.BetAmount[r], 2);
        EXPECT_LE(p.BetAmount[r], 5000);
        bool runs = false;  // the horse runs in that race
        for (int gate = 1; gate <= 5; ++gate)
          runs = runs || w.game.book.RaceDay.Gates[r][gate].HorseIndex == p.BetHorse[r];
        EXPECT_TRUE(runs) << "race " << r << " horse " << p.BetHorse[r];
        if (TrimRight(p.Name) == "Jim Mack") ++bets;
      }
    }
  }
  std::printf("[ noise    ] 150 sessions, %zu bytes of noise, %d bets stored\n", bytes, bets);
  EXPECT_GT(bets, 0) << "the noise never reached the betting window";
}

}  // namespace
}  // namespace tv::test
