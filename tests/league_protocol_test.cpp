// The league's member list, a board leaving and a lost packet asked for
// again, on fakes (league_world.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "data/game_files.h"
#include "league/league_file.h"
#include "league/league_packet.h"
#include "league/league_run.h"
#include "league/league_standings.h"
#include "league/league_state.h"
#include "league_world.h"
#include "platform/signing.h"

namespace tv::test {
namespace {

class LeagueProtocol : public League {
 protected:
  std::string& Ini(int n) { return At(n).files.files[kLeagueFile]; }
  LeagueFile FileOf(int n) { return ParseLeagueFile(Ini(n)); }
  // The outbound's packets from board `from` to `to`, by kind.
  std::vector<PacketKind> KindsOut(int from, int to) {
    std::vector<PacketKind> kinds;
    for (const std::string& path : At(from).Outbound())
      if (PacketNameFor(path.substr(4), to))
        kinds.push_back(DecodePacket(At(from).files.files[path]).packet->header.kind);
    return kinds;
  }
  // Every packet of board 1's for `to` lost on the way.
  void LoseFor(int to) {
    for (const std::string& path : At(1).Outbound())
      if (PacketNameFor(path.substr(4), to)) At(1).files.files.erase(path);
  }
  int Has(const std::vector<PacketKind>& kinds, PacketKind k) {
    return static_cast<int>(std::count(kinds.begin(), kinds.end(), k));
  }
};

// The coordinator's list reaches every member, replaces the boards its
// league file lists (its own settings kept), goes once, is applied again
// safely after a run cut short, and only a newer one is applied.
TEST_F(LeagueProtocol, TheMemberListTravelsSignedAndOnlyANewerOneIsApplied) {
  // A member joins with the file its sysop was handed (with a comment of
  // its own, and a stale address for board 3): no list comes with its card.
  Ini(2) = "# our league\n" + Ini(2);
  Ini(2).replace(Ini(2).find("2:5020/3"), 8, "2:5020/99");
  At(1).RunLeagueHere();
  EXPECT_EQ(Has(KindsOut(1, 2), PacketKind::kMembers), 0);
  CarryAll();
  At(2).RunLeagueHere();
  At(3).RunLeagueHere();

  // The coordinator's sysop moves board 3: the next run says so, once.
  Ini(1).replace(Ini(1).find("2:5020/3"), 8, "2:5020/33");
  At(1).RunLeagueHere();
  ASSERT_EQ(KindsOut(1, 2), std::vector<PacketKind>{PacketKind::kMembers});
  std::map<std::string, std::string> second;
  for (const std::string& path : At(1).Outbound())
    if (PacketNameFor(path.substr(4), 2)) second[path.substr(4)] = At(1).files.files[path];
  CarryAll();
  At(1).RunLeagueHere();
  EXPECT_EQ(KindsOut(1, 2), std::vector<PacketKind>{});
  const LeagueState before = LoadLeagueState(At(2).game.store);
  EXPECT_EQ(At(2).RunLeagueHere().applied, 1);
  EXPECT_EQ(FileOf(2).Board(3)->address, "2:5020/33");
  EXPECT_EQ(MembersText(FileOf(2).boards), MembersText(FileOf(1).boards));
  EXPECT_EQ(FileOf(2).this_board, 2);
  EXPECT_EQ(Ini(2).rfind("# our league\n", 0), 0u) << Ini(2);
  const std::string applied = Ini(2);

  // A run cut short after the file was written and before the packet was
  // marked: the next run applies it again, to the same file.
  SaveLeagueState(At(2).game.store, before);
  for (const auto& [name, bytes] : second) At(2).files.files["in/" + name] = bytes;
  LeagueRunReport r = At(2).RunLeagueHere();
  EXPECT_EQ(r.applied, 1);
  EXPECT_EQ(r.refused, 0);
  EXPECT_EQ(Ini(2), applied);
  // The same packet once more: a duplicate, dropped without a word.
  for (const auto& [name, bytes] : second) At(2).files.files["in/" + name] = bytes;
  r = At(2).RunLeagueHere();
  EXPECT_EQ(r.duplicates, 1);
  EXPECT_FALSE(r.new_fault);

  // A third list moves board 3 back; the second, replayed after it, is
  // refused and changes nothing.
  Ini(1).replace(Ini(1).find("2:5020/33"), 9, "2:5020/3");
  At(1).RunLeagueHere();
  CarryAll();
  EXPECT_EQ(At(2).RunLeagueHere().applied, 1);
  EXPECT_EQ(FileOf(2).Board(3)->address, "2:5020/3");
  for (const auto& [name, bytes] : second) At(2).files.files["in/" + name] = bytes;
  r = At(2).RunLeagueHere();
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(FileOf(2).Board(3)->address, "2:5020/3");
  EXPECT_NE(At(2).files.files["tverror.log"].find("older than one applied"), std::string::npos);
}

// Lists the coordinator signed that a member still does not take.
TEST_F(LeagueProtocol, AMemberListThatDoesNotFitIsRefusedAndTheFileKept) {
  Found();
  const LeagueFile f = FileOf(2);
  std::vector<LeagueBoard> other_key = f.boards;
  other_key[0].public_key = MakeSigningKeys().public_key;
  std::vector<LeagueBoard> without_me = {f.boards[0], f.boards[2]};
  std::vector<LeagueBoard> coordinator_left = f.boards;
  coordinator_left[0].left = true;
  struct Case {
    const char* what;
    std::string payload;
    std::string reason;
  } cases[] = {
      {"the coordinator's key changed", MembersText(other_key),
       "a member list that changes the coordinator's key"},
      {"this board not listed", MembersText(without_me),
       "a member list that does not fit this league"},
      {"the coordinator gone", MembersText(coordinator_left),
       "a member list that does not fit this league"},
      {"a line cut short", MembersText(f.boards) + "board 4 2:5020/4\n",
       "a member list that does not fit this league"},
  };
  int64_t serial = 100;
  for (const Case& c : cases) {
    const std::string ini = Ini(2);
    ++serial;
    At(2).files.files["in/" + PacketFileName(1, 2, serial)] =
        Packet(1, Header(1, 2, PacketKind::kMembers, serial), c.payload);
    const LeagueRunReport r = At(2).RunLeagueHere();
    EXPECT_EQ(r.refused, 1) << c.what;
    EXPECT_EQ(Ini(2), ini) << c.what;
    EXPECT_NE(At(2).files.files["tverror.log"].find(c.reason), std::string::npos) << c.what;
  }
}

// Board 3 dropped: told once, then never sent to again; its callers' bets
// stay on its card and are paid by its own race day; its packets are
// refused; the league's standings no longer list it.
TEST_F(LeagueProtocol, ADroppedBoardRacesOnItsOwnAndIsHeardNoMore) {
  Found();
  DateAll(12, 22);  // race day 1, every board's standings merged
  At(1).RunLeagueHere();
  CarryAll();
  At(2).RunLeagueHere();
  At(3).RunLeagueHere();
  CarryAll();
  At(1).RunLeagueHere();
  ASSERT_EQ(ParseLeagueStandings(At(1).files.files[kLeagueStandingsFile]).boards.size(), 3u);
  CarryAll();
  Bet(3, 1, 2, 100);
  const int32_t purse = At(3).Players()[0].Purse;
  struct Refusal {
    int board;
    int drop;
    std::string why;
  } refusals[] = {
      {2, 3, "Only the coordinator drops a board from the league."},
      {1, 1, "The coordinator cannot leave its own league."},
      {1, 9, "Board 9 is not in the league file."},
  };
  for (const Refusal& c : refusals) {
    const std::string ini = Ini(c.board);
    EXPECT_EQ(DropLeagueBoard(At(c.board).game.store, c.drop), c.why);
    EXPECT_EQ(Ini(c.board), ini);
  }
  Ini(1) += "# the coordinator's note\n";
  EXPECT_EQ(DropLeagueBoard(At(1).game.store, 3), "");
  EXPECT_TRUE(FileOf(1).Board(3)->left);
  EXPECT_NE(Ini(1).find("# the coordinator's note"), std::string::npos);
  const std::string dropped = Ini(1);
  EXPECT_EQ(DropLeagueBoard(At(1).game.store, 3), "");  // already: nothing more
  EXPECT_EQ(Ini(1), dropped);

  // Standings board 3 sent before it heard are refused when they come.
  At(1).files.files["in/" + PacketFileName(3, 1, 40)] =
      Packet(3, Header(3, 1, PacketKind::kStandings, 40), "raceday 1\nplayers 0\ntotal 0\n");
  LeagueRunReport r = At(1).RunLeagueHere();
  EXPECT_EQ(r.refused, 1);
  EXPECT_NE(At(1).files.files["tverror.log"].find("from board 3, which has left"),
            std::string::npos);
  EXPECT_NE(LeagueStatusText(At(1).game.store).find("2:5020/3 (left)"), std::string::npos);
  // The merge at once: board 3 is gone from the league's standings.
  const LeagueStandings s = ParseLeagueStandings(At(1).files.files[kLeagueStandingsFile]);
  ASSERT_EQ(s.boards.size(), 2u);
  for (const LeagueBoardTotals& b : s.boards) EXPECT_NE(b.board, 3);
  for (const LeagueEntry& e : s.top) EXPECT_NE(e.board, 3);
  EXPECT_EQ(Has(KindsOut(1, 3), PacketKind::kMembers), 1);
  EXPECT_EQ(Has(KindsOut(1, 3), PacketKind::kLeague), 0);
  CarryAll();
  r = At(3).RunLeagueHere();
  EXPECT_FALSE(InLeague(At(3).game.store));
  EXPECT_TRUE(LeftLeague(At(3).game.store));
  EXPECT_TRUE(ParseLeagueFile(At(3).files.files[kLeftLeagueFile]).Board(3)->left);
  EXPECT_NE(At(3).files.files["tverror.log"].find("has left league WESTRING"), std::string::npos);
  EXPECT_EQ(At(3).Outbound(), std::vector<std::string>{});
  EXPECT_EQ(At(3).Players()[0].BetAmount[1], 100);  // still on its book
  EXPECT_EQ(At(3).Players()[0].Purse, purse);
  At(2).RunLeagueHere();
  EXPECT_TRUE(FileOf(2).Board(3)->left);

  // Race day 2: the coordinator's results go to board 2 alone, and never a
  // list again to board 3; board 3 runs the same card itself and settles
  // its caller's bet.
  DateAll(12, 23);
  At(1).RunLeagueHere();
  EXPECT_EQ(KindsOut(1, 3), std::vector<PacketKind>{});
  EXPECT_EQ(Has(KindsOut(1, 2), PacketKind::kResult), 1);
  Board& gone = At(3);
  gone.game.book.TodayMMDD = 1223;
  LoadRaceDaySetup(gone.game.store, gone.game.book);
  LoadHorsesAndJockeys(gone.game.store, gone.game.book);
  EXPECT_TRUE(RunRaceDay(gone.game.call, gone.game.store, gone.game.book, gone.game.players));
  EXPECT_EQ(gone.Players()[0].BetAmount[1], 0);
}

// The list that tells board 3 it was dropped is lost: silent past its
// quiet days, board 3 asks; the coordinator refuses that as any packet of
// a dropped board, and tells it again.
TEST_F(LeagueProtocol, ADroppedBoardThatLostTheWordIsToldAgain) {
  Found();
  EXPECT_EQ(DropLeagueBoard(At(1).game.store, 3), "");
  At(1).RunLeagueHere();
  LoseFor(3);
  At(3).clock.Set(2026, 12, 24, 23, 0, 0);  // three quiet days: no word yet
  At(3).RunLeagueHere();
  EXPECT_EQ(KindsOut(3, 1), std::vector<PacketKind>{});
  At(3).clock.Set(2026, 12, 25, 23, 0, 0);
  At(3).RunLeagueHere();
  EXPECT_TRUE(InLeague(At(3).game.store));
  ASSERT_EQ(KindsOut(3, 1), std::vector<PacketKind>{PacketKind::kRequest});
  Carry(3, 1);
  const LeagueRunReport r = At(1).RunLeagueHere();
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(KindsOut(1, 3), std::vector<PacketKind>{PacketKind::kMembers});
  Carry(1, 3);
  At(3).RunLeagueHere();
  EXPECT_TRUE(LeftLeague(At(3).game.store));
}

// A result lost for good: the member holds the next one, asks once for
// what it lacks, and applies both, each once, on the coordinator's races.
TEST_F(LeagueProtocol, AResultLostForGoodIsAskedForAndAppliedOnce) {
  Found();
  Bet(1, 1, 1, 100);
  Bet(2, 1, 1, 100);
  DateAll(12, 22);
  // The member list changed that night is lost with the result.
  Ini(1).replace(Ini(1).find("2:5020/3"), 8, "2:5020/33");
  At(1).RunLeagueHere();
  LoseFor(2);
  Carry(1, 3);
  DateAll(12, 23);
  At(1).RunLeagueHere();  // race day 2
  Carry(1, 2);
  LeagueRunReport r = At(2).RunLeagueHere();
  EXPECT_EQ(r.racedays, 0);
  EXPECT_EQ(r.held, 1);
  ASSERT_EQ(KindsOut(2, 1), std::vector<PacketKind>{PacketKind::kRequest});
  // Asked once: the next run, still lacking it, does not ask again.
  At(2).RunLeagueHere();
  EXPECT_EQ(KindsOut(2, 1), std::vector<PacketKind>{PacketKind::kRequest});
  Carry(2, 1);
  At(1).RunLeagueHere();
  std::map<std::string, std::string> again;  // the results sent again
  for (const std::string& name : Carry(1, 2)) {
    const std::string& bytes = At(2).files.files["in/" + name];
    if (DecodePacket(bytes).packet->header.kind == PacketKind::kResult) again[name] = bytes;
  }
  r = At(2).RunLeagueHere();
  EXPECT_EQ(r.racedays, 2);
  EXPECT_EQ(r.refused, 0);
  EXPECT_EQ(r.held, 0);
  for (const char* f : {"tvresult.rc1", "tvresult.rc2", "tvresult.rc3", "tvsetup.dta"})
    EXPECT_EQ(At(2).files.files[f], At(1).files.files[f]) << f;
  EXPECT_EQ(At(2).Players()[0].Purse, At(1).Players()[0].Purse);
  EXPECT_EQ(FileOf(2).Board(3)->address, "2:5020/33");
  // The request answered, the ask is spent: a later run asks nothing, and
  // results sent twice pay nobody twice.
  const std::string paid = At(2).files.files["tvplayer.dta"];
  At(2).files.files.erase("tverror.log");
  CarryAll();
  At(2).RunLeagueHere();
  EXPECT_EQ(Has(KindsOut(2, 1), PacketKind::kRequest), 0);
  EXPECT_EQ(At(2).files.files["tvplayer.dta"], paid);
  // The two results sent again, replayed: the later is the last applied
  // (a duplicate), the earlier a replay.
  ASSERT_EQ(again.size(), 2u);
  for (const auto& [name, bytes] : again) At(2).files.files["in/" + name] = bytes;
  r = At(2).RunLeagueHere();
  EXPECT_EQ(r.duplicates, 1);
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(At(2).files.files["tvplayer.dta"], paid);
}

// The card lost at founding: the member asks for it when results come
// that it cannot apply, and joins at the race day on offer.
TEST_F(LeagueProtocol, ACardLostAtFoundingIsAskedFor) {
  At(1).RunLeagueHere();
  LoseFor(3);
  CarryAll();
  At(2).RunLeagueHere();
  DateAll(12, 22);
  At(1).RunLeagueHere();
  Carry(1, 3);
  At(3).RunLeagueHere();
  ASSERT_EQ(KindsOut(3, 1), std::vector<PacketKind>{PacketKind::kRequest});
  Carry(3, 1);
  At(1).RunLeagueHere();
  // Its list is the coordinator's: only the card goes again.
  EXPECT_EQ(KindsOut(1, 3), std::vector<PacketKind>{PacketKind::kCard});
  Carry(1, 3);
  const LeagueRunReport r = At(3).RunLeagueHere();
  EXPECT_EQ(r.refused, 0);
  EXPECT_EQ(LoadLeagueState(At(3).game.store).raceday, 2);
  LoadRaceDaySetup(At(3).game.store, At(3).game.book);
  LoadRaceDaySetup(At(1).game.store, At(1).game.book);
  EXPECT_TRUE(SameCard(At(3).game.book.RaceDay, At(1).game.book.RaceDay));
}

TEST(LeagueMembers, TheListReadsAsWrittenAndKeepsTheBoardsOwnSettings) {
  const std::string key(64, 'a');
  const std::string text =
      "[league]\nname = W\ncoordinator = 1\nboard = 2\ninbound = /in\noutbound = /out\n"
      "\n[board 1]\naddress = 2:5020/1\nkey = " +
      key + "\n# board 2 is ours\n[board 2]\naddress = 2:5020/2\nkey = " + key + "\nleft = no\n";
  const LeagueFile f = ParseLeagueFile(text);
  EXPECT_EQ(ParseMembers(MembersText(f.boards)).value().size(), 2u);
  const std::string dropped = WithBoardLeft(text, 2);
  EXPECT_TRUE(ParseLeagueFile(dropped).Board(2)->left);
  EXPECT_FALSE(ParseLeagueFile(dropped).Board(1)->left);
  EXPECT_EQ(WithBoardLeft(dropped, 2), dropped);
  std::vector<LeagueBoard> boards = f.boards;
  boards[1].address = "2:5020/7";
  const LeagueFile rewritten = ParseLeagueFile(WithBoards(text, boards));
  EXPECT_EQ(rewritten.Board(2)->address, "2:5020/7");
  EXPECT_EQ(rewritten.inbound, "/in");
  EXPECT_EQ(MembersText(rewritten.boards), MembersText(boards));
  for (const std::string& broken :
       {std::string("board 2 2:5020/2\n"), "board 0 2:5020/2 " + key + "\n",
        "board 2 2:5020 " + key + "\n", "board 2 2:5020/2 " + key + " gone\n",
        "board 2 2:5020/2 " + key + "\nboard 2 2:5020/3 " + key + "\n"})
    EXPECT_FALSE(ParseMembers(broken).has_value()) << broken;
}

}  // namespace
}  // namespace tv::test
