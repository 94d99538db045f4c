// The setup's league questions (SETUP LEAGUE at the console, the league_
// names of an answers file): the same answers write the same league file
// byte for byte, one the LEAGUE run reads; a value they do not take ends
// the setup from a file with a note, before anything is written.
#include "league/league_setup.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "door/setup_answers.h"
#include "fakes/fake_console.h"
#include "league/league_run.h"
#include "platform/signing.h"
#include "raceday_world.h"

namespace tv {
namespace {

using test::RaceDayWorld;

// This board's key, made before, so both forms list the same public half.
const SigningKeys& BoardKeys() {
  // A static local gives one pair for the whole test process. Each run builds a fresh
  // RaceDayWorld, and the files of two runs could not compare equal if each had its own pair.
  static const SigningKeys keys = MakeSigningKeys();
  return keys;
}
// A second pair, so a league file that lists the wrong board's key is told apart from a right one.
// Only its public half is used here.
const SigningKeys& CoordinatorKeys() {
  static const SigningKeys keys = MakeSigningKeys();
  return keys;
}

// Makes a world ready for the setup. The three directories exist so that answers naming them are
// taken, while "nowhere" is left out and is refused. An empty league_file leaves the board without
// one.
void Prepare(RaceDayWorld& w, const std::string& league_file) {
  for (const char* dir : {"in", "out", "outb"}) w.files.dirs.insert(dir);
  w.RunAWhile();
  // Only the secret half is stored, yet the league file is expected to list the matching public
  // half.
  w.files.files[kLeagueKeyFile] = HexOf(BoardKeys().secret_key) + "\n";
  if (!league_file.empty()) w.files.files[kLeagueFile] = league_file;
}

// Runs the sysop setup with the league's questions added, for either kind of answers. EndVisit is
// an ordinary end and stops here; a GameError goes on to the caller, which the refusal test relies
// on.
void RunSetup(RaceDayWorld& w, SetupAnswers& answers) {
  LeagueSetup league;
  const MoreSetupQuestions more = LeagueSetupQuestions(league);
  try {
    SysopSetup(w.game.line, w.game.store, w.game.book, w.game.players, answers, &more);
  } catch (const EndVisit&) {
  }
}

// Returns every file the world holds after the run, not just the league file, so a stray write by
// one form of the setup shows up too.
std::map<std::string, std::string> AtTheConsole(const std::string& league_file,
                                                const std::vector<std::string>& lines) {
  RaceDayWorld w;
  Prepare(w, league_file);
  // The game's own eight answers kept, the league's, the web directory kept.
  std::vector<std::string> all(8, "");
  all.insert(all.end(), lines.begin(), lines.end());
  all.emplace_back("");
  w.console.lines = std::deque<std::string>(all.begin(), all.end());
  w.console.PushKeys("NNx");  // no new contest, no doorctrl.ini, a key to end
  ConsoleAnswers console;
  try {
    RunSetup(w, console);
  } catch (const FakeConsole::ScriptEnded&) {
    ADD_FAILURE() << "the console ran out of keys";
  }
  // A line left over means that fewer questions were asked than the script answers, so later
  // answers may have gone to the wrong questions.
  EXPECT_TRUE(w.console.lines.empty()) << "answers left over";
  return w.files.files;
}

// The text goes straight to FileAnswers and is never stored in the world, so the returned files
// can equal those of a console run. Any note fails the test.
std::map<std::string, std::string> FromFile(const std::string& league_file,
                                            const std::string& text) {
  RaceDayWorld w;
  Prepare(w, league_file);
  std::string told;
  FileAnswers answers(w.game.store, "answers.txt", text,
                      [&](const std::string& note) { told += note; });
  RunSetup(w, answers);
  EXPECT_EQ(told, "");
  return w.files.files;
}

TEST(LeagueSetup, TheSameAnswersWriteTheSameLeagueFileAsAtTheConsole) {
  const std::string coordinator_key = HexOf(CoordinatorKeys().public_key);
  LeagueFile existing;
  existing.name = "EASTRING";
  // This board is its own coordinator, so the keeping case needs no answers for a coordinator's
  // address and key.
  existing.coordinator = 4;
  existing.this_board = 4;
  existing.inbound = "in";
  existing.outbound = "out";
  existing.quiet_days = 5;
  existing.boards = {{4, "1:100/4", {}, BoardKeys().public_key},
                     {9, "1:100/9", {}, CoordinatorKeys().public_key}};
  // The list above leaves ftn empty; this board's is filled from the same address text.
  ParseFtnAddress("1:100/4", existing.boards[0].ftn);
  const std::string existing_text = LeagueFileText(existing);
  // Each case gives the same answers in both forms. Joining takes 11 console lines but 9 file
  // lines, as the refused "300" and "nowhere" are typed only at the console. A flow of "-" reads
  // back as empty, and board 0 means that no league file is expected.
  struct Case {
    const char* what;
    std::string league_file;  // before ("": none)
    std::vector<std::string> lines;
    std::string file;
    // What the board's league file then says.
    int board, coordinator;
    std::string flow;
  } cases[] = {
      {"founding a league with a BSO outbound",
       "",
       {"WESTRING", "1", "1", "2:5020/1", "in", "out", "outb"},
       "league_name = WESTRING\nleague_board = 1\nleague_coordinator = 1\n"
       "league_address = 2:5020/1\nleague_inbound = in\nleague_outbound = out\n"
       "league_flow = outb\n",
       1,
       1,
       "outb"},
      {"joining one, a refused board number asked again at the console",
       "",
       {"WESTRING", "300", "2", "1", "2:5020/2", "nowhere", "in", "out", "-", "2:5020/1",
        coordinator_key},
       "league_name = WESTRING\nleague_board = 2\nleague_coordinator = 1\n"
       "league_address = 2:5020/2\nleague_inbound = in\nleague_outbound = out\n"
       "league_flow = -\nleague_coordinator_address = 2:5020/1\n"
       "league_coordinator_key = " +
           coordinator_key + "\n",
       2,
       1,
       ""},
      {"no league named: none is written", "", {""}, "", 0, 0, ""},
      {"nothing given keeps the league and its other boards",
       existing_text,
       {"", "", "", "", "", "", ""},
       "",
       4,
       4,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto console = AtTheConsole(c.league_file, c.lines);
    const auto file = FromFile(c.league_file, c.file);
    EXPECT_EQ(file, console);
    // The two maps were just compared, so this speaks for the console run too.
    EXPECT_EQ(file.count("tverror.log"), 0u);
    const auto it = file.find(kLeagueFile);
    // ASSERT leaves the test on a mismatch, so the iterator is not followed when the file is
    // missing.
    ASSERT_EQ(it != file.end(), c.board != 0);
    if (c.board == 0) continue;
    if (!c.league_file.empty()) {
      EXPECT_EQ(it->second, c.league_file);
    }
    // The file the LEAGUE run reads, listing this board's own key.
    const LeagueFile f = ParseLeagueFile(it->second);
    EXPECT_EQ(f.this_board, c.board);
    EXPECT_EQ(f.coordinator, c.coordinator);
    EXPECT_EQ(f.flow, c.flow);
    EXPECT_EQ(f.Board(c.board)->public_key, BoardKeys().public_key);
    // Only the joining case gets here: in the others this board is the coordinator, and its key
    // was checked above.
    if (c.board != c.coordinator) {
      EXPECT_EQ(f.Board(c.coordinator)->public_key, CoordinatorKeys().public_key);
    }
  }
}

// A founding board with no key pair yet gets one, as LEAGUE KEYGEN makes it.
TEST(LeagueSetup, AFoundingBoardWithoutAKeyGetsItsPair) {
  RaceDayWorld w;
  Prepare(w, "");
  // Prepare stored a key, so it has to go before the setup runs.
  w.files.files.erase(kLeagueKeyFile);
  FileAnswers answers(
      w.game.store, "answers.txt",
      "league_name = W\nleague_board = 3\nleague_coordinator = 3\nleague_address = 2:5020/3\n"
      "league_inbound = in\nleague_outbound = out\n",
      [](const std::string&) {});
  RunSetup(w, answers);
  EXPECT_EQ(w.files.modes[kLeagueKeyFile], 0600);
  const LeagueFile f = ParseLeagueFile(w.files.files[kLeagueFile]);
  // Starts true so that the check below proves the call cleared it: the pair was already there,
  // made by the setup.
  bool made = true;
  EXPECT_EQ(HexOf(f.Board(3)->public_key), MakeLeagueKeys(w.game.store, made));
  EXPECT_FALSE(made);
  EXPECT_NE(w.console.local_only.find("This board's public key, for every board's league file: " +
                                      HexOf(f.Board(3)->public_key)),
            std::string::npos)
      << w.console.local_only;
}

TEST(LeagueSetup, AValueTheQuestionsDoNotTakeEndsTheSetupAndWritesNothing) {
  const std::string founding =
      "league_name = W\nleague_board = 1\nleague_coordinator = 1\nleague_address = 2:5020/1\n"
      "league_inbound = in\nleague_outbound = out\n";
  struct Case {
    std::string file;
    int error;
    std::string note;
  } cases[] = {
      {"league_board = 300\n", err::kIllegalFunctionCall,
       "line 1: league_board = 300 is not taken; it takes this board's number in the league, 1 "
       "to 255"},
      {"league_name = two words\n", err::kIllegalFunctionCall,
       "line 1: league_name = two words is not taken; it takes the league's name, one word"},
      {founding + "league_flow = nowhere\n", err::kPathNotFound,
       "line 7: league_flow = nowhere: Path not found; it takes the mailer's BSO outbound"},
      {"league_name = W\nleague_board = 1\nleague_coordinator = 1\nleague_address = 2:5020\n",
       err::kIllegalFunctionCall,
       "line 4: league_address = 2:5020: Illegal function call; it takes this board's FTN "
       "address"},
      {"league_name = W\nleague_board = 2\nleague_coordinator = 1\nleague_address = 2:5020/2\n"
       "league_inbound = in\nleague_outbound = out\nleague_coordinator_address = 2:5020/1\n"
       "league_coordinator_key = 12ab\n",
       err::kIllegalFunctionCall,
       "line 8: league_coordinator_key = 12ab: Illegal function call; it takes the coordinator's "
       "public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RaceDayWorld w;
    Prepare(w, "");
    // With no key file at the start, a pair made before the refusal would show as a new file.
    w.files.files.erase(kLeagueKeyFile);
    const auto before = w.files.files;
    std::string told;
    // Stays 0 if nothing is thrown, which matches no case.
    int error = 0;
    try {
      // Built inside the try, so an error raised while the answers are read counts as well.
      FileAnswers answers(w.game.store, "answers.txt", c.file,
                          [&](const std::string& note) { told += note; });
      RunSetup(w, answers);
    } catch (const GameError& e) {
      error = e.number();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_NE(told.find("Trotvane: Answers refused: answers.txt " + c.note), std::string::npos)
        << told;
    auto after = w.files.files;
    // The error log may be written on a refusal; every other file must be as it was.
    after.erase("tverror.log");
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace tv
