#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "data/game_files.h"
#include "fakes/fake_remote_port.h"
#include "features/betting_window.h"
#include "features/features.h"
#include "support/ansi_bytes.h"
#include "support/line_world.h"

namespace tv {
namespace {

using namespace test::ansi;

std::string Window() {
  std::string s = Clear(3) + G + At(3, 42) + "Betting Window";
  for (int r = 1; r <= 3; ++r) s += G + At(4 + r, 45) + "Race [" + W + std::to_string(r) + G + "]";
  return s + G + At(9, 40) + "[" + W + "Q" + G + "]uit to Main Menu";
}
std::string AlreadyBet(int race) {
  return W + At(11, 31) + "Your bet has been recorded for race " + std::to_string(race) + "!" + W +
         At(12, 40) + "Sorry, no refunds!" + Clear(11);
}
std::string GatePrompt() {
  return Clear(12) + G + At(12, 31) + "Enter [" + W + "Gate #" + G + "] of horse, or [" + W + "Q" +
         G + "]uit:";
}
std::string YesNo() { return " (" + W + "Y" + G + "/" + W + "n" + G + ")"; }
std::string HorseConfirm(const std::string& name) {
  return G + At(12, 30) + "Betting on " + Y + name + G + ". Correct?" + YesNo();
}
std::string Rules() {
  return Clear(12) + G + At(11, 29) + "Track rules: " + Y + "$2 min / $5000 max" + G + " on bets." +
         W + At(12, 29) + "Place your bet (zero aborts) :";
}
std::string Digits(const std::string& typed) {
  std::string s;
  for (size_t i = 0; i < typed.size(); ++i) s += W + At(12, 60 + static_cast<int>(i)) + typed[i];
  return s;
}
std::string StakeConfirm(const std::string& typed) {
  return Clear(12) + G + At(12, 29) + "You wish to bet $" + W + typed + G + ", correct?" + YesNo();
}
std::string PurseShort(const std::string& typed) {
  return Clear(12) + W + At(12, 29) + "You don't have $" + G + typed + W + " to bet with!";
}

// A caller's line that runs `hook` when its n-th byte is read: another
// node acting while this caller sits in the window.
class HookedPort : public FakeRemotePort {
 public:
  size_t hook_at = 0;
  std::function<void()> hook;
  char ReadChar() override {
    const char c = FakeRemotePort::ReadChar();
    if (++reads_ == hook_at && hook) hook();
    return c;
  }

