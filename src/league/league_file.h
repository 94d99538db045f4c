// The league file (tvleague.ini): the league's name, its coordinator, the
// member boards with their FTN addresses and public keys, and this board's
// own settings (its number, where its mailer's inbound and outbound are).
// A game directory without one is no league's: it plays on its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tv {

struct GameStore;

inline constexpr const char* kLeagueFile = "tvleague.ini";
// This board's secret key, in hex, mode 0600; never logged or shown.
inline constexpr const char* kLeagueKeyFile = "tvleague.key";
// What the league has applied, refused and holds back, in the game
// directory.
inline constexpr const char* kLeagueDir = "league";
// Where a board's league file goes when the coordinator drops it: the
// board plays on its own again, and its sysop still sees the league it was
// in.
inline constexpr const char* kLeftLeagueFile = "league/left.ini";

struct FtnAddress {
  int zone = 0, net = 0, node = 0, point = 0;
};
// "2:5020/1", "2:5020/1.3", "2:5020/1@fidonet"; false when it is none.
bool ParseFtnAddress(const std::string& text, FtnAddress& out);

struct LeagueBoard {
  int number = 0;
  std::string address;  // as written
  FtnAddress ftn;
  std::string public_key;  // raw bytes
  bool left = false;       // dropped by the coordinator: no longer a member
};

struct LeagueFile {
  std::string name;
  int coordinator = 0;
  int this_board = 0;
  std::string inbound;   // the mailer's secure inbound: packets are read here
  std::string outbound;  // packets are written here
  std::string flow;      // a BSO outbound: flow files for the mailer ("" none)
  int flow_zone = 0;     // the zone of the BSO outbound's own directory
  int quiet_days = 3;    // a member warns when the coordinator is silent longer
  std::string bulletin;  // the league standings as a text bulletin ("" none)
  std::vector<LeagueBoard> boards;

  const LeagueBoard* Board(int number) const;
  // A board listed and not dropped.
  bool Member(int number) const;
  bool Coordinating() const { return this_board == coordinator; }
  // This board was dropped: it goes back to racing on its own.
  bool ThisBoardLeft() const { return !Member(this_board); }
};

// The file's text read; a GameError with the line at fault when it is not
// a whole league file (a name, a coordinator and this board among the
// boards, every board with an address and a key).
LeagueFile ParseLeagueFile(const std::string& text);
// The league file's text for `league` (keygen and the setup write it).
std::string LeagueFileText(const LeagueFile& league);

// The member list the coordinator signs and sends: one line a board,
// "board N ADDRESS KEY" in hex, with " left" after a board dropped.
std::string MembersText(const std::vector<LeagueBoard>& boards);
// The boards of such a text; nothing when a line is not whole or a board
// is listed twice.
std::optional<std::vector<LeagueBoard>> ParseMembers(const std::string& text);
// The league file's text with its [board N] sections replaced by
// `boards`: this board's own settings, and anything else its sysop wrote
// outside those sections, stay as they are.
std::string WithBoards(const std::string& text, const std::vector<LeagueBoard>& boards);
// The league file's text with board `number` marked as dropped (a line
// "left = yes" in its section); the text unchanged when it is already.
std::string WithBoardLeft(const std::string& text, int number);

// True when the game directory has a league file.
bool InLeague(GameStore& store);
// True when this board was in a league and was dropped from it.
bool LeftLeague(GameStore& store);

}  // namespace tv
