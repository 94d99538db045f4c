// The caller's screen as BBSDEV.DRP tells it, through the real program on a
// terminal (tmux): the game's screens stay on rows 1 to 24 and in the
// encoding given, and on a screen of 24 rows the idle warning, drawn where
// the caller sees it, leaves every cell as it was once the caller is back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace tv::test {
namespace {

// A BBSDEV.DRP for a caller on standard input and output, with some lines
// changed.
std::string Bbsdev(const std::map<int, std::string>& changed = {}) {
  std::vector<std::string> lines = {
      "1.0", "stdio", "",      "Jim Bond",   "u-1",      "80",        "24", "Y", "N", "",
      "",    "UTF-8", "en-GB", "ENiGMA 0.2", "Test BBS", "Sam Smith", "20", "1", "N"};
  for (const auto& [n, text] : changed) lines[n - 1] = text;
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::vector<std::string> With(std::vector<std::string> env, const std::vector<std::string>& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// Polls until `done` holds; false at the deadline.
bool PollUntil(const std::function<bool()>& done, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (done()) return true;
    ::usleep(20000);
  }
  return done();
}

class ScreenFit : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    dir_.PrepareTestGame();
    dir_.WritePortFile();
    dir_.WriteSetupDueOn23rd();
    dir_.Write("bbsdev.drp", Bbsdev());
  }
  GameDir dir_;
};

// Found by its path or through BBSDEV_DRP, the file's 80 by 24 and UTF-8
// give the menu whole on rows 1 to 24, its box lines as UTF-8 characters,
// and nothing below it on this 25-row terminal.
TEST_F(ScreenFit, ABbsdevVisitReachesTheMenuInUtf8WithNothingOnRow25) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"the path", {dir_.Path("bbsdev.drp")}, {}},
      {"BBSDEV_DRP", {}, {"BBSDEV_DRP=" + dir_.Path("bbsdev.drp")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxGame t(dir_.path(), c.args, With(FakeTimeEnv("2026-12-22 12:00:00"), c.env));
    ASSERT_TRUE(t.WaitFor("Press a key")) << t.Screen();
    EXPECT_EQ(t.Row(25), "") << t.Screen();
    t.SendText(" ");
    ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
    ASSERT_TRUE(t.WaitFor("uit to Test BBS")) << t.Screen();
    const std::vector<std::string> rows = t.Rows();
    EXPECT_EQ(rows[0].rfind("\u2554\u2550\u2550", 0), 0u) << t.Screen();   // the box's top
    EXPECT_EQ(rows[23].rfind("\u255a\u2550\u2550", 0), 0u) << t.Screen();  // and bottom
    EXPECT_EQ(rows[24], "") << t.Screen();
    EXPECT_LE(t.Cursor().second, 24);
    t.SendText("q");
    t.SendText("y");
    ASSERT_TRUE(t.WaitExit()) << t.Screen();
  }
}

// The cells of rows 1 to 24: character and colour.
std::vector<std::string> Cells(const ScreenModel& m) {
  std::vector<std::string> out;
  for (int r = 1; r <= 24; ++r) {
    std::string row;
    for (int c = 1; c <= 80; ++c) {
      row += static_cast<char>(m.Char(r, c));
      row += static_cast<char>(m.Attr(r, c));
    }
    out.push_back(row);
  }
  return out;
}

// On a terminal of 24 rows the warning a minute before the idle limit goes
// on row 24, over the menu's box; the key the caller comes back with (an
// Alt key, which the menu ignores) takes it away and every cell of the
// screen is as before it, colours included. The clock runs ten times fast:
// the menu is up at about 12:00:30, its minutes are shown again at 12:01,
// and the warning comes at about 12:01:30.
TEST_F(ScreenFit, OnA24RowScreenTheIdleWarningLeavesEveryCellAsItWas) {
  TmuxGame t(dir_.path(), {dir_.Path("bbsdev.drp"), "--idle=2"},
             FakeTimeEnv("2026-12-22 12:00:25", 10), 24);
  ASSERT_TRUE(t.WaitFor("Press a key")) << t.Screen();
  t.SendText(" ");
  ASSERT_TRUE(t.WaitFor("uit to Test BBS")) << t.Screen();
  const std::string minutes_at_start = t.Row(16);
  ASSERT_TRUE(PollUntil([&] { return t.Row(16) != minutes_at_start; }))
      << "the minutes were not shown again";
  const ScreenModel before = t.ColouredScreen();
  ASSERT_EQ(before.Text().find("still there"), std::string::npos) << before.Text();

  ASSERT_TRUE(t.WaitFor("Are you still there?")) << t.Screen();
  EXPECT_EQ(t.Row(24).rfind("Are you still there?", 0), 0u) << t.Screen();
  t.SendKey("M-b");
  ASSERT_TRUE(PollUntil([&] { return t.Screen().find("still there") == std::string::npos; }))
      << t.Screen();
  const ScreenModel after = t.ColouredScreen();
  EXPECT_EQ(Cells(after), Cells(before)) << "before:\n"
                                         << before.Text() << "\nafter:\n"
                                         << after.Text();
  t.SendText("qy");
  ASSERT_TRUE(t.WaitExit()) << t.Screen();
}

}  // namespace
}  // namespace tv::test