 private:
  size_t reads_ = 0;
};

class BettingTest : public ::testing::Test {
 public:
  void SetUp() override {
    w.MakeRemote(1);
    auto p = std::make_unique<HookedPort>();
    port = p.get();
    w.port = port;
    w.game.line.SetPort(std::move(p));

    test::LineParts& g = w.game;
    g.book.HorseCount = 15;
    g.book.Horses.resize(16);
    for (int i = 1; i <= 15; ++i) g.book.Horses[i] = {"Horse " + std::to_string(i), 50, 0, 0, 0};
    g.book.Horses[9] = {"Copper Lantern", 51, 1, 4, 11};
    g.book.Horses[4] = {"Twenty-Four Letters Long", 50, 0, 0, 0};  // exactly 24
    g.book.Horses[12] = {"A Name Of Twenty-Six Chars", 50, 0, 0, 0};
    // Race 2 runs horses 7, 4, 9, 12, 1; horse indices differ from gates.
    const int race2[] = {0, 7, 4, 9, 12, 1};
    const int odds2[] = {0, 3, 12, 5, 30, 2};
    for (int r = 1; r <= 3; ++r)
      for (int gate = 1; gate <= 5; ++gate)
        g.book.RaceDay.Gates[r][gate] = {r == 2 ? race2[gate] : 5 * (r == 1 ? 2 : 0) + gate, gate,
                                         r == 2 ? odds2[gate] : 4};
    others.Name = NameField("Ann Lee");
    others.Purse = 777;
    me.Name = NameField("Jim Mack");
    me.Purse = 500;
    me.ActiveFlag = 1;
    me.LastBetAmount[1] = 20;
    me.LastBetHorse[1] = 3;
    Store(1, others);
    Store(2, me);
    g.players.Player = me;
    g.players.MyRecordNumber = 2;
    g.players.PlayerCount = 2;
    g.players.Removed = false;
    SaveRaceDaySetup(g.store, g.book);  // the race day on offer, on file
  }
  void Store(int n, const PlayerRecord& r) {
    std::string& f = w.files.files["tvplayer.dta"];
    f.resize(std::max<size_t>(f.size(), static_cast<size_t>(n) * 128));
    f.replace(static_cast<size_t>(n - 1) * 128, 128, EncodePlayer(r));
  }
  // The caller's record as the sysop's rename leaves it.
  PlayerRecord Renamed(const std::string& to) const {
    PlayerRecord r = me;
    KeepFormerName(r, r.Name);
    r.Name = NameField(to);
    return r;
  }
  // The caller's record as the sysop's delete leaves it.
  PlayerRecord Vacant() const {
    PlayerRecord r;
    r.Purse = 0;
    KeepFormerName(r, me.Name);
    return r;
  }
  PlayerRecord Stored(int n) {
    return DecodePlayer(std::string_view(w.files.files["tvplayer.dta"]).substr((n - 1) * 128, 128));
  }
  void SetPlayer(const PlayerRecord& r) {
    me = r;
    Store(2, me);
    w.game.players.Player = me;
  }
  std::string Run(const std::string& keys) {
    port->sent.clear();
    port->Type(keys);
    BettingWindow(w.game.line, w.game.store, w.game.book, w.game.players);
    EXPECT_TRUE(port->incoming.empty())
        << "keys left: " << std::string(port->incoming.begin(), port->incoming.end());
    return port->sent;
  }
  std::string Race2Table() {
    return Clear(3) + G + At(3, 43) + "Race 2 Window" + G + At(5, 29) +
           "Gate #  Horse                 Odds to Win" +  //
           W + At(6, 30) + " 1     " + C + "Horse 7" + std::string(18, ' ') + Y + " 3:1" + W +
           At(7, 30) + " 2     " + C + "Twenty-Four Letters Long" + Y + " 12:1" + W + At(8, 30) +
           " 3     " + C + "Copper Lantern" + std::string(11, ' ') + Y + " 5:1" + W + At(9, 30) +
           " 4     " + C + "A Name Of Twenty-Six Chars" + Y + " 30:1" + W + At(10, 30) + " 5     " +
           C + "Horse 1" + std::string(18, ' ') + Y + " 2:1";
  }
  // Up to the stake prompt of gate 3 in race 2.
  std::string ToStake() {
    return Window() + Race2Table() + GatePrompt() + Clear(12) + HorseConfirm("Copper Lantern") +
           Rules();
  }

