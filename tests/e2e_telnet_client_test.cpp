// A caller behind a real telnet client (Debian's /usr/bin/telnet, in tmux at
// 80 by 25): the BBS accepts the client's connection on loopback TCP and
// hands the socket to the door under the descriptor DOOR32.SYS line 2 names
// (comm type 2, standard input and output /dev/null). The door alone speaks
// telnet to the client.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/cp437.h"
#include "support/dropfile_samples.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

// The rows once they equal `want`, or as they are at the deadline.
std::vector<std::string> WaitForRows(TmuxGame& t, const std::vector<std::string>& want) {
  for (int i = 0; i < 100; ++i) {  // a deadline of 5 s, not a measurement
    if (t.Rows() == want) break;
    ::usleep(50000);
  }
  return t.Rows();
}

TEST(TelnetClient, AWholeVisitPlaysWithoutADoubleEcho) {
  REQUIRE_FAKETIME();
  GameDir dir;
  dir.PrepareTestGame();
  dir.WritePortFile();
  dir.WriteSetupDueOn23rd();
  dir.Write("door32.sys",
            EditedFixture("DOOR32.SYS", {{1, "2"}, {2, "7"}, {6, "ALICE THORNE"}, {10, "1"}}));

  Listener listener;
  // The client's terminal shows UTF-8, so the door is asked for it.
  TmuxGame client(dir.path(),
                  TmuxGame::Program({"telnet", "127.0.0.1", std::to_string(listener.port())}));
  const int connection = listener.Accept(10000);
  ASSERT_GE(connection, 0) << client.Screen();
  RemoteCall::Options o = VisitOptions(dir, "door32.sys", {"--utf8"});
  o.connection = connection;
  o.socket_fd = 7;
  RemoteCall door(o);

  ASSERT_TRUE(client.WaitFor("Press a key...")) << client.Screen() << door.Stderr();
  // The logo's frame arrived as box characters.
  EXPECT_NE(client.Screen().find(Cp437TextToUtf8("\xcd\xcd\xcd")), std::string::npos)
      << client.Screen();
  client.SendText(" ");
  ASSERT_TRUE(client.WaitFor("Main Menu")) << client.Screen();

  // Keys the menu ignores: the client echoes none of them itself, and the
  // terminal's cursor and function keys it passes on are whole keys.
  const std::vector<std::string> menu = client.Rows();
  client.SendText("zx`");
  client.SendKey("Enter");
  for (const char* key : {"Up", "Down", "Left", "Right", "Home", "End", "IC", "DC", "PPage",
                          "NPage", "F1", "F4", "F5", "F12", "C-Up", "S-F3"})
    client.SendKey(key);
  client.SendText("v");
  ASSERT_TRUE(client.WaitFor("View Bets / Stats")) << client.Screen();
  client.SendText("q");
  EXPECT_EQ(WaitForRows(client, menu), menu);

  // A bet, its stake typed as a line the door echoes digit by digit.
  client.SendText("b");
  ASSERT_TRUE(client.WaitFor("Betting Window")) << client.Screen();
  client.SendText("2");
  ASSERT_TRUE(client.WaitFor("Race 2 Window")) << client.Screen();
  client.SendText("3");
  ASSERT_TRUE(client.WaitFor("Correct? (Y/n)")) << client.Screen();
  client.SendText("y");
  ASSERT_TRUE(client.WaitFor("Place your bet (zero aborts) :")) << client.Screen();
  client.SendText("100");
  ASSERT_TRUE(client.WaitFor("(zero aborts) : 100")) << client.Screen();
  const std::string stake_row = client.Row(12);
  EXPECT_EQ(stake_row.substr(stake_row.find("Place")), "Place your bet (zero aborts) : 100");
  client.SendKey("Enter");
  ASSERT_TRUE(client.WaitFor("You wish to bet $100, correct? (Y/n)")) << client.Screen();
  client.SendText("y");
  ASSERT_TRUE(client.WaitFor("]uit to Main Menu")) << client.Screen();
  client.SendText("q");
  ASSERT_TRUE(client.WaitFor("iew Bet Statistics")) << client.Screen();

  client.SendText("q");
  ASSERT_TRUE(client.WaitFor("You want to quit? (y/N)")) << client.Screen();
  client.SendText("y");
  ASSERT_TRUE(client.WaitFor("Returning you back to the board, please wait...")) << client.Screen();
  EXPECT_EQ(door.WaitExit(), 0) << door.Stderr();
  // The door closed the connection: the client ends too.
  EXPECT_TRUE(client.WaitExit()) << client.Screen();
  EXPECT_NE(client.Screen().find("Thanks for playing Trotvane, Alice!"), std::string::npos)
      << client.Screen();
  EXPECT_FALSE(dir.Exists("tverror.log")) << dir.Read("tverror.log");
  const std::string players = dir.Read("tvplayer.dta");
  ASSERT_EQ(players.size(), 128u);
  EXPECT_NE(players.find("Alice Thorne"), std::string::npos);
}

}  // namespace
}  // namespace tv::test
