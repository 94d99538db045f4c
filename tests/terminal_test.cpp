/*
 * Checks the bytes sent for each terminal mode and the way a screen file reaches the local screen
 * and the caller. The colour and cursor tests build a Terminal straight from a mode number and
 * compare exact bytes. The others set the mode or the call on a LineWorld first, then let
 * PrepareControlTexts, ShowFile or ScreenFileName act on its line.
 */
#include "door/terminal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fakes/fake_remote_port.h"
#include "support/line_world.h"

namespace tv {
namespace {

struct CodeCase {
  int mode, a, fg, bg, blink;
  std::string want;
};

TEST(ColorCode, ProducesTheBytesOfEachMode) {
  // The two families number colours differently: for mode 1 a foreground of 4 becomes 31 and a
  // background of 1 becomes 44. Modes 2 and 5 pack one byte instead: 1, 2, 1 gives 8 + 2 + 16 =
  // 0x1a. Blinking is a second code after the colour in both.
  const CodeCase cases[] = {
      {1, 1, 7, 0, 0, "\x1b[1;37;40m"},
      {1, 0, 2, 0, 0, "\x1b[0;32;40m"},
      {1, 1, 6, 0, 1, "\x1b[1;33;40m\x1b[5m"},
      {1, 1, 4, 1, 0, "\x1b[1;31;44m"},
      {1, 1, 34, 0, 0, "\x1b[1;34;40m"},  // 8 and above pass unchanged
      {2, 1, 7, 0, 0, "\x16\x01\x0f"},
      {2, 1, 1, 0, 0, "\x16\x01\x0b"},  // bright blue shows as bright cyan
      {2, 0, 1, 1, 0, "\x16\x01\x11"},
      {5, 1, 2, 1, 0, "\x16\x01\x1a"},
      {2, 1, 6, 1, 1, "\x16\x01\x1e\x16\x02"},
      {0, 1, 7, 0, 0, ""},
      {3, 1, 7, 0, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Terminal(TerminalKindFromNumber(c.mode)).Color(c.a, c.fg, c.bg, c.blink), c.want)
        << "mode " << c.mode << " fg " << c.fg;
}

TEST(CursorCode, RewritesOnlyRowNineAndColumnTwentySix) {
  const struct {
    int mode, row, col;
    std::string want;
  } cases[] = {
      {1, 15, 53, "\x1b[15;53H"},
      {2, 12, 40, std::string("\x16\x08\x0c\x28", 4)},
      {2, 9, 26, std::string("\x16\x08\x08\x19\x20\x16\x04", 7)},
      {2, 9, 5, std::string("\x16\x08\x08\x05\x16\x04", 6)},
      {2, 3, 26, std::string("\x16\x08\x03\x19\x20", 5)},
      {2, 10, 1, std::string("\x16\x08\x0a\x01", 4)},
      {2, 13, 1, std::string("\x16\x08\x0d\x01", 4)},
      {0, 5, 5, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Terminal(TerminalKindFromNumber(c.mode)).Cursor(c.row, c.col), c.want)
        << c.row << "," << c.col;
}

TEST(PrepareControlTexts, GivesEachModeItsCodes) {
  const struct {
    int mode;
    std::string erase_left, cursor_left, clear_eol, clear_screen;
  } cases[] = {
      {1, "\x1b[1D \x1b[1D", "\x1b[1D", "\x1b[K", "\x1b[2J\x1b[H"},
      {2, "\x16\x05 \x16\x05", "\x16\x05", "\x16\x07", "\x0c"},
      {5, "\x16\x05 \x16\x05", "\x16\x05", "\x16\x07", "\x0c"},
      {0, "\x16\x05 \x16\x05", "\x16\x05", "\x16\x07", "\x0c"},  // every mode but ANSI
  };
  for (const auto& c : cases) {
    // A new world for each mode, because the two checks for empty texts hold only until
    // PrepareControlTexts has run on that line.
    test::LineWorld w;
    w.game.line.SetTerminalMode(TerminalKindFromNumber(c.mode));
    // Nothing before start-up prepares them, whatever the mode.
    EXPECT_EQ(w.game.line.terminal().ClearEol(), "") << c.mode;
    EXPECT_EQ(w.game.line.terminal().ClearScreen(), "") << c.mode;
    PrepareControlTexts(w.game.line);
    const Terminal& t = w.game.line.terminal();
    EXPECT_EQ(t.EraseLeft(), c.erase_left) << c.mode;
    EXPECT_EQ(t.CursorLeft(), c.cursor_left) << c.mode;
    EXPECT_EQ(t.ClearEol(), c.clear_eol) << c.mode;
    EXPECT_EQ(t.ClearScreen(), c.clear_screen) << c.mode;
    EXPECT_EQ(t.Csi(), "\x1b[");
    EXPECT_EQ(t.CrLf(), "\r\n");
  }
}

// A line that records how screen-file lines reach it.
class LineRecorder : public FakeRemotePort {
 public:
  std::vector<std::string> file_lines;
  // Passes the line on to the base class after noting it, so that `sent` still holds the full byte
  // stream. The view is copied into a string because it need not outlive the call.
  void SendFileLine(std::string_view line) override {
    file_lines.emplace_back(line);
    FakeRemotePort::SendFileLine(line);
  }
};

TEST(ShowFile, SendsEachLineWithCrLfToTheLocalScreenAndTheCaller) {
  const struct {
    const char* what;
    bool remote;
    int16_t local_display;
    std::string local, remote_sent;
    std::vector<std::string> lines;
  } cases[] = {
      {"remote, mirrored",
       true,
       -1,
       "\x1b[2Jone\r\n\r\ntwo\r\n",
       "\x1b[2Jone\r\n\r\ntwo\r\n",
       {"\x1b[2Jone", "", "two"}},
      {"remote, not mirrored", true, 0, "", "\x1b[2Jone\r\n\r\ntwo\r\n", {"\x1b[2Jone", "", "two"}},
      {"local", false, -1, "\x1b[2Jone\r\n\r\ntwo\r\n", "", {}},
  };
  for (const auto& c : cases) {
    test::LineWorld w;
    auto port = std::make_unique<LineRecorder>();
    // The line takes over the port below, so this plain pointer is the way back to what was
    // recorded. It must not be used after the line lets the port go.
    LineRecorder* rec = port.get();
    if (c.remote) {
      w.MakeRemote(1);
    } else {
      w.MakeLocal(1);
    }
    w.game.call.LocalDisplay = c.local_display;
    Attach(w.game.line, w.game.call);
    w.game.line.SetPort(std::move(port));
    w.files.files["tvlogo.scn"] = "\x1b[2Jone\n\r\ntwo";  // LF, CR LF, and no end on the last
    ShowFile(w.game.line, w.game.store, "tvlogo.scn");
    EXPECT_EQ(w.console.output, c.local) << c.what;
    EXPECT_EQ(rec->sent, c.remote_sent) << c.what;
    EXPECT_EQ(rec->file_lines, c.lines) << c.what;
    EXPECT_EQ(w.game.trap.marks.LastFileName, "tvlogo.scn");
  }
}

TEST(ScreenFileName, AnsiTakesScnEveryOtherModeAvt) {
  test::LineWorld w;
  const struct {
    int mode;
    const char* want;
  } cases[] = {{1, "tvmenu.scn"}, {2, "tvmenu.avt"}, {5, "tvmenu.avt"}, {0, "tvmenu.avt"}};
  for (const auto& c : cases) {
    // One world serves all the rows, so the name has to follow the mode of the moment.
    w.game.line.SetTerminalMode(TerminalKindFromNumber(c.mode));
    EXPECT_EQ(ScreenFileName(w.game.line, "tvmenu"), c.want);
  }
}

}  // namespace
}  // namespace tv