  test::LineWorld w;
  HookedPort* port = nullptr;
  PlayerRecord me, others;
};

TEST_F(BettingTest, HundredOnGateThreeOfRaceTwo) {
  const std::string sent = Run("23y100\ryq");
  const std::string box = W + At(18, 41) + "       400" + W + At(20, 43) + "    0" + W +
                          At(21, 43) + "  100" + At(21, 56) + "Copper Lantern" + W + At(22, 43) +
                          "    0";
  EXPECT_EQ(sent, ToStake() + Digits("100") + StakeConfirm("100") + box + Window());

  const PlayerRecord stored = Stored(2);
  EXPECT_EQ(stored.Purse, 400);
  EXPECT_EQ(stored.BetAmount[2], 100);
  EXPECT_EQ(stored.BetHorse[2], 9);  // the horse, not the gate
  EXPECT_EQ(stored.BetAmount[1], 0);
  EXPECT_EQ(stored.LastBetAmount[1], 20);
  EXPECT_EQ(stored.ActiveFlag, 1);
  EXPECT_EQ(EncodePlayer(Stored(1)), EncodePlayer(others));
  EXPECT_EQ(EncodePlayer(w.game.players.Player), EncodePlayer(stored));
}

TEST_F(BettingTest, StakesWithinTheTrackRules) {
  struct Case {
    std::string typed;
    int stored;  // 0: brought back to the prompt silently
  };
  const Case cases[] = {{"1", 0},
                        {"5001", 0},
                        {"2", 2},
                        {"5000", 5000},
                        {"007", 7},
                        {"0000000000000000000000000000012", 12},
                        {std::string(30, '9'), 0},
                        {"99999999999999999999999999999999999999", 0}};
  for (const Case& c : cases) {
    me = PlayerRecord{};
    me.Name = NameField("Jim Mack");
    me.Purse = 6000;
    SetPlayer(me);
    const std::string shown = c.typed.substr(0, 20);  // the line shows what fits
    if (c.stored == 0) {
      // Refused, then an empty stake abandons the bet.
      EXPECT_EQ(Run("23y" + c.typed + "\r\rq"), ToStake() + Digits(shown) + Rules() + Window())
          << c.typed;
      EXPECT_EQ(Stored(2).Purse, 6000) << c.typed;
      EXPECT_EQ(Stored(2).BetAmount[2], 0) << c.typed;
    } else {
      const std::string sent = Run("23y" + c.typed + "\ryq");
      EXPECT_EQ(
          sent.substr(0, ToStake().size() + Digits(shown).size() + StakeConfirm(c.typed).size()),
          ToStake() + Digits(shown) + StakeConfirm(c.typed))
          << c.typed;
      EXPECT_EQ(Stored(2).BetAmount[2], c.stored) << c.typed;
      EXPECT_EQ(Stored(2).Purse, 6000 - c.stored) << c.typed;
    }
  }
}

TEST_F(BettingTest, RefusalsAndWayBack) {
  struct Case {
    const char* what;
    int purse;
    int bet_on_2;
    std::string keys;
    std::string expected;
  };
  using namespace std::string_literals;
  const std::string to_stake = ToStake();
  const Case cases[] = {
      {"second bet on a race", 500, 60, "2q", Window() + AlreadyBet(2)},
      {"no credit", 0, 0, "2",
       Window() + W + At(11, 29) + "How will you pay for that bet, your looks?" + W + At(12, 39) +
           "No betting on credit!"},
      {"stake above the purse", 150, 0, "23y200\ry0\rq",
       to_stake + Digits("200") + StakeConfirm("200") + PurseShort("200") + Rules() + Digits("0") +
           Window()},
      // The 6 and the first q were typed while the message stood: one
      // message, and the q among them is the answer.
      {"not a gate, then quit at the gate prompt", 500, 0, "2a6qq",
       Window() + Race2Table() + GatePrompt() + Clear(12) + W + At(12, 30) +
           "You must choose a number between 1 and 5." + Clear(12) + GatePrompt() + Window()},
      // Up, F1 and PgDn: no message, no pause, the prompt stays.
      {"cursor and function keys at the gate prompt", 500, 0, "2\0H\0;\0Q3nqq"s,
       Window() + Race2Table() + GatePrompt() + Clear(12) + HorseConfirm("Copper Lantern") +
           GatePrompt() + Window()},
      {"no to the horse, no to the stake", 500, 0, "23xn3\r5\rn\rq",
       Window() + Race2Table() + GatePrompt() + Clear(12) + HorseConfirm("Copper Lantern") +
           GatePrompt() + Clear(12) + HorseConfirm("Copper Lantern") + Rules() + Digits("5") +
           StakeConfirm("5") + Rules() + Window()},
      {"backspace", 500, 0, "23y\b12\b\b\b\rq",
       to_stake + Digits("12") + At(12, 62) + "\x1b[1D \x1b[1D" + At(12, 61) + "\x1b[1D \x1b[1D" +
           Window()},
      {"delete as backspace", 500, 0, "23y12\x7f\x7f\rq",
       to_stake + Digits("12") + At(12, 62) + "\x1b[1D \x1b[1D" + At(12, 61) + "\x1b[1D \x1b[1D" +
           Window()},
  };
  for (const Case& c : cases) {
    PlayerRecord r = me;
    r.Purse = c.purse;
    r.BetAmount[2] = static_cast<int16_t>(c.bet_on_2);
    r.BetHorse[2] = c.bet_on_2 ? 9 : 0;
    SetPlayer(r);
    const std::string file_before = w.files.files["tvplayer.dta"];
    const int64_t slept = w.clock.slept_ms();
    EXPECT_EQ(Run(c.keys), c.expected) << c.what;
    EXPECT_EQ(w.files.files["tvplayer.dta"], file_before) << c.what;
    EXPECT_EQ(w.clock.slept_ms() - slept, std::string(c.what).find("not a gate") == 0    ? 3000
                                          : c.bet_on_2 || c.purse == 0 || c.purse == 150 ? 3000
                                                                                         : 0)
        << c.what;
  }
}

TEST_F(BettingTest, WholePurseIsAccepted) {
  PlayerRecord r = me;
  r.Purse = 250;
  SetPlayer(r);
  Run("33y250\ryq");
  EXPECT_EQ(Stored(2).Purse, 0);
  EXPECT_EQ(Stored(2).BetAmount[3], 250);
  EXPECT_EQ(Stored(2).BetHorse[3], 3);
}

TEST_F(BettingTest, BetOnRaceOneShowsInThePlayerBox) {
  Run("11y50\ryq");
  port->sent.clear();
  PlayerBox(w.game.line, w.game.book, w.game.players);
  EXPECT_EQ(port->sent, W + At(18, 41) + "       450" + W + At(20, 43) + "   50" + At(20, 56) +
                            "Horse 11" + W + At(21, 43) + "    0" + W + At(22, 43) + "    0");
}

// While the caller sits in the window, another node changes the caller's
// record; the bet keeps what that node wrote.
TEST_F(BettingTest, AnotherNodeChangesTheRecordMeanwhile) {
  const size_t at_stake_confirm = 8;  // "23y100\ry": the node acts as the stake is confirmed
  struct Case {
    const char* what;
    std::function<void(BettingTest&)> other_node;
    int stored_at;  // record holding the caller afterwards
    int purse;
    int bet_on_2;
    size_t records;  // in the file afterwards
  };
  const Case cases[] = {
      {"race day paid the caller",
       [](BettingTest& t) {
         PlayerRecord r = t.me;
         r.Purse = 900;
         r.LastBetAmount = {0, 0, 0, 0, 0, 0};
         r.LastBetAmount[3] = 40;
         r.LastBetHorse[3] = 5;
         t.Store(2, r);
       },
       2, 800, 100, 2},
      {"month end moved the caller to record 1",
       [](BettingTest& t) {
         PlayerRecord r = t.me;
         r.Purse = 500;
         t.w.files.files["tvplayer.dta"] = EncodePlayer(r);
       },
       1, 400, 100, 1},
      // The sysop's rename: the caller goes on under the new name, with
      // no second record under the old one.
      {"the sysop renamed the caller in place",
       [](BettingTest& t) { t.Store(2, t.Renamed("James Mack")); }, 2, 400, 100, 2},
      {"renamed, and a new caller took the old name",
       [](BettingTest& t) {
         t.Store(2, t.Renamed("James Mack"));
         PlayerRecord newcomer;
         newcomer.Name = NameField("Jim Mack");
         newcomer.ActiveFlag = 1;
         t.Store(3, newcomer);
       },
       2, 400, 100, 3},
      {"renamed, then a month end moved the record",
       [](BettingTest& t) { t.w.files.files["tvplayer.dta"] = EncodePlayer(t.Renamed("Jim M")); },
       1, 400, 100, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    port->hook_at = at_stake_confirm;
    port->hook = [&] { c.other_node(*this); };
    Run("23y100\ryq");
    const PlayerRecord stored = Stored(c.stored_at);
    EXPECT_EQ(stored.Purse, c.purse) << c.what;
    EXPECT_EQ(stored.BetAmount[2], c.bet_on_2) << c.what;
    EXPECT_EQ(stored.BetHorse[2], 9) << c.what;
    EXPECT_EQ(w.game.players.MyRecordNumber, c.stored_at) << c.what;
    EXPECT_EQ(EncodePlayer(w.game.players.Player), EncodePlayer(stored)) << c.what;
    EXPECT_EQ(w.files.files["tvplayer.dta"].size(), c.records * PlayerRecordSize)
        << c.what << ": a record appended";
  }
  // The payout's last-bet fields survive the bet.
  SetUp();
  port->hook_at = at_stake_confirm;
  port->hook = [&] { cases[0].other_node(*this); };
  Run("23y100\ryq");
  EXPECT_EQ(Stored(2).LastBetAmount[3], 40);
  EXPECT_EQ(Stored(2).LastBetAmount[1], 0);
}

// The sysop deletes the caller's record while the caller is in the window:
// the bet is refused and the caller told, in place or after a month end
// moved the vacant record; no record is made under the old name, then or
// at the next visit to the window.
TEST_F(BettingTest, ACallerTheSysopDeletedMeanwhileBetsNoMore) {
  const std::string told = W + At(12, 25) + "The sysop has deleted your player: no more bets.";
  const std::function<void(BettingTest&)> deletes[] = {
      [](BettingTest& t) { t.Store(2, t.Vacant()); },
      [](BettingTest& t) { t.w.files.files["tvplayer.dta"] = EncodePlayer(t.Vacant()); },
  };
  for (const auto& del : deletes) {
    SetUp();
    std::string deleted;  // the file as the sysop's change left it
    port->hook_at = 8;    // at the stake's confirmation
    port->hook = [&] {
      del(*this);
      deleted = w.files.files["tvplayer.dta"];
    };
    std::string sent = Run("23y100\ry");
    EXPECT_EQ(w.files.files["tvplayer.dta"], deleted);
    EXPECT_NE(sent.find(StakeConfirm("100") + Clear(11) + told), std::string::npos);
    EXPECT_TRUE(w.game.players.Removed);
    // Back in the window: told again, no race offered.
    sent = Run("");
    EXPECT_EQ(sent, Clear(11) + told);
    EXPECT_EQ(w.files.files["tvplayer.dta"], deleted);
  }
}

TEST_F(BettingTest, AnotherNodeMakesTheBetImpossible) {
  const size_t at_stake_confirm = 8;
  // Another node's copy of this caller already bet on race 2.
  port->hook_at = at_stake_confirm;
  PlayerRecord elsewhere = me;
  elsewhere.Purse = 440;
  elsewhere.BetAmount[2] = 60;
  elsewhere.BetHorse[2] = 4;
  port->hook = [&] { Store(2, elsewhere); };
  std::string sent = Run("23y100\ryq");
  EXPECT_EQ(EncodePlayer(Stored(2)), EncodePlayer(elsewhere));
  EXPECT_NE(sent.find(StakeConfirm("100") + W + At(18, 41) + "       440"), std::string::npos);
  EXPECT_NE(sent.find(AlreadyBet(2) + Window()), std::string::npos);

  // The purse no longer covers the stake: back to the stake prompt.
  SetUp();
  port->hook_at = at_stake_confirm;
  elsewhere = me;
  elsewhere.Purse = 60;
  port->hook = [&] { Store(2, elsewhere); };
  sent = Run("23y100\ry\rq");
  EXPECT_EQ(EncodePlayer(Stored(2)), EncodePlayer(elsewhere));
  EXPECT_NE(sent.find(PurseShort("100") + Rules() + Window()), std::string::npos);
}

// Another node ran the race day between the offer and the confirmed stake:
// nothing is stored, the purse keeps the stake, the caller is told in one
// line and the window leaves for the menu, which shows the new race day.
TEST_F(BettingTest, ABetOnARaceDayRunMeanwhileIsRefusedAndTheStakeKept) {
  port->hook_at = 8;  // at the stake's confirmation
  port->hook = [&] {
    RaceBook other = w.game.book;
    other.RaceDay.NextRaceDay = 1223;
    SaveRaceDaySetup(w.game.store, other);
    SaveHorses(w.game.store, other);  // the horses' records it wrote
    std::string jockeys;
    for (int j = 1; j <= JockeyCount; ++j) jockeys += "\"Jockey " + std::to_string(j) + "\",1\r\n";
    w.files.files["tvjocks.dta"] = jockeys;
  };
  const std::string before = EncodePlayer(Stored(2));
  const std::string sent = Run("23y100\ry");
  EXPECT_EQ(EncodePlayer(Stored(2)), before);
  EXPECT_NE(sent.find(W + At(12, 25) + "The races were run meanwhile: no bet, your money stays."),
            std::string::npos);
  EXPECT_EQ(w.game.book.RaceDay.NextRaceDay, 1223);
  EXPECT_EQ(w.game.players.Player.Purse, 500);
}

}  // namespace
}  // namespace tv
