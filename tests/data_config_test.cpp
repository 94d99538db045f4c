/*
 * Plants text under "tvconfig.dta" in a simulated file store, runs the load, the look before the
 * lock or the save on it, and compares the settings or the file that result. A load gets its step
 * number from the trap's marks, so a test sets that mark before it calls LoadConfig. The look
 * before the lock is tested by its return value and by settings planted beforehand, which must
 * survive a refusal. The save is tested through a load, one changed field and the bytes written.
 */
#include <gtest/gtest.h>

#include "base/errors.h"
#include "data/game_files.h"
#include "support/store_world.h"

namespace tv {
namespace {

using test::StoreWorld;

// The end follows the last line too, so Lines({"a", "b"}) is "a\r\nb\r\n". A test that needs a
// file cut short trims the result itself.
std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// The order is the file's own, and index 8 is the days between races. The unlocked-read test cuts
// the joined text at "keep me", at "ctl/" and at the last '2', so a change to these entries moves
// its cuts.
const std::vector<std::string> kNine = {"Dusty Trails BBS", "Mara",         "Quill",
                                        "/bbs/ansi.bul",    "/bbs/avt.bul", "/bbs/ascii.bul",
                                        "/bbs/ctl/",        "keep me",      "2"};

TEST(LoadConfig, NineLinesInOrder) {
  // Either line end must be taken off whole; a carriage return left behind would make the first
  // name "Mara\r".
  for (const char* end : {"\r\n", "\n"}) {
    StoreWorld w;
    w.files.files["tvconfig.dta"] = Lines(kNine, end);
    w.game.trap.marks.StepNumber = 10;
    LoadConfig(w.game.store);
    const GameConfig& c = w.game.store.Config;
    EXPECT_EQ(c.BBSName, "Dusty Trails BBS");
    EXPECT_EQ(c.SysopFirstName, "Mara");
    EXPECT_EQ(c.SysopLastName, "Quill");
    EXPECT_EQ(c.AnsiBulletinPath, "/bbs/ansi.bul");
    EXPECT_EQ(c.AvatarBulletinPath, "/bbs/avt.bul");
    EXPECT_EQ(c.AsciiBulletinPath, "/bbs/ascii.bul");
    EXPECT_EQ(c.PortConfigDir, "/bbs/ctl/");
    EXPECT_EQ(c.Reserved, "keep me");
    EXPECT_EQ(c.DaysBetweenRaces, "2");
    EXPECT_EQ(w.game.trap.marks.LastFileName, "tvconfig.dta");
  }
}

TEST(LoadConfig, SevenLineLayoutAcceptedSilentlyAtStep10) {
  StoreWorld w;
  w.files.files["tvconfig.dta"] =
      Lines({"Old BBS", "Mara", "Quill", "/bbs/ansi.bul", "/bbs/ascii.bul", "res", "3"});
  // Both fields are absent from the seven-line layout. Planting old values shows that the load
  // empties them, where untouched defaults would look the same as cleared ones.
  w.game.store.Config.AvatarBulletinPath = "stale";
  w.game.store.Config.PortConfigDir = "stale/";
  w.game.trap.marks.StepNumber = 10;
  LoadConfig(w.game.store);
  const GameConfig& c = w.game.store.Config;
  EXPECT_EQ(c.BBSName, "Old BBS");
  EXPECT_EQ(c.AnsiBulletinPath, "/bbs/ansi.bul");
  EXPECT_EQ(c.AsciiBulletinPath, "/bbs/ascii.bul");
  EXPECT_EQ(c.Reserved, "res");
  EXPECT_EQ(c.DaysBetweenRaces, "3");
  EXPECT_EQ(c.AvatarBulletinPath, "");
  EXPECT_EQ(c.PortConfigDir, "");
  // The older layout is no error: it leaves no log file and puts nothing on the local console.
  EXPECT_FALSE(w.files.files.count("tverror.log"));
  EXPECT_EQ(w.console.local_only, "");
}

// The visit's log entries for these two: trapped_failures_test.
TEST(LoadConfig, ShortFileOutsideStep10IsFatal) {
  StoreWorld w;
  // Three lines are too few for the seven-line layout as well as for the nine-line one.
  w.files.files["tvconfig.dta"] = Lines({"Old BBS", "Mara", "Quill"});
  w.game.trap.marks.StepNumber = 4000;
  EXPECT_EQ(test::FailureOf([&] { LoadConfig(w.game.store); }), err::kInputPastEnd);
}

TEST(LoadConfig, MissingFileIsFatalWithItsName) {
  StoreWorld w;
  w.game.trap.marks.StepNumber = 10;
  EXPECT_EQ(test::FailureOf([&] { LoadConfig(w.game.store); }), err::kFileNotFound);
  // The name must be marked even when the open fails, since the error report has nothing else to
  // tell which file it was.
  EXPECT_EQ(w.game.trap.marks.LastFileName, "tvconfig.dta");
}

TEST(LoadConfig, DaysBetweenRacesClampedToOneThroughThree) {
  // The text is read as a number, limited to 1 to 3 and stored again as text. So "two" and ""
  // count as 0 and become "1", " 2 " loses its blanks, and "2.5" gives "2".
  struct {
    const char* line;
    const char* want;
  } cases[] = {{"0", "1"}, {"-2", "1"}, {"7", "3"},   {"1", "1"},   {"2", "2"},
               {"3", "3"}, {"", "1"},   {"two", "1"}, {" 2 ", "2"}, {"2.5", "2"}};
  for (const auto& c : cases) {
    StoreWorld w;
    std::vector<std::string> lines = kNine;
    lines[8] = c.line;
    w.files.files["tvconfig.dta"] = Lines(lines);
    w.game.trap.marks.StepNumber = 10;
    LoadConfig(w.game.store);
    EXPECT_EQ(w.game.store.Config.DaysBetweenRaces, c.want) << "'" << c.line << "'";
    EXPECT_EQ(w.game.store.Config.Days(), std::stoi(c.want));
  }
  // The clamp applies to the older layout's seventh line as well.
  StoreWorld w;
  w.files.files["tvconfig.dta"] = Lines({"B", "M", "Q", "", "", "", "7"});
  w.game.trap.marks.StepNumber = 10;
  LoadConfig(w.game.store);
  EXPECT_EQ(w.game.store.Config.DaysBetweenRaces, "3");
}

// The look before the lock can be had takes only a file whose nine lines
// are there: a copy written into it in place (a restore by cp) shows only
// a prefix, and that leaves the settings as they were, for the locked read.
// It never fails: another process's lock, a missing file and a failed read
// are the locked read's to report.
TEST(LoadConfigUnlocked, TakesOnlyAFileWhoseNineLinesAreThere) {
  const std::string whole = Lines(kNine);
  const size_t seventh_end = whole.find("keep me");
  struct Case {
    const char* what;
    const char* file;  // nullptr: none
    bool taken;
  };
  // Takes off the final "\r\n" and leaves the "2", so the ninth line is still there and the file
  // is accepted.
  const std::string cut_in_the_last = whole.substr(0, whole.size() - 2);
  // Ends just after the line end of "/bbs/ctl/". The result is seven whole lines, which a locked
  // load could take for the older layout.
  const std::string seven = whole.substr(0, seventh_end);
  const std::string in_the_seventh = whole.substr(0, whole.find("ctl/"));
  // The last '2' in the text is the ninth line itself, so the cut leaves eight lines with their
  // ends.
  const std::string eight = whole.substr(0, whole.rfind('2'));
  const Case cases[] = {
      {"whole", whole.c_str(), true},
      {"the ninth line without its end", cut_in_the_last.c_str(), true},
      {"not written yet", "", false},
      {"seven lines: read as the older layout, with no port directory", seven.c_str(), false},
      {"cut in the seventh line", in_the_seventh.c_str(), false},
      {"eight lines", eight.c_str(), false},
      {"no file", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool refused : {false, true}) {
      StoreWorld w;
      if (c.file) w.files.files["tvconfig.dta"] = c.file;
      w.files.lock_held_elsewhere = true;
      // The injected error must come back as false and not as an exception, even for a whole file.
      w.faults.fault = [&](const std::string& op, const std::string&) {
        if (refused && op == "read") Raise(err::kDeviceIO);
      };
      w.game.store.Config.PortConfigDir = "before/";
      EXPECT_EQ(LoadConfigUnlocked(w.game.store), c.taken && !refused);
      EXPECT_EQ(w.game.store.Config.PortConfigDir, c.taken && !refused ? "/bbs/ctl/" : "before/");
      // A fresh world has no last name, so "" here means that no field was filled before the
      // refusal.
      EXPECT_EQ(w.game.store.Config.SysopLastName, c.taken && !refused ? "Quill" : "");
    }
  }
}

TEST(SaveConfig, WritesNineCrLfLinesThatLoadBack) {
  StoreWorld w;
  // Loaded with bare line feeds and expected back with CR LF, so the save must set its own line
  // ends and not keep those it found.
  w.files.files["tvconfig.dta"] = Lines(kNine, "\n");
  w.game.trap.marks.StepNumber = 10;
  LoadConfig(w.game.store);
  w.game.store.Config.BBSName = "New Name";
  SaveConfig(w.game.store);
  std::vector<std::string> want = kNine;
  want[0] = "New Name";
  EXPECT_EQ(w.files.files["tvconfig.dta"], Lines(want));
}

}  // namespace
}  // namespace tv
