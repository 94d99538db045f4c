// The caller's terminal in plain ASCII and for a screen reader: what the
// line sends in each form, and how a reader's page turns a drawing into
// lines of text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp437.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "door/reader_page.h"
#include "support/line_world.h"

namespace tv {
namespace {

TEST(AsciiForm, EveryCharacterAboveSevenFBecomesAPrintableOneAndTheRestStay) {
  // The counter is an int because an unsigned char would wrap at 0xff and the loop would never
  // end.
  for (int b = 0x80; b <= 0xff; ++b) {
    const char c = Cp437ToAscii(static_cast<unsigned char>(b));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << std::hex << b;
  }
  // Control characters are included, so escape codes and line ends pass through unchanged.
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(Cp437ToAscii(static_cast<unsigned char>(b)), b);
  // Single and double lines fall together on the same characters, while shades differ: 0xb2
  // becomes '#' but 0xb0 a space.
  const struct {
    unsigned char cp437;
    char ascii;
  } cases[] = {
      {0xb3, '|'}, {0xba, '|'}, {0xc4, '-'}, {0xcd, '-'}, {0xc9, '+'}, {0xd1, '+'},
      {0xc5, '+'}, {0xdb, '#'}, {0xdf, '#'}, {0xb2, '#'}, {0xb0, ' '}, {0xe3, 'h'},
      {0x82, 'e'}, {0x9a, 'U'}, {0xf6, '/'}, {0xfb, '*'}, {0xf8, 'o'},
  };
  // The unary plus makes the byte print as a number instead of a character.
  for (const auto& c : cases) EXPECT_EQ(Cp437ToAscii(c.cp437), c.ascii) << std::hex << +c.cp437;
}

TEST(AsciiForm, TheLineSendsTheCodesOfTheCallersModeAndOnlyAsciiText) {
  // The same bright green on black, as an ANSI sequence for mode 1 and as an AVATAR attribute code
  // for mode 2. Plain ASCII changes the text only, not the colour codes.
  const struct {
    int mode;
    std::string green;
  } modes[] = {{1, "\x1b[1;32;40m"}, {2, std::string("\x16\x01\x0a", 3)}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    test::LineWorld w;
    w.game.call.Ascii = true;
    w.MakeRemote(m.mode);
    // Drawn text and file lines must both be converted. The box corner, line and corner give
    // "+-+", 0x82 gives 'e', and the file line's three bytes give "# h" with a line end added.
    CallerScreen(w.game.line).Bright(pc::kGreen).Text("\xc9\xcd\xbb \x82t\x82").Flush();
    w.game.line.SendFileLine("\xdb\xb0\xe3");
    EXPECT_EQ(w.port->sent, m.green + "+-+ ete" + "# h\r\n");
  }
}

// Feeds all sends to one page and takes the lines once at the end, so a code split between sends
// is joined and text erased in between must still be told.
std::string Told(const std::vector<std::string>& sends) {
  ReaderPage page;
  for (const std::string& s : sends) page.Take(s);
  return page.TakeLines();
}

TEST(ReaderPage, TellsWhatWasDrawnAsLinesOfTextInReadingOrder) {
  std::vector<std::string> scrolled;
  std::string scrolled_lines;
  // 27 lines are more than a usual 24 or 25 row screen holds, so the first ones have scrolled away
  // before the lines are taken.
  for (int i = 1; i <= 27; ++i) {
    scrolled.push_back("line " + std::to_string(i) + "\r\n");
    scrolled_lines += "line " + std::to_string(i) + "\r\n";
  }
  // Sends are raw CP437 with ANSI codes. In the split case "\x1b[4" and ";45H" join to row 4,
  // column 45, and 0xfb becomes '*'. In the cleared case the erase starts at column 20 of row 12
  // and so wipes the message at column 30, which is still told ahead of the prompt that replaces
  // it.
  const struct {
    const char* what;
    std::vector<std::string> sends;
    std::string told;
  } cases[] = {
      {"rows in their order, not in the drawing's",
       {"\x1b[12;40HPress a key...", "\x1b[1;32;40m\x1b[3;43HHorse Reviews"},
       "Horse Reviews\r\nPress a key...\r\n"},
      {"text in its background's colour is not told",
       {"\x1b[0;30;40m\x1b[16;40H31", "\x1b[1;37;40m\x1b[18;40H30"},
       "30\r\n"},
      {"a message cleared before it was told is told first",
       {"\x1b[12;30HYou must choose", "\x1b[12;20H\x1b[K", "\x1b[12;31HEnter [Gate #]:"},
       "You must choose\r\nEnter [Gate #]:\r\n"},
      {"a message drawn over is told first",
       {"\x1b[3;36HThat race hasn't been run!", "\x1b[3;36HRace Results"},
       "That race hasn't been run!\r\nRace Results\r\n"},
      {"the picture at the left before the rest, its lines passed over",
       {"\x1b[1;1H\xba T R O T \xba", "\x1b[1;30HMain Menu", "\x1b[2;1H\xba Post  Parade\xba",
        "\x1b[2;24HYour purse:"},
       "T R O T\r\nPost Parade\r\nMain Menu\r\nYour purse:\r\n"},
      {"text that reaches into the picture's columns stays whole",
       {"\x1b[5;1HThanks for playing Trotvane, Jim!"},
       "Thanks for playing Trotvane, Jim!\r\n"},
      {"a row of drawing alone is not told",
       {"\x1b[5;20H\xc6\xcd\xcd\xcd\xb5", "\x1b[6;27H  1  Jim Mack        $ 300"},
       "1 Jim Mack $ 300\r\n"},
      {"a code cut between two sends",
       {"\x1b[4", ";45HRace [1]\x1b[1;33;4", "0m\xfb"},
       "Race [1]*\r\n"},
      {"letters above 0x7F in ASCII", {"\x1b[2JCaf\x82 \x9a"}, "Cafe U\r\n"},
      {"lines that scroll off the page", scrolled, scrolled_lines},
  };
  for (const auto& c : cases) EXPECT_EQ(Told(c.sends), c.told) << c.what;
}

TEST(ReaderPage, TellsOnlyWhatWasDrawnSinceItLastTold) {
  ReaderPage page;
  page.Take("\x1b[3;45HMain Menu\x1b[5;45H[H]orse Reviews");
  EXPECT_EQ(page.TakeLines(), "Main Menu\r\n[H]orse Reviews\r\n");
  // Taking the lines uses them up, although the text still stands on the page.
  EXPECT_EQ(page.TakeLines(), "");
  page.Take("\x1b[12;39HYou want to quit? (y/N) ");
  // The menu drawn earlier is not repeated, and the space after the prompt is dropped.
  EXPECT_EQ(page.TakeLines(), "You want to quit? (y/N)\r\n");
}

TEST(ReaderForm, TheLineSendsLinesAtTheKeyWaitAndNoCodeAtAll) {
  // The caller's mode must make no difference: each one gives the same plain lines.
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    test::LineWorld w;
    w.game.call.Reader = true;
    w.MakeRemote(mode);
    CallerLine& line = w.game.line;
    // No mode is asked: the drawing is read as ANSI.
    EXPECT_EQ(line.TerminalMode(), TerminalKind::kAnsi);
    ClearWorkArea(line);
    CallerScreen out(line);
    out.Bright(pc::kGreen).At(3, 45).Text("Main Menu").Flush();
    out.Bright(pc::kWhite).At(12, 39).Text("You want to quit? (y/N) ").Flush();
    EXPECT_EQ(w.port->sent, "");  // not before the caller is to answer
    // The key is queued first, so that GetKey finds an answer waiting; asking for it is what
    // releases the lines held so far.
    w.port->Type("n");
    EXPECT_EQ(GetKey(line, true), "N");
    EXPECT_EQ(w.port->sent, "Main Menu\r\nYou want to quit? (y/N)\r\n");
    // Tell and the busy notice go out at once, without waiting for a key.
    line.Tell("And they're off!");
    ShowBusyElsewhere(line);
    // The port's sent text accumulates, so the expected string starts with what was sent before.
    EXPECT_EQ(w.port->sent,
              "Main Menu\r\nYou want to quit? (y/N)\r\nAnd they're off!\r\n"
              "The game is busy on another node: one moment, please...\r\n");
  }
}

}  // namespace
}  // namespace tv
