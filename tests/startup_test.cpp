#include "app/startup.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/run_mode.h"
#include "app/session.h"
#include "base/errors.h"
#include "data/game_files.h"
#include "data/race_dates.h"
#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/dropfiles.h"
#include "raceday/race_day_work.h"
#include "raceday/race_rules.h"
#include "support/dropfile_samples.h"
#include "support/startup_world.h"

namespace tv {
namespace {

using test::FakeWorld;
using test::StartWorld;
using namespace std::string_literals;

const std::string kUsage =
    "\r\n"
    "Syntax: TROTVANE LOCAL\r\n"
    "    or: TROTVANE SETUP\r\n"
    "    or: TROTVANE /path/to/dropfile.nam\r\n"
    "\r\n"
    "   where dropfile.nam = CALLINFO.BBS, DOOR.SYS, DOOR32.SYS, DORINFOx.DEF,\r\n"
    "                        DROPFILE.xxx, LASTUSxx.DAT, PCBOARD.SYS\r\n"
    "                        or RBSINFOx.DEF  (x, xx & xxx = node number)\r\n"
    "\r\n"
    "    or: TROTVANE SETUP --answers=FILE   (the setup's answers from FILE)\r\n"
    "    or: TROTVANE RACEDAY   (runs a race day that is due, without a caller)\r\n"
    "    or: TROTVANE CHECK     (checks every game file; --json)\r\n"
    "    or: TROTVANE REPAIR    (mends what CHECK finds; --backup DIR, --drop N)\r\n"
    "    or: TROTVANE PLAYERS   (list, find, show, rename, delete, purse; --json)\r\n"
    "    or: TROTVANE STATUS    (the next race day, the bets, the players; --json)\r\n"
    "\r\n"
    "   switches after the drop file:\r\n"
    "      --utf8          the caller's screens in UTF-8 instead of CP437\r\n"
    "      --cp437         raw CP437 on the local console, whatever the locale\r\n"
    "      --idle=MINUTES  end the visit after MINUTES without a key (10; 0: never)\r\n"
    "\r\n";

TEST(CommandTail, StopsAtTheFirstSwitchArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  };
  const Case cases[] = {
      {{}, ""},
      {{"LOCAL"}, "LOCAL"},
      {{"LOCAL", "X"}, "LOCAL X"},
      {{"--help"}, ""},
      {{"/bbs/node1/DOOR.SYS", "-n1", "more"}, "/bbs/node1/DOOR.SYS"},
      {{"/bbs/dropfiles/node1/DOOR.SYS", "/n1"}, "/bbs/dropfiles/node1/DOOR.SYS"},
      {{"My Drops/door.sys", "/x"}, "My Drops/door.sys"},
      {{"drops/door.sys", "node", "/n1", "x"}, "drops/door.sys node"},
      {{"-n1", "/bbs/door.sys"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandTail(c.args), c.tail);
}

TEST(RunModeTest, ParsedOnceFromTheTail) {
  struct Case {
    std::vector<std::string> args;
    RunKind kind;
    std::string tail;
  };
  const Case cases[] = {
      {{}, RunKind::kUsage, ""},
      {{"SETUP"}, RunKind::kSetup, "SETUP"},
      {{"setup", "--cp437"}, RunKind::kSetup, "setup"},
      {{"setup", "league"}, RunKind::kSetup, "setup league"},
      {{"SETUP", "LEAGUES"}, RunKind::kUsage, "SETUP LEAGUES"},
      {{" Local"}, RunKind::kLocal, "Local"},
      {{"LOCAL", "X"}, RunKind::kUsage, "LOCAL X"},
      {{"raceday"}, RunKind::kRaceDay, "raceday"},
      {{"SETUPX"}, RunKind::kUsage, "SETUPX"},
      {{"/BBS/SETUP/DOOR.SYS"}, RunKind::kDropFile, "/BBS/SETUP/DOOR.SYS"},
      {{"/bbs/Node1/door.sys", "/n1"}, RunKind::kDropFile, "/bbs/Node1/door.sys"},
      {{"/bbs/node.dat/info"}, RunKind::kUsage, "/bbs/node.dat/info"},
      {{"/bbs/raceday/dorinfo1.def"}, RunKind::kDropFile, "/bbs/raceday/dorinfo1.def"},
      {{"check", "--json"}, RunKind::kCheck, "check"},
      {{"CHECK", "x"}, RunKind::kUsage, "CHECK x"},
      {{"Repair", "--backup", "/backup/x"}, RunKind::kRepair, "Repair"},
      {{"STATUS"}, RunKind::kStatus, "STATUS"},
      {{"clock"}, RunKind::kClock, "clock"},
      {{"CLOCK", "confirm"}, RunKind::kClockConfirm, "CLOCK confirm"},
      {{"CLOCK", "now"}, RunKind::kUsage, "CLOCK now"},
      {{"players", "rename", "Ann Lee", "Ann Ray"},
       RunKind::kPlayers,
       "players rename Ann Lee Ann Ray"},
      {{"PLAYERSX", "list"}, RunKind::kUsage, "PLAYERSX list"},
      {{"/bbs/players/door.sys"}, RunKind::kDropFile, "/bbs/players/door.sys"},
  };
  for (const Case& c : cases) {
    const RunMode mode = ParseRunMode(c.args);
    EXPECT_EQ(mode.kind, c.kind) << c.tail;
    EXPECT_EQ(mode.tail, c.tail);
    EXPECT_EQ(mode.args, c.args);
  }
  // Every format of the reader table makes a drop-file run: none can be
  // forgotten by the command line.
  for (const DropFileReader& r : DropFileReaders()) {
    const std::string name = std::string("node7") + r.key;
    EXPECT_EQ(ParseRunMode({"/bbs/" + name}).kind, RunKind::kDropFile) << r.key;
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ParseRunMode({"/bbs/" + lower}).kind, RunKind::kDropFile) << r.key;
  }
}

// BBSDEV_DRP names the file: alone it is the call's drop file; beside a
// drop file's path it is read over that file; a command word keeps its
// meaning.
TEST(RunModeTest, BbsdevDrpMakesOrJoinsADropFileCall) {
  struct Case {
    std::vector<std::string> args;
    std::string variable;
    RunKind kind;
    std::string bbsdev;
  };
  const Case cases[] = {
      {{}, "/run/node3/BBSDEV.DRP", RunKind::kDropFile, "/run/node3/BBSDEV.DRP"},
      {{"--utf8"}, "/run/x.drp", RunKind::kDropFile, "/run/x.drp"},
      {{"/bbs/door.sys"}, "/run/x.drp", RunKind::kDropFile, "/run/x.drp"},
      {{"LOCAL"}, "/run/x.drp", RunKind::kLocal, ""},
      {{"RACEDAY"}, "/run/x.drp", RunKind::kRaceDay, ""},
      {{"/bbs/notes.txt"}, "/run/x.drp", RunKind::kUsage, ""},
      {{}, "", RunKind::kUsage, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const RunMode mode = ParseRunMode(c.args, c.variable);
    EXPECT_EQ(mode.kind, c.kind);
    EXPECT_EQ(mode.bbsdev_path, c.bbsdev);
  }
}

TEST(Switches, AfterTheTailSetTheCharacterSetsAndTheIdleLimit) {
  struct Case {
    std::vector<std::string> args;
    bool utf8, cp437;
    int idle;
    bool ascii = false, reader = false;
    bool no_probe = false, quiet = false;
  };
  const Case cases[] = {
      {{"/bbs/door.sys"}, false, false, 10},
      {{"/bbs/door.sys", "--utf8", "--idle=3"}, true, false, 3},
      {{"LOCAL", "--cp437", "--idle=0"}, false, true, 0},
      {{"/bbs/door.sys", "-n1", "--idle=x", "--utf8"}, true, false, 10},  // others ignored
      {{"--utf8"}, true, false, 10},
      {{"LOCAL", "--UTF8", "--idle="}, false, false, 10},  // as typed, exactly
      {{"/bbs/door.sys", "--ascii"}, false, false, 10, true, false},
      {{"/bbs/door.sys", "--reader", "--idle=5"}, false, false, 5, false, true},
      {{"--ascii", "LOCAL"}, false, false, 10, true, false},
      {{"LOCAL", "--ASCII", "--Reader"}, false, false, 10, false, false},
      {{"/bbs/door.sys", "--noprobe"}, false, false, 10, false, false, true, false},
      {{"/bbs/door.sys", "--quiet", "--noprobe"}, false, false, 10, false, false, true, true},
      {{"/bbs/door.sys", "--QUIET", "--no-probe"}, false, false, 10},
  };
  for (const Case& c : cases) {
    CallInfo call;
    ReadSwitches(c.args, call);
    EXPECT_EQ(call.Utf8, c.utf8) << c.args.size();
    // --utf8 settles the encoding: the terminal is not asked about it.
    EXPECT_EQ(call.EncodingKnown, c.utf8) << c.args.size();
    EXPECT_EQ(call.RawCp437Console, c.cp437) << c.args.size();
    EXPECT_EQ(call.IdleMinutes, c.idle) << c.args.size();
    EXPECT_EQ(call.Ascii, c.ascii) << c.args.size();
    EXPECT_EQ(call.Reader, c.reader) << c.args.size();
    EXPECT_EQ(call.NoProbe, c.no_probe) << c.args.size();
    EXPECT_EQ(call.Quiet, c.quiet) << c.args.size();
  }
}

TEST(Usage, ATailThatNamesNothingPrintsTheUsageAndTouchesNoFile) {
  const std::vector<std::vector<std::string>> tails = {
      {}, {"LOCAL", "X"}, {"--help"}, {"SETUPX"}, {"/bbs/node.dat/info"}};
  for (const auto& args : tails) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    FakeWorld w;
    w.game.mode = ParseRunMode(args);
    RunVisitToEnd(w.game);
    EXPECT_EQ(w.console.output, kUsage);
    EXPECT_EQ(w.console.clears, 1);
    EXPECT_TRUE(w.files.files.empty());
    EXPECT_EQ(w.faults.operations, 0);
  }
}

TEST(LocalVisit, ANewCallerPastThePlayerLimitIsToldSoAndEveryoneElsePlays) {
  PlayerRecord ann;
  ann.Name = NameField("Ann Lee");
  const std::string file = EncodePlayer(ann);
  for (const std::string caller : {"jim smith", "ann lee"}) {
    SCOPED_TRACE(caller);
    StartWorld w;
    w.files.files["tvplayer.dta"] = file;
    w.game.players.PlayerLimit = 1;
    w.LocalGame(caller, {" ", "Q", "Y"});
    RunVisitToEnd(w.game);
    const bool turned_away = caller == "jim smith";
    const std::string& shown = w.console.output;
    EXPECT_EQ(shown.find("Sorry, the game is full: it takes no new players.") != std::string::npos,
              turned_away);
    EXPECT_NE(shown.find("Thanks for playing"), std::string::npos);
    EXPECT_EQ(w.files.files["tvplayer.dta"].size(), 128u);  // nobody appended
    EXPECT_EQ(w.files.files["tvplayer.dta"][71], turned_away ? 0 : 1);
    const std::string log = w.files.files.count("tverror.log") ? w.files.files["tverror.log"] : "";
    EXPECT_EQ(log.find("Player file full: tvplayer.dta holds 1 players") != std::string::npos,
              turned_away)
        << log;
    EXPECT_EQ(log.find("error #"), std::string::npos) << log;
  }
}

TEST(LocalVisit, SignsThePlayerInAndShowsTheLogo) {
  for (const std::string word : {"LOCAL", "local"}) {
    SCOPED_TRACE(word);
    StartWorld w;
    w.LocalGame("jim smith", {"Q", "Y"});
    w.game.mode = ParseRunMode({word});
    RunVisitToEnd(w.game);

    const std::string& rec = w.files.files["tvplayer.dta"];
    ASSERT_EQ(rec.size(), 128u);
    EXPECT_EQ(rec.substr(0, 2), "\xf0\xfd");
    EXPECT_EQ(rec.substr(2, 25), "Jim Smith                ");
    EXPECT_EQ(rec.substr(27, 4), "\xf4\x01\x00\x00"s);  // 500 dollars
    EXPECT_EQ(rec[71], 1);                              // active
    EXPECT_EQ(w.game.players.MyRecordNumber, 1);
    EnsureStandings(w.game.store, w.game.players);  // as the score sheet makes them
    EXPECT_EQ(w.game.players.Standings.size(), 1u);

    const std::string logo =
        "LOGO\r\n"
        "\x1b[0;32;40m\x1b[15;53H- ver 1.50"
        "\x1b[1;33;40m\x1b[22;6H_\x1b[23;5H( )"
        "\x1b[1;33;40m\x1b[19;14H_\x1b[20;13H( )"
        "\x1b[1;33;40m\x1b[16;14H_\x1b[17;13H( )"
        "\x1b[1;33;40m\x1b[14;7H_\x1b[15;6H( )"
        "\x1b[1;33;40m\x1b[10;6H_\x1b[11;5H( )"
        "\x1b[1;33;40m\x1b[7;14H_\x1b[8;13H( )"
        "\x1b[1;33;40m\x1b[4;14H_\x1b[5;13H( )"
        "\x1b[1;33;40m\x1b[1;7H_\x1b[2;6H( )"
        "\x1b[18;22H\x1b[K\x1b[19;22H\x1b[K\x1b[20;22H\x1b[K"
        "\x1b[1;37;40m\x1b[22;41HPress a key..."
        "\x1b[22;41H\x1b[K";
    EXPECT_EQ(w.console.output.substr(0, 11 + logo.size()), "jim smith\r\n" + logo);
    EXPECT_NE(w.console.output.find("You want to quit? (y/N) "), std::string::npos);
    EXPECT_NE(
        w.console.local_only.find("Jim Smith \xb3 LOCAL  \xb3 Trotvane 1.50 \xb3 30 Min Left"),
        std::string::npos);
    EXPECT_EQ(w.clock.slept_ms(), 4000);  // the logo's pause; a local visit ends at once
    EXPECT_FALSE(w.files.files.count("tverror.log"));
    EXPECT_EQ(w.game.trap.marks.StepNumber, 150);
  }
}

// A backup holds the lock shared (flock -s) from before the caller comes:
// the sign-in's write waits one lock wait, the caller is told and plays on;
// at the quit the write waits again, and the hold then ends (`ends`) or
// outlasts the visit's every retry.
TEST(LocalVisit, ABackupHoldingTheLockSharedLetsTheCallerPlayAndTheSignInIsWrittenAtTheQuit) {
  const std::string busy = "The game is busy on another node: one moment, please...";
  const std::string reason =
      "Network problems: I cannot get/record needed info. Please play again later.";
  struct Case {
    bool known;  // Jim Smith is in the file, broke: he is staked
    bool ends;   // the hold ends during the quit's wait
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::to_string(c.known) + std::to_string(c.ends));
    StartWorld w;
    PlayerRecord ann;
    ann.Name = NameField("Ann Lee");
    ann.Purse = 900;
    PlayerRecord jim;
    jim.Name = NameField("Jim Smith");
    jim.Purse = 20;
    const std::string before = EncodePlayer(ann) + (c.known ? EncodePlayer(jim) : "");
    w.files.files["tvplayer.dta"] = before;
    w.files.lock_shared_elsewhere = true;
    // Start-up's first read waits too (the backup's flock had just taken
    // the lock): only the local screen can be told then.
    w.files.lock_busy_attempts = 1;
    std::string at_logo_pause;
    w.clock.on_sleep = [&](int64_t slept) {
      if (slept == 2000 + 4000) at_logo_pause = w.files.files["tvplayer.dta"];
      if (slept > 2000 + 4000 && c.ends) w.files.lock_shared_elsewhere = false;
    };
    w.LocalGame("jim smith", {"Q", "Y"});
    RunVisitToEnd(w.game);
    const std::string& shown = w.console.output;
    // Told from the sign-in on, after the login and before the logo; then
    // at the menu.
    ASSERT_NE(shown.find(busy, shown.find("jim smith")), std::string::npos);
    EXPECT_LT(shown.find(busy, shown.find("jim smith")), shown.find("LOGO"));
    EXPECT_NE(shown.find("You want to quit? (y/N) "), std::string::npos);
    EXPECT_EQ(at_logo_pause, before);  // the write waited, the visit did not
    EXPECT_NE(shown.find(busy, shown.find("You want to quit?")), std::string::npos);
    const std::string& file = w.files.files["tvplayer.dta"];
    const std::string log = w.files.files.count("tverror.log") ? w.files.files["tverror.log"] : "";
    if (c.ends) {
      ASSERT_EQ(file.size(), 256u);
      EXPECT_EQ(file.substr(0, 128), EncodePlayer(ann));
      EXPECT_EQ(file.substr(130, 25), "Jim Smith                ");
      EXPECT_EQ(file.substr(155, 4), "\xf4\x01\x00\x00"s);  // staked, or new: 500
      EXPECT_EQ(file[128 + 71], 1);
      EXPECT_NE(shown.find("Thanks for playing"), std::string::npos);
      EXPECT_EQ(log, "");
      EXPECT_EQ(w.clock.slept_ms(), 2000 + 4000 + 1000);
    } else {
      // Turned away at the end: the reason, no farewell, the log naming him.
      EXPECT_EQ(file, before);
      EXPECT_NE(shown.find(reason, shown.find("You want to quit?")), std::string::npos);
      EXPECT_EQ(shown.find("Thanks for playing"), std::string::npos);
      EXPECT_NE(log.find("Permission denied error # 70"), std::string::npos) << log;
      EXPECT_NE(log.find("\r\nLast filename accessed = tvplayer.dta\r\n"), std::string::npos);
      EXPECT_NE(log.find("\r\nCurrent player: Jim Smith"), std::string::npos);
    }
  }
}

TEST(LocalVisit, FourteenHorsesEndTheVisitAfterTheLogo) {
  StartWorld w;
  w.KeepHorses(14);
  w.LocalGame("jim mack", {"Q", "Y"});
  RunVisitToEnd(w.game);
  const std::string& out = w.console.output;
  const size_t version = out.find("- ver 1.50");
  const size_t message = out.find(
      "\x1b[2J\x1b[H\x1b[1;37;40mAn error has occured! Please inform your sysop: Ada Sysop!");
  ASSERT_NE(version, std::string::npos);
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(version, message);
  EXPECT_EQ(out.find("Press a key..."), std::string::npos);
  const std::string log = w.files.files["tverror.log"];
  EXPECT_EQ(log.substr(0, log.find("\r\n")),
            "Not enough horses to fill races error # 153 occured at program counter 70");
}

TEST(LocalVisit, ARaceDayDueIsRunAndABrokePlayerIsStakedAfterIt) {
  StartWorld w(1222);  // due today
  // 10 dollars and a 100-dollar bet on a horse that is not in race 1: the
  // sign-in leaves the purse alone, the race day takes the bet.
  PlayerRecord p;
  p.Name = NameField("Jim Smith");
  p.Purse = 10;
  p.BetAmount[1] = 100;
  p.BetHorse[1] = 15;
  WriteAllPlayers(w.game.store, {p});
  w.LocalGame("jim smith", {"Q", "Y"});
  RunVisitToEnd(w.game);
  EXPECT_FALSE(w.files.files.count("tverror.log")) << w.files.files["tverror.log"];
  EXPECT_EQ(w.game.players.Player.Purse, 500);
  ASSERT_EQ(w.files.files["tvplayer.dta"].size(), 128u);
  EXPECT_EQ(DecodePlayer(w.files.files["tvplayer.dta"]).Purse, 500);
  EXPECT_NE(w.game.book.RaceDay.NextRaceDay, 1222);
}

// A horse file cut shorter than the race day's gates: the race day is drawn
// afresh from the horses that are left, every stake on the old one goes
// back to its purse, the log says so, and the caller plays on.
TEST(LocalVisit, GatesNamingHorsesTheFileLostAreDrawnAfreshWithStakesRefunded) {
  StartWorld w;
  w.game.book.RaceDay.Gates[3][5].HorseIndex = 33;
  SaveRaceDaySetup(w.game.store, w.game.book);
  w.KeepHorses(20);
  PlayerRecord other;
  other.Name = NameField("Ann Lee");
  other.Purse = 300;
  other.BetAmount[3] = 120;
  other.BetHorse[3] = 33;
  PlayerRecord rich = other;  // a refund past the purse limit stops at it
  rich.Name = NameField("Bo Rich");
  rich.Purse = 2147483600;
  WriteAllPlayers(w.game.store, {other, rich});
  w.LocalGame("jim smith", {"Q", "Y"});
  RunVisitToEnd(w.game);
  EXPECT_NE(w.files.files["tverror.log"].find(
                "Race day drawn afresh: tvsetup.dta names horse 33, tvhorses.dta holds 20; every "
                "stake on it refunded\r\n"),
            std::string::npos)
      << w.files.files["tverror.log"];
  EXPECT_NE(w.console.output.find("Main Menu"), std::string::npos);
  const PlayerRecord ann = DecodePlayer(w.files.files["tvplayer.dta"].substr(0, 128));
  EXPECT_EQ(ann.Purse, 420);
  EXPECT_EQ(ann.BetAmount[3], 0);
  EXPECT_EQ(DecodePlayer(w.files.files["tvplayer.dta"].substr(128, 128)).Purse, 2147483647);
  LoadRaceDaySetup(w.game.store, w.game.book);
  EXPECT_EQ(w.game.book.RaceDay.NextRaceDay, 1223);  // today + 1
  for (int r = 1; r <= 3; ++r)
    for (int g = 1; g <= 5; ++g) EXPECT_LE(w.game.book.RaceDay.Gates[r][g].HorseIndex, 20);
}

TEST(TerminalQuestion, OnlyAVAndQAnswerIt) {
  struct Case {
    std::vector<std::string> keys;
    int mode;  // 0: the caller quit
    bool asked_to_quit;
  };
  const Case cases[] = {
      {{"x", "1", "\r", "a"}, 1, false}, {{"v"}, 2, false},           {{"Z", "V"}, 2, false},
      {{"q", "x", "n", "A"}, 1, true},   {{"Q", "\r", "v"}, 2, true}, {{"Q", "y"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys[0] + std::to_string(c.keys.size()));
    FakeWorld w;
    w.MakeRemote(0);
    for (const std::string& k : c.keys) w.console.keys.push_back(k);
    if (c.mode == 0) {
      EXPECT_THROW(AskTerminalMode(w.game), EndVisit);
    } else {
      AskTerminalMode(w.game);
      EXPECT_EQ(w.game.line.TerminalMode(), TerminalKindFromNumber(c.mode));
    }
    const std::string question =
        "\r\n\r\n\r\nThis game requires that your communications program\r\n"
        "be set to either ANSI or AVATAR terminal mode.\r\n"
        "Choose an option based on your computer's settings:\r\n\r\n"
        "<A>nsi\r\na<V>atar\r\n<Q>uit\r\n";
    EXPECT_EQ(w.port->sent.substr(0, question.size()), question);
    EXPECT_EQ(w.port->sent.find("You want to quit? (y/N) ") != std::string::npos, c.asked_to_quit);
    EXPECT_EQ(w.game.trap.marks.StepNumber >= 50, true);
  }
}

TEST(TerminalQuestion, NotAskedWhenTheDropFileGaveTheMode) {
  FakeWorld w;
  w.MakeRemote(2);
  AskTerminalMode(w.game);
  EXPECT_EQ(w.port->sent, "");
  EXPECT_EQ(w.game.line.TerminalMode(), TerminalKind::kAvatar);
}

TEST(HorseRanking, BestRatioFirstUnracedLastTiesInIndexOrder) {
  struct Horse {
    int16_t wins, races;
  };
  // Ratios: 0.5, none, 0.75, 0.5, 0, none, 2 (a damaged record).
  const std::vector<Horse> horses = {{1, 2}, {0, 0}, {3, 4}, {2, 4}, {0, 5}, {4, 0}, {2, 1}};
  FakeWorld w;
  w.game.book.HorseCount = static_cast<int>(horses.size());
  w.game.book.Horses.resize(horses.size() + 1);
  for (size_t i = 0; i < horses.size(); ++i) {
    w.game.book.Horses[i + 1].Wins = horses[i].wins;
    w.game.book.Horses[i + 1].Races = horses[i].races;
  }
  RankHorses(w.game.book);
  EXPECT_EQ(w.game.book.RankTag, (std::vector<int>{0, 7, 3, 1, 4, 5, 2, 6}));
  EXPECT_EQ(w.game.book.WinRatio, (std::vector<float>{0, 2, 0.75f, 0.5f, 0.5f, 0, 0, 0}));
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// `trotvane RACEDAY` says what this run did: a race day another node ran
// while this one waited for the lock was not due for it, and is paid once.
TEST(RaceDayEvent, SaysARaceDayRunOnlyWhenThisRunRanIt) {
  StartWorld elsewhere(1222);
  elsewhere.game.mode = ParseRunMode({"RACEDAY"});
  RunVisitToEnd(elsewhere.game);
  EXPECT_EQ(elsewhere.console.output, "Race day run. Next race day: Dec. 23\r\n");

  StartWorld w(1222);
  w.game.mode = ParseRunMode({"RACEDAY"});
  bool run_elsewhere = false;
  // The other node's run lands just before this one holds the lock for it.
  w.faults.fault = [&](const std::string& op, const std::string& path) {
    if (run_elsewhere || op != "read" || path != "tvsetup.dta") return;
    if (w.game.store.lock.depth() == 0 || w.game.store.lock.mode() != LockMode::kExclusive) return;
    run_elsewhere = true;
    w.files.files = elsewhere.files.files;
    w.files.inodes = elsewhere.files.inodes;
  };
  RunVisitToEnd(w.game);
  EXPECT_TRUE(run_elsewhere);
  EXPECT_EQ(w.console.output, "No race day due. Next race day: Dec. 23\r\n");
  EXPECT_EQ(w.files.files, elsewhere.files.files);
}

// A failed RACEDAY is logged at the phase that failed, not at the last
// message some other part printed.
TEST(RaceDayEvent, AFailureIsLoggedAtItsPhase) {
  StartWorld w(1222);
  w.game.mode = ParseRunMode({"RACEDAY"});
  w.faults.fault = [](const std::string& op, const std::string& path) {
    if (op == "writewhole" && path == "tvsetup.dta") Raise(err::kDiskFull);
  };
  RunVisitToEnd(w.game);
  const std::string& log = w.files.files["tverror.log"];
  EXPECT_EQ(log.substr(0, log.find("\r\n")), "Disk full error # 61 occured at program counter 100");
}

// ---- A node's clock against the game's own dates.

// A game that ran a race day on 12-21-2026 and closed a month on 12-01,
// with the race day on offer due on 12-22: Ann Lee's bet of 50 on it, and
// Bo Broke, whom a sign-in would stake again. Kept from before tvdates.dta
// (`listing_only`), the game has only its listing's title to go by.
std::unique_ptr<StartWorld> DatedGame(bool listing_only = false) {
  auto w = std::make_unique<StartWorld>(1222);
  if (listing_only) {
    w->files.files["tvfinal.txt"] =
        ListingHead("12-01-2026") + "                    Ann Lee................... $500\r\n";
  } else {
    SaveRaceDates(w->game.store, {"12-21-2026", "12-01-2026", "", ""});
  }
  PlayerRecord ann;
  ann.Name = NameField("Ann Lee");
  ann.Purse = 450;
  ann.BetAmount[1] = 50;
  ann.BetHorse[1] = 3;
  ann.ActiveFlag = 1;
  PlayerRecord bo;
  bo.Name = NameField("Bo Broke");
  bo.Purse = 10;
  WriteAllPlayers(w->game.store, {ann, bo});
  return w;
}

// The next run of the program on the files `from` left, on its own date.
std::unique_ptr<StartWorld> NextRun(const StartWorld& from, int y, int m, int d) {
  auto w = std::make_unique<StartWorld>();
  w->files.files = from.files.files;
  w->files.inodes = from.files.inodes;
  w->clock.Set(y, m, d, 12, 0, 30);
  return w;
}

std::map<std::string, std::string> WithoutLog(std::map<std::string, std::string> files) {
  files.erase("tverror.log");
  return files;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A node whose clock is reset to 1970, or six months ahead, while the
// race day on offer is due by the nearest-year rule on either: its callers
// look and are told (the notice on the main screen, again at B), and
// nothing is written: no sign-in (no stake, no new record), no bet, no
// race day, no month end. The log hears why once, however many callers
// come. The first node with a sane clock then runs the race day as ever.
// A game from before tvdates.dta goes by its last listing's title.
TEST(ClockCheck, ACallerOnANodeWhoseClockTheDatesRefuseOnlyLooks) {
  struct Case {
    const char* what;
    bool listing_only;
    int y, m, d;
    const char* note;
  };
  const Case cases[] = {
      {"reset to 1970", false, 1970, 1, 1,
       "Clock refused: this node's date, 01-01-1970, is before what the game has done already "
       "(the earliest date it takes is 12-20-2026)"},
      {"six months ahead", false, 2027, 6, 26,
       "Clock refused: this node's date, 06-26-2027, is more than 31 days after the race day on "
       "offer (12-22-2026; the latest date the game takes is 01-22-2027)"},
      {"reset to 1970, a game from before tvdates.dta", true, 1970, 1, 1,
       "Clock refused: this node's date, 01-01-1970, is before what the game has done already "
       "(the earliest date it takes is 11-30-2026)"},
      {"six months ahead, a game from before tvdates.dta", true, 2027, 6, 26,
       "Clock refused: this node's date, 06-26-2027, is more than 31 days after the race day on "
       "offer (12-22-2026; the latest date the game takes is 01-22-2027)"},
  };
  const std::string notice = "Read-only: this node's clock is wrong, so no bets.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<StartWorld> w = DatedGame(c.listing_only);
    const std::map<std::string, std::string> before = w->files.files;
    for (const char* caller : {"ann lee", "bo broke", "cy new"}) {
      w = NextRun(*w, c.y, c.m, c.d);
      w->game.menu = &kGameMenuRoutines;
      // A bet of 10 on gate 1 of race 1, if the window opened.
      w->LocalGame(caller, {"B", "1", "1", "Y", "1", "0", "\r", "Y", "Q", "Y"});
      RunVisitToEnd(w->game);
      EXPECT_EQ(Occurrences(w->console.output, notice), 2u) << caller;
      EXPECT_EQ(w->console.output.find("Please wait while the race results"), std::string::npos);
      EXPECT_EQ(WithoutLog(w->files.files), before) << caller;
    }
    const std::string& log = w->files.files["tverror.log"];
    EXPECT_EQ(Occurrences(log, c.note), 1u) << log;

    w = NextRun(*w, 2026, 12, 22);
    w->LocalGame("ann lee", {"Q", "Y"});
    RunVisitToEnd(w->game);
    EXPECT_EQ(Occurrences(w->console.output, notice), 0u);
    EXPECT_EQ(LoadRaceDates(w->game.store).LastRaceDay, "12-22-2026");
    EXPECT_EQ(ReadAllPlayers(w->game.store)[0].LastBetAmount[1], 50);
  }
}

// RACEDAY on a node the dates refuse runs nothing and exits 8 with the
// reason; a board down for months (the race day on offer so long ago that
// the nearest-year rule no longer finds it due) goes on once the sysop
// confirms the date with CLOCK CONFIRM: the overdue race day is paid and
// closes the month and the year, its listing titled by the month it
// closes, and the confirmation is spent. A game from before tvdates.dta
// goes by its last listing's title, and keeps it with the confirmation.
TEST(ClockCheck, RaceDayRefusesAClockUntilTheSysopConfirmsALongGap) {
  struct Case {
    const char* what;
    bool listing_only;
    const char* clock_lines;  // CLOCK's, up to the reason
  };
  const Case cases[] = {
      {"the game's dates", false,
       "This node's date: 08-10-2027\r\nLast race day: 12-21-2026\r\nLast month end: "
       "12-01-2026\r\nContest begun: not recorded yet\r\nRace day on offer: 12-22-2026\r\nDates "
       "the game takes: 12-20-2026 to 01-22-2027\r\nClock refused: "},
      {"a game from before tvdates.dta: its listing's title", true,
       "This node's date: 08-10-2027\r\nLast race day: not recorded yet\r\nLast month end: "
       "12-01-2026\r\nContest begun: not recorded yet\r\nRace day on offer: 12-22-2026\r\nDates "
       "the game takes: 11-30-2026 to 01-22-2027\r\nClock refused: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<StartWorld> w = DatedGame(c.listing_only);
    const std::map<std::string, std::string> before = w->files.files;
    auto run = [&](std::vector<std::string> args) {
      w = NextRun(*w, 2027, 8, 10);
      w->game.mode = ParseRunMode(std::move(args));
      RunVisitToEnd(w->game);
      return w->game.ExitStatus;
    };
    EXPECT_EQ(run({"RACEDAY"}), 8);
    EXPECT_EQ(w->console.output,
              "Clock refused: this node's date, 08-10-2027, is more than 31 days after the race "
              "day on offer (12-22-2026; the latest date the game takes is 01-22-2027); no race "
              "day, month end or bet runs on it (the game is read-only there). Set the node's "
              "clock right, or, if the board was down that long, run trotvane CLOCK CONFIRM. No "
              "race day run.\r\n");
    EXPECT_EQ(WithoutLog(w->files.files), before);
    EXPECT_NE(w->files.files["tverror.log"].find("Clock refused: this node's date, 08-10-2027"),
              std::string::npos);

    EXPECT_EQ(run({"CLOCK"}), 8);
    EXPECT_NE(w->console.output.find(c.clock_lines), std::string::npos) << w->console.output;
    EXPECT_EQ(WithoutLog(w->files.files), before) << "CLOCK only looks";

    EXPECT_EQ(run({"CLOCK", "CONFIRM"}), 0);
    EXPECT_EQ(w->console.output,
              "Confirmed: the game takes 08-10-2027 as today's date; the race day on offer "
              "(12-22-2026) is run by the next caller or RACEDAY.\r\n");
    EXPECT_EQ(run({"CLOCK", "CONFIRM"}), 0);
    EXPECT_EQ(w->console.output,
              "Nothing to confirm: this node's clock agrees with the game's dates.\r\n");

    EXPECT_EQ(run({"RACEDAY"}), 0);
    EXPECT_EQ(w->console.output, "Race day run. Next race day: Aug. 11\r\n");
    const RaceDates d = LoadRaceDates(w->game.store);
    EXPECT_EQ(d.LastRaceDay, "08-10-2027");
    EXPECT_EQ(d.LastMonthEnd, "08-10-2027");
    EXPECT_TRUE(d.Confirmed.empty());
    EXPECT_NE(w->files.files["tvfinal.txt"].find("Month Ending 12-22-2026\r\n"), std::string::npos)
        << "titled by the month it closes";
    const std::vector<PlayerRecord> players = ReadAllPlayers(w->game.store);
    ASSERT_EQ(players.size(), 1u) << "the month closed: the bettor stays";
    EXPECT_EQ(players[0].LastBetAmount[1], 50);
    EXPECT_EQ(players[0].Purse, 500);
  }
}

// The farewell after the line's time-up message, and its three seconds.
TEST(ReturnToBoard, ACallerWithNoMinutesLeftGetsTheFarewell) {
  const std::string kFarewell =
      "\x1b[2J\x1b[H\x1b[1;32;40m\x1b[5;1HThanks for playing \x1b[1;33;40mTrotvane, "
      "\x1b[1;37;40mJim"
      "\x1b[1;32;40m!"
      "\x1b[6;1H"
      "\x1b[1;32;40mThis game was brought to you by \x1b[1;33;40mAda Sysop\x1b[1;32;40m and "
      "\x1b[1;33;40mTest BBS\x1b[1;32;40m!"
      "\x1b[7;1HReturning you back to the board, please wait...\x1b[0;37;40m\r\n";
  FakeWorld w;
  w.game.store.Config.BBSName = "Test BBS";
  w.game.store.Config.SysopFirstName = "Ada";
  w.game.store.Config.SysopLastName = "Sysop";
  w.MakeRemote();
  w.game.call.MinutesLeft = 0;
  Attach(w.game.line, w.game.call);
  w.port->Type("x");  // a key already waiting does not save the caller
  EXPECT_THROW(GetKey(w.game.line, true), EndWithFarewell);
  EXPECT_THROW(ReturnToBoard(w.game), EndVisit);
  EXPECT_EQ(w.port->sent,
            "\x1b[12;20H\x1b[K"
            "\x1b[1;33;40m\x1b[5m\x1b[12;37HSorry, your time is up!\x1b[0;30;40m" +
                kFarewell);
  EXPECT_EQ(w.clock.slept_ms(), 3000);
}

TEST(DoorSysTest, StartUpLogsAMissingOrShortFileByName) {
  const std::string path = "/bbs/Node1/DOOR.SYS";
  struct Case {
    bool present;
    int number;
  };
  for (const Case& c : std::vector<Case>{{false, err::kFileNotFound}, {true, err::kInputPastEnd}}) {
    SCOPED_TRACE(c.number);
    test::StartWorld w;
    w.files.dirs.insert("/bbs/Node1");
    if (c.present) w.files.files[path] = test::EditedFixture("DOOR.SYS", {}, "\n", 19);
    w.game.mode = ParseRunMode({path, "-n1"});
    RunVisitToEnd(w.game);
    const std::string& log = w.files.files["tverror.log"];
    EXPECT_TRUE(log.starts_with(ErrorText(c.number) + " error # " + std::to_string(c.number) +
                                " occured at program counter 20\r\n"))
        << log;
    EXPECT_NE(log.find("\r\nLast filename accessed = " + path + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(w.files.files.count("tvplayer.dta"), 0u);  // the visit ended before signing in
  }
}

TEST(ClosingSteps, ARemoteCallerGetsTwoSecondsBeforeTheEnd) {
  for (bool local : {false, true}) {
    FakeWorld w;
    w.game.store.Config.BBSName = "Test BBS";
    w.game.store.Config.SysopFirstName = "Ada";
    w.game.store.Config.SysopLastName = "Sysop";
    if (local)
      w.MakeLocal();
    else
      w.MakeRemote();
    ClosingSteps(w.game);
    EXPECT_EQ(w.clock.slept_ms(), local ? 0 : 2000);
    EXPECT_EQ(w.game.trap.marks.StepNumber, 150);
  }
}

}  // namespace
}  // namespace tv
