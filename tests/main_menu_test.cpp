/*
 * Plays scripted keys into MainMenu and compares what reaches the caller's port with text built by
 * the helpers here. MenuWorld prepares the game, queues the keys and expects the visit to end with
 * the EndVisit exception. The helpers follow the stages of a drawing: WholeScreenStart, on some
 * visits Offer, then Panel and MenuText. Most tests compare the entire output, so an added, lost
 * or reordered escape sequence fails them, and a change in what the menu sends has to be made in
 * the matching helper too.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "data/game_files.h"
#include "door/caller_line.h"
#include "support/game_fixture.h"

namespace tv {
namespace {

using test::FakeWorld;

// The menu's routines replaced by stand-ins that leave a mark in the
// caller's output, so the test sees exactly what the menu itself sends.
bool g_results_untouched = true;

// Goes out through the caller's line, so the mark sits in the same stream as the menu's own bytes
// and shows when the routine was called.
void Mark(Session& g, const std::string& m) { Send(g.line, "<" + m + ">"); }

// The entries are positional and must keep the order of the members of MenuRoutines. The results
// entry is the one that returns a value, and the menu chooses by it how much to redraw.
constexpr MenuRoutines kStandIns{
    [](Session& g) { Mark(g, "date"); },
    [](Session& g) { Mark(g, "weather"); },
    [](Session& g) { Mark(g, "box"); },
    [](Session& g) { Mark(g, "H"); },
    [](Session& g) { Mark(g, "B"); },
    [](Session& g) {
      Mark(g, "R");
      return g_results_untouched;
    },
    [](Session& g) { Mark(g, "V"); },
    [](Session& g) { Mark(g, "D"); },
    [](Session& g) { Mark(g, "S"); },
    [](Session& g) { Mark(g, "I"); },
};

// "Test BBS" has 8 characters: 17 + 23.5 puts the menu at the even 40.
struct MenuWorld : FakeWorld {
  MenuWorld(const std::string& bbs = "Test BBS") {
    MakeRemote();
    game.store.Config.BBSName = bbs;
    game.store.Config.SysopFirstName = "Ada";
    game.store.Config.SysopLastName = "Sysop";
    files.files["tvmenu.scn"] = "MENU\r\n";
    SaveRaceDaySetup(game.store, game.book);
    // The viewing offer depends on this flag; the first drawing sets it to 0.
    game.FirstMenuVisit = 1;
    game.menu = &kStandIns;
    // The flag is global and outlives a test, so it is reset here. A test that wants false must
    // set it after building its MenuWorld.
    g_results_untouched = true;
  }
  // Runs the menu on the given keys; the script must end the visit.
  void Run(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) console.keys.push_back(k);
    // Leaving the menu is an exception, not a return, so each script ends by quitting and
    // confirming.
    EXPECT_THROW(MainMenu(game), EndVisit);
  }
};

std::string Pos(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}
const std::string kGreen = "\x1b[1;32;40m";
const std::string kWhite = "\x1b[1;37;40m";
const std::string kEol = "\x1b[K";

// Each row is erased from column 20 to its end, which leaves columns 1 to 19 as they were.
std::string WholeScreenStart() {
  std::string s;
  for (int row = 1; row <= 23; ++row) s += "\x1b[0;30;40m" + Pos(row, 20) + kEol;
  return s + "MENU\r\n<date>";
}

// The first number is sent black on black and the second in white at the same position, so only
// the second can be seen.
std::string Panel() {
  return "<weather><box>\x1b[0;30;40m" + Pos(16, 40) + " 61" + kWhite + Pos(16, 40) + " 60";
}

// The opening bracket is green and the letter white; `rest` brings its own closing bracket.
std::string Item(int row, int col, const std::string& letter, const std::string& rest) {
  return kGreen + Pos(row, col) + "[" + kWhite + letter + kGreen + rest;
}

// Rows are erased from 12 up to 2 before anything is written. This part alone restores the menu
// when the rest of the screen is intact.
std::string MenuText(int col = 40, const std::string& bbs = "Test BBS") {
  std::string s;
  for (int row = 12; row >= 2; --row) s += Pos(row, 20) + kEol;
  s += kGreen + Pos(3, 45) + "Main Menu";
  s += Item(5, col, "H", "]orse Reviews") + Item(6, col, "B", "]etting Windows") +
       Item(7, col, "R", "]ace Results") + Item(8, col, "V", "]iew Bet Statistics") +
       Item(9, col, "D", "]isplay Horse Ranks") + Item(10, col, "S", "]cores") +
       Item(11, col, "I", "]nstructions") + Item(12, col, "Q", "]uit to " + bbs);
  return s;
}

std::string WholeScreen() { return WholeScreenStart() + Panel() + MenuText(); }

// Takes over row 12, the row of the Quit item, so declining has to put that item back.
std::string QuitPrompt() {
  return Pos(12, 20) + kEol + kWhite + Pos(12, 39) + "You want to quit? (y/N) ";
}

// Holds the default board name as fixed text, so it matches only a MenuWorld built without another
// name.
std::string Farewell() {
  return "\x1b[2J\x1b[H" + kGreen + Pos(5, 1) + "Thanks for playing \x1b[1;33;40mTrotvane, " +
         kWhite + "Jim" + kGreen + "!" + Pos(6, 1) + kGreen + "This game was brought to you by " +
         "\x1b[1;33;40mAda Sysop" + kGreen + " and \x1b[1;33;40mTest BBS" + kGreen + "!" +
         Pos(7, 1) + "Returning you back to the board, please wait...\x1b[0;37;40m\r\n";
}

std::string Offer() {
  return kGreen + Pos(6, 26) + "The races have run, and you have bets wagered!" + kGreen +
         Pos(8, 36) + "View the races now? (" + kWhite + "Y" + kGreen + "/" + kWhite + "n" +
         kGreen + ")";
}

// The cases fit 17 + (55 - length) / 2, never below 20. A length of 19 gives exactly 35, 0 gives
// 44.5 and so 44, and 70 would give 9.5 but stays at 20.
TEST(MainMenu, TheColumnCentresOnTheBbsNameWithHalvesToEven) {
  struct Case {
    size_t length;
    int column;
  };
  // 20 characters: 17 + 17.5, which goes to the even 34.
  for (const Case c : {Case{20, 34}, Case{19, 35}, Case{0, 44}, Case{49, 20}, Case{70, 20}}) {
    SCOPED_TRACE(c.length);
    const std::string bbs(c.length, 'N');
    MenuWorld w(bbs);
    w.Run({"Q", "Y"});
    // Searches for the menu alone, since Farewell() would not match these board names.
    EXPECT_NE(w.port->sent.find(MenuText(c.column, bbs)), std::string::npos);
  }
}

TEST(MainMenu, FirstDrawingIsTheWholeScreenThenTheKeyWait) {
  MenuWorld w;
  w.Run({"Q", "Y"});
  EXPECT_EQ(w.port->sent, WholeScreen() + QuitPrompt() + Farewell());
  EXPECT_EQ(w.game.FirstMenuVisit, 0);
  EXPECT_EQ(w.game.trap.marks.LastFileName, "tvmenu.scn");
}

TEST(MainMenu, EachLetterResumesAtTheLevelItsFeatureNeeds) {
  struct Case {
    std::string key;
    bool untouched;  // what the race viewer reports
    bool whole_screen;
  };
  // R appears twice because its redraw follows the viewer's answer: the menu text if the screen
  // was left untouched, the whole screen if not. D and S redraw everything whatever the flag says.
  const Case cases[] = {
      {"H", true, false}, {"B", true, false}, {"V", true, false}, {"I", true, false},
      {"R", true, false}, {"R", false, true}, {"D", true, true},  {"S", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + (c.untouched ? " untouched" : ""));
    MenuWorld w;
    g_results_untouched = c.untouched;
    w.Run({c.key, "Q", "Y"});
    EXPECT_EQ(w.port->sent, WholeScreen() + "<" + c.key + ">" +
                                (c.whole_screen ? WholeScreen() : MenuText()) + QuitPrompt() +
                                Farewell());
  }
}

TEST(MainMenu, LowerCaseLettersWorkAndExtendedKeysAndEnterAreIgnored) {
  MenuWorld w;
  // The explicit length keeps the zero byte; without it the string would be empty. The H after the
  // zero must not count as the letter for Horse Reviews.
  w.Run({std::string("\0H", 2), "\r", "x", "h", "q", "y"});
  EXPECT_EQ(w.port->sent, WholeScreen() + "<H>" + MenuText() + QuitPrompt() + Farewell());
}

TEST(ConfirmQuit, EnterOrNStaysAndYGoesBackToTheBoard) {
  MenuWorld w;
  // Declining repaints row 12 only. Enter means no here, while in the viewing offer it means yes,
  // and z brings neither an answer nor a new prompt.
  const std::string stay = Pos(12, 20) + kEol + Item(12, 40, "Q", "]uit to Test BBS");
  w.Run({"Q", "\r", "Q", "z", "N", "Q", "Y"});
  EXPECT_EQ(w.port->sent,
            WholeScreen() + QuitPrompt() + stay + QuitPrompt() + stay + QuitPrompt() + Farewell());
}

TEST(MainMenu, TheViewOfferComesOnlyOnTheFirstDrawingAfterARunRaceDay) {
  struct Case {
    const char* what;
    int16_t bet;       // current bet on race 2
    int16_t last_bet;  // last race day's bet on race 3
    std::vector<std::string> keys;
    std::string after_menu_file;  // what follows the menu screen file
  };
  const std::string quit = QuitPrompt() + Farewell();
  // An offer needs a bet from the last race day and none on the current one. In the last case the
  // old bet is still there when D forces a whole redraw, yet no offer follows.
  const Case cases[] = {
      {"no last bets", 0, 0, {"Q", "Y"}, Panel() + MenuText() + quit},
      {"current bets", 50, 100, {"Q", "Y"}, Panel() + MenuText() + quit},
      {"Esc declines", 0, 100, {"\x1b", "Q", "Y"}, Offer() + Panel() + MenuText() + quit},
      {"N declines", 0, 100, {"x", "n", "Q", "Y"}, Offer() + Panel() + MenuText() + quit},
      // Left at the race choice: the panel is still drawn before the menu.
      {"Enter views", 0, 100, {"\r", "Q", "Y"}, Offer() + "<R>" + Panel() + MenuText() + quit},
      {"Y views", 0, 100, {"y", "Q", "Y"}, Offer() + "<R>" + Panel() + MenuText() + quit},
      {"no second offer",
       0,
       100,
       {"\x1b", "D", "Q", "Y"},
       Offer() + Panel() + MenuText() + "<D>" + WholeScreen() + quit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuWorld w;
    // The two bets are on different races, neither of them race 1, so a check of the first race
    // alone would fail.
    w.game.players.Player.BetAmount[2] = c.bet;
    w.game.players.Player.LastBetAmount[3] = c.last_bet;
    w.Run(c.keys);
    EXPECT_EQ(w.port->sent, WholeScreenStart() + c.after_menu_file);
  }
}

// With the viewer reporting false, the drawing starts over from the erased rows instead of going
// on with the panel. The old bet remains, so it is the spent first visit that prevents a second
// offer.
TEST(MainMenu, AViewedRaceDayThatDrewOverTheMenuRedrawsItWithoutAnotherOffer) {
  MenuWorld w;
  w.game.players.Player.LastBetAmount[1] = 10;
  g_results_untouched = false;
  w.Run({"\r", "Q", "Y"});
  EXPECT_EQ(w.port->sent,
            WholeScreenStart() + Offer() + "<R>" + WholeScreen() + QuitPrompt() + Farewell());
}

}  // namespace
}  // namespace tv
