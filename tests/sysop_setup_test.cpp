/*
 * Plays the sysop's answers into SysopSetup on a race-day world and then reads what it left
 * behind: the configuration, race, player, bulletin and web files, and the text on the local
 * screen. The Setup fixture prepares a game already in play; its Run queues the answer lines and
 * the key for the warning, calls the setup and absorbs the expected ways it can end. Each test
 * then compares file contents, settings or prompt counts. Nine questions come in a fixed order:
 * board name, two sysop names, three bulletin paths, port directory, days between races and web
 * directory.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/race_dates.h"
#include "data/web_files.h"
#include "fakes/fake_console.h"
#include "raceday/raceday.h"
#include "raceday_world.h"

namespace tv {
namespace {

using test::RaceDayWorld;

std::string Fixture(const std::string& name) {
  // Binary mode keeps the CR LF pairs, so the bytes can be compared with what the setup wrote. A
  // file that cannot be opened gives an empty string, which then shows up as a mismatch against
  // written text.
  std::ifstream in(std::string(TROTVANE_SOURCE_DIR) + "/tests/fixtures/bulletins/" + name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Setup : ::testing::Test {
  RaceDayWorld w;
  // A reference into the store, declared after w because it binds to a member of it; setting a
  // field here changes the configuration SysopSetup works on.
  GameConfig& c = w.game.store.Config;
  void SetUp() override {
    c.PortConfigDir = "ports/";
    c.Reserved = "kept as read";
    w.RunAWhile();
  }
  // The answers, then the key at the warning. The run ends in the port
  // dialog, which finds no more answers.
  void Run(std::vector<std::string> answers, const std::string& key) {
    w.console.lines = std::deque<std::string>(answers.begin(), answers.end());
    w.console.PushKeys(key);
    try {
      SysopSetup(w.game.line, w.game.store, w.game.book, w.game.players);
    } catch (const EndVisit&) {
    } catch (const FakeConsole::ScriptEnded&) {
    } catch (const GameError& e) {
      // A failure under the trap would end the visit; the test reads it.
      if (w.game.trap.LetThrough()) return;
      // An error that did not pass the trap may only be the port dialog running out of input. The
      // queue must be empty too, or the setup stopped before it had read its answers.
      EXPECT_EQ(e.number(), err::kInputPastEnd);
      EXPECT_TRUE(w.console.lines.empty()) << "setup itself ran out of answers";
    }
  }
  size_t Count(const std::string& text) const {
    size_t n = 0;
    // The search moves on by one byte after each hit. Run does not clear the screen text, so in a
    // test with several runs the count includes what the earlier ones printed.
    for (size_t at = w.console.local_only.find(text); at != std::string::npos;
         at = w.console.local_only.find(text, at + 1))
      ++n;
    return n;
  }
};

TEST_F(Setup, EnterEverywhereKeepsAndSavesTheSettingsAndStillWarns) {
  const GameConfig before = c;
  // Saving first gives the exact bytes to expect; erasing the file afterwards means the later
  // comparison passes only if the setup writes it again.
  SaveConfig(w.game.store);
  const std::string saved = w.files.files["tvconfig.dta"];
  w.files.files.erase("tvconfig.dta");
  const std::string setup_before = w.files.files["tvsetup.dta"];
  const std::string players_before = w.files.files["tvplayer.dta"];
  Run({"", "", "", "", "", "", "", "", ""}, "N");
  EXPECT_EQ(w.files.files["tvconfig.dta"], saved);
  EXPECT_NE(w.console.local_only.find("Default = [bbs/top.ans] -> "), std::string::npos);
  EXPECT_NE(
      w.console.local_only.find("WARNING! The next step will initialize all races and clear\r\n"),
      std::string::npos);
  EXPECT_NE(w.console.local_only.find("Do you wish to continue? (y/N) "), std::string::npos);
  // "N": players, bets and the race day stay.
  EXPECT_EQ(w.files.files["tvsetup.dta"], setup_before);
  EXPECT_EQ(w.files.files["tvplayer.dta"], players_before);
  EXPECT_EQ(c.PortConfigDir, before.PortConfigDir);
}

TEST_F(Setup, NewAnswersAreSavedEvenWhenTheInitialisationIsDeclined) {
  // Quotes keep the comma in the first answer, while the unquoted second one ends at its comma and
  // leaves Ada. The plain Enter at the warning counts as no.
  Run({"\"Night Owl, West\"", "Ada, ignored", "Sysop", "", "", "", "ports", "3", ""}, "\r");
  EXPECT_EQ(c.BBSName, "Night Owl, West");
  EXPECT_EQ(c.SysopFirstName, "Ada");
  EXPECT_EQ(c.PortConfigDir, "ports/");  // typed without "/"
  EXPECT_EQ(
      w.files.files["tvconfig.dta"],
      "Night Owl, West\r\nAda\r\nSysop\r\nbbs/top.ans\r\nbbs/top.avt\r\nbbs/top.asc\r\nports/\r\n"
      "kept as read\r\n3\r\n");
  EXPECT_EQ(ReadAllPlayers(w.game.store)[0].BetAmount[1], 30);
  EXPECT_FALSE(w.files.files.count("tvdates.dta")) << "no new contest, no new date";
}

TEST_F(Setup, BadPathsAndDaysAreAskedAgain) {
  // Three names, two tries at the ANSI path, two at the AVATAR path, then Enter for the ASCII path
  // and the port directory. The days are asked three times, since 4 and 0 fall outside 1 to 3,
  // which is the count checked below.
  Run({"", "", "", "nodir/top.ans",
       "bbs/new.ans",  // a missing directory, then a new file: accepted
       "bbs", "",      // a directory where a file belongs
       "", "", "4", "0", "1", ""},
      "N");
  EXPECT_EQ(c.AnsiBulletinPath, "bbs/new.ans");
  EXPECT_EQ(c.AvatarBulletinPath, "bbs/top.avt");
  EXPECT_EQ(c.DaysBetweenRaces, "1");
  EXPECT_EQ(Count("Path not found, please retry.\r\n"), 1u);
  EXPECT_EQ(Count("Path given without filename, please retry.\r\n"), 1u);
  EXPECT_EQ(Count("Enter the number of days between races. (1,2 or 3)"), 3u);
}

TEST_F(Setup, TheWebDirectoryMustExistAndIsKeptInItsOwnFile) {
  w.files.dirs.insert("www");
  const std::string config_before = (SaveConfig(w.game.store), w.files.files["tvconfig.dta"]);
  // Enter at an unset question writes no tvweb.ini.
  Run({"", "", "", "", "", "", "", "", ""}, "N");
  EXPECT_EQ(w.files.files.count("tvweb.ini"), 0u);
  // A missing directory is asked again; one that exists is saved.
  Run({"", "", "", "", "", "", "", "", "nodir", "www"}, "N");
  EXPECT_EQ(Count("Path not found, please retry.\r\n"), 1u);
  EXPECT_EQ(LoadWebSettings(w.game.store).Dir, "www");
  EXPECT_EQ(w.files.files["tvconfig.dta"], config_before);  // its nine lines as they were
  // Enter keeps it (and shows it); "-" takes it away.
  Run({"", "", "", "", "", "", "", "", ""}, "N");
  EXPECT_NE(w.console.local_only.find("Default = [www] -> "), std::string::npos);
  EXPECT_EQ(LoadWebSettings(w.game.store).Dir, "www");
  Run({"", "", "", "", "", "", "", "", "-"}, "N");
  EXPECT_EQ(LoadWebSettings(w.game.store).Dir, "");
}

TEST_F(Setup, AFreshContestStartsFreshWebPages) {
  w.files.dirs.insert("www");
  w.files.files["tvweb.ini"] = "webdir=www\r\n";
  w.files.files["tvweb.dta"] = "\"day\",1221,1,900\r\n\"horse\",3,1221,2\r\n";
  Run({"", "", "", "", "", "", "", "", ""}, "Y");
  EXPECT_NE(w.files.files["www/index.html"].find("No Score here!"), std::string::npos);
  EXPECT_NE(w.files.files["www/results.html"].find("No race day has been run yet."),
            std::string::npos);
  EXPECT_NE(w.files.files["www/raceday.json"].find("\"raceDay\": null"), std::string::npos);
  // The old month's purse race is gone; the horses keep their form.
  const WebHistory h = ParseWebHistory(w.files.files["tvweb.dta"]);
  EXPECT_TRUE(h.days.empty());
  EXPECT_EQ(h.form.at(3).size(), 1u);
}

// What the sysop cannot put right by answering again ends the setup, logged
// at the question that was asked.
TEST_F(Setup, AnAnswerThatCannotBeReadIsFatalAtItsQuestion) {
  // Enter at the fifth question keeps bbs/top.avt, and probing that path raises the device error.
  // A missing path would be asked again; this error must leave through the trap with the step
  // still set to that question.
  w.faults.fault = [](const std::string& op, const std::string& path) {
    if (op == "probe" && path == "bbs/top.avt") Raise(err::kDeviceIO);
  };
  Run({"", "", "", "", ""}, "N");
  // The visit's log entry for it: trapped_failures_test.
  EXPECT_EQ(w.game.trap.last_error, err::kDeviceIO);
  EXPECT_EQ(w.game.trap.marks.StepNumber, PhaseNumber(Phase::kAvatarBulletinPath));
  EXPECT_EQ(Count("please retry"), 0u);
}

TEST_F(Setup, AConfirmedSetupStartsAFreshContest) {
  Run({"", "Ada", "Sysop", "", "", "", "", "", ""}, "Y");
  EXPECT_EQ(w.files.files["bbs/top.ans"], Fixture("setup.ans"));
  EXPECT_EQ(w.files.files["bbs/top.avt"], Fixture("setup.avt"));
  EXPECT_EQ(w.files.files["bbs/top.asc"], Fixture("setup.asc"));
  std::string zeros;
  for (int i = 0; i < 5; ++i) zeros += "0,0,0,0\r\n";
  for (const char* f : {"tvresult.rc1", "tvresult.rc2", "tvresult.rc3"})
    EXPECT_EQ(w.files.files[f], zeros) << f;
  EXPECT_FALSE(w.files.files.count("tvplayer.dta"));
  // Reloading from the file makes the next checks read what was stored, not what the setup left in
  // memory.
  LoadRaceDaySetup(w.game.store, w.game.book);
  EXPECT_EQ(w.game.book.RaceDay.NextRaceDay, 1224);  // 22 December + 2 days
  EXPECT_EQ(w.game.book.RaceDay.LeaderName, "Ada Sysop");
  EXPECT_EQ(w.game.book.RaceDay.LeaderPurseText, "$ 5000");
  // The contest's first day, with its year, for the clock check.
  EXPECT_EQ(LoadRaceDates(w.game.store).ContestStart, "12-22-2026");
  EXPECT_NE(w.console.local_only.find("Initializing bbs/top.ans, bbs/top.avt and bbs/top.asc\r\n"),
            std::string::npos);
  // The drawing's stages and the date, on the local screen only.
  EXPECT_NE(w.console.local_only.find(
                "Selecting New Horses...\r\nSelecting New Jockeys...\r\nPredicting Weather...\r\n"
                "Calculating Next Race Day...\r\nCalculating Odds...\r\n"
                "Writing New TVSETUP.DTA...\r\n"),
            std::string::npos);
  EXPECT_NE(w.console.local_only.find("\r\nNext race day: Dec. 24\r\n"), std::string::npos);
}

TEST_F(Setup, TooFewHorsesStopsBeforeAnythingIsDrawn) {
  std::string horses = w.files.files["tvhorses.dta"];
  // Keeps the first line with its line end, so one horse is left.
  w.files.files["tvhorses.dta"] = horses.substr(0, horses.find("\n", 0) + 1);
  const std::string setup_before = w.files.files["tvsetup.dta"];
  w.console.lines = {"", "", "", "", "", "", "", "", ""};
  w.console.PushKeys("Y");
  // Called directly because Run would accept any error the trap let through and would take no
  // other than the end of input; here the exact number matters.
  try {
    SysopSetup(w.game.line, w.game.store, w.game.book, w.game.players);
    FAIL() << "setup went on";
  } catch (const GameError& e) {
    EXPECT_EQ(e.number(), err::kNotEnoughHorses);
  }
  EXPECT_EQ(w.files.files["tvsetup.dta"], setup_before);
  EXPECT_TRUE(w.files.files.count("tvplayer.dta"));
}

TEST_F(Setup, TheEndOfTheAnswersIsAnErrorNotALoop) {
  // These cover the three names; the fourth question finds no line and has to fail instead of
  // asking forever.
  w.console.lines = {"", "", ""};
  try {
    SysopSetup(w.game.line, w.game.store, w.game.book, w.game.players);
    FAIL() << "setup went on";
  } catch (const GameError& e) {
    EXPECT_EQ(e.number(), err::kInputPastEnd);
  }
}

}  // namespace
}  // namespace tv
