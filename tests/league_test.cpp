// The league on fakes (league_world.h): packets checked, race days paid
// on the coordinator's results, standings merged, a member catching up,
// runs cut short, the mailer's busy flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/text.h"
#include "data/game_files.h"
#include "features/features.h"
#include "league/league_file.h"
#include "league/league_packet.h"
#include "league/league_run.h"
#include "league/league_standings.h"
#include "league/league_state.h"
#include "league/league_web.h"
#include "league_world.h"
#include "platform/signing.h"
#include "raceday/web_pages.h"
#include "support/fault_countdown.h"

namespace tv::test {
namespace {

TEST_F(League, EachCheckRefusesWhatItGuardsAgainst) {
  LeagueState state;
  state.applied[{1, static_cast<int>(PacketKind::kResult)}] = {10, "ab"};
  const std::string good = Packet(1, Header(1, 2, PacketKind::kResult, 11), "payload");
  std::string flipped = good;
  flipped[flipped.size() - kSignatureBytes - 3] ^= 1;  // one byte of the payload
  PacketHeader other = Header(1, 2, PacketKind::kResult, 11);
  other.league = "EASTRING";
  std::string newer = good;
  newer.replace(0, 10, "TVLEAGUE 2");
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;  // "" : accepted
  } cases[] = {
      {"the packet as signed", good, ""},
      {"one byte changed", flipped, "bad signature (board 1)"},
      {"a result signed by a member's key", Packet(2, Header(1, 2, PacketKind::kResult, 11), "x"),
       "bad signature (board 1)"},
      {"a card from a member, signed by it", Packet(3, Header(3, 2, PacketKind::kCard, 11), "x"),
       "a card from board 3, not the coordinator"},
      {"another league", Packet(1, other, "x"), "for league EASTRING"},
      {"an unknown board", Packet(1, Header(9, 2, PacketKind::kStandings, 1), "x"),
       "from board 9, unknown"},
      {"a version not read here", newer, "version 2 is not read here"},
      {"for another board", Packet(1, Header(1, 3, PacketKind::kResult, 11), "x"),
       "for board 3, not this one"},
      {"older than one applied", Packet(1, Header(1, 2, PacketKind::kResult, 9), "x"),
       "older than one applied (serial 9, applied 10)"},
      {"cut short", good.substr(0, good.size() - 1), "damaged"},
      {"no packet at all", "hello\r\n", "not a league packet"},
  };
  for (const Case& c : cases) {
    const PacketCheck check = CheckPacket(league_, state, c.bytes);
    EXPECT_EQ(check.verdict == Verdict::kRefused ? check.reason : "", c.reason) << c.what;
    EXPECT_EQ(check.verdict == Verdict::kNew, c.reason.empty()) << c.what;
  }
}

TEST_F(League, TheSamePacketAgainIsADuplicate) {
  const std::string bytes = Packet(1, Header(1, 2, PacketKind::kLeague, 4), "raceday 1\n");
  LeagueState state;
  state.applied[{1, static_cast<int>(PacketKind::kLeague)}] = {4, HexOf(Sha256(bytes))};
  EXPECT_EQ(CheckPacket(league_, state, bytes).verdict, Verdict::kDuplicate);
  // The same serial with other bytes is no duplicate: it is refused.
  const std::string other = Packet(1, Header(1, 2, PacketKind::kLeague, 4), "raceday 2\n");
  EXPECT_EQ(CheckPacket(league_, state, other).verdict, Verdict::kRefused);
}

TEST_F(League, ForgedPacketsAreKeptAsideLoggedAndChangeNoGameFile) {
  Found();
  Board& m = At(2);
  Bet(2, 1, 1, 100);
  const auto before = m.GameFiles();
  // The coordinator's real result, changed in one byte on the way.
  DateAll(12, 22);
  At(1).RunLeagueHere();
  std::vector<std::string> moved = Carry(1, 2);
  ASSERT_FALSE(moved.empty());
  for (const std::string& name : moved) {
    std::string& bytes = m.files.files["in/" + name];
    bytes[bytes.size() - kSignatureBytes - 5] ^= 0x20;
  }
  // And a card made and signed by member 3.
  m.files.files["in/" + PacketFileName(3, 2, 50)] =
      Packet(3, Header(3, 2, PacketKind::kCard, 50), "card 0\r\n");
  const LeagueRunReport r = m.RunLeagueHere();
  EXPECT_EQ(r.refused, static_cast<int>(moved.size()) + 1);
  EXPECT_EQ(r.applied, 0);
  EXPECT_TRUE(r.new_fault);
  EXPECT_EQ(m.GameFiles(), before);
  for (const std::string& name : moved) EXPECT_TRUE(m.files.files.count("league/refused/" + name));
  EXPECT_TRUE(m.files.files.count("league/refused/" + PacketFileName(3, 2, 50)));
  const std::string log = m.files.files["tverror.log"];
  EXPECT_NE(log.find("bad signature (board 1)"), std::string::npos) << log;
  EXPECT_NE(log.find("a card from board 3, not the coordinator"), std::string::npos) << log;
  EXPECT_EQ(m.files.ListFiles("in"), std::vector<std::string>{});
}

// A member's players are paid from the coordinator's races exactly as the
// coordinator's own are.
TEST_F(League, MembersPayTheirBetsOnTheCoordinatorsResults) {
  Found();
  for (int n = 2; n <= 3; ++n) {
    EXPECT_EQ(At(n).files.files["tvsetup.dta"], At(1).files.files["tvsetup.dta"]) << n;
    EXPECT_EQ(At(n).files.files["tvhorses.dta"], At(1).files.files["tvhorses.dta"]) << n;
  }
  for (int n = 1; n <= 3; ++n)
    for (int gate = 1; gate <= 2; ++gate) Bet(n, gate, gate, 100);
  DateAll(12, 22);
  EXPECT_EQ(At(1).RunLeagueHere().racedays, 1);
  CarryAll();
  for (int n = 2; n <= 3; ++n) EXPECT_EQ(At(n).RunLeagueHere().racedays, 1) << n;
  for (int n = 2; n <= 3; ++n) {
    for (const char* f :
         {"tvresult.rc1", "tvresult.rc2", "tvresult.rc3", "tvsetup.dta", "tvhorses.dta"})
      EXPECT_EQ(At(n).files.files[f], At(1).files.files[f]) << n << " " << f;
    EXPECT_EQ(At(n).files.files["tvplayer.dta"], At(1).files.files["tvplayer.dta"]) << n;
  }
  // Paid once: a second run changes nobody's purse.
  const std::string paid = At(2).files.files["tvplayer.dta"];
  CarryAll();
  At(2).RunLeagueHere();
  EXPECT_EQ(At(2).files.files["tvplayer.dta"], paid);
}

TEST_F(League, LeagueStandingsAreTheBoardsOwn) {
  Found();
  Board& m2 = At(2);
  std::vector<PlayerRecord> p = m2.Players();
  p.push_back(Player("Cy Canter", 5000));
  m2.SavePlayers(p);
  DateAll(12, 22);
  RaceDayRound();
  const std::string held = m2.files.files[kLeagueStandingsFile];
  EXPECT_EQ(held, At(1).files.files[kLeagueStandingsFile]);
  const LeagueStandings s = ParseLeagueStandings(held);
  ASSERT_FALSE(s.top.empty());
  EXPECT_EQ(s.top[0].name, "Cy Canter");
  EXPECT_EQ(s.top[0].board, 2);
  EXPECT_EQ(s.top[0].worth, 5000);
  ASSERT_EQ(s.boards.size(), 3u);
  for (const LeagueBoardTotals& b : s.boards) {
    const std::vector<PlayerRecord> own = At(b.board).Players();
    int64_t total = 0;
    for (const PlayerRecord& r : own) total += r.Purse;
    EXPECT_EQ(b.players, static_cast<int>(own.size())) << b.board;
    EXPECT_EQ(b.total, total) << b.board;
  }
}

// A member cut off for two race days: its packets arrive together, out of
// order and twice; its callers' bets are paid once, on the coordinator's
// races.
TEST_F(League, AMemberOfflineForTwoRaceDaysCatchesUp) {
  Found();
  Bet(3, 1, 1, 100);
  Bet(1, 1, 1, 100);
  std::vector<std::string> late;
  for (int day = 22; day <= 23; ++day) {
    DateAll(12, day);
    At(1).RunLeagueHere();
    Carry(1, 2);
    At(2).RunLeagueHere();
    Carry(2, 1);
    for (const std::string& path : At(1).Outbound())
      if (PacketNameFor(path.substr(4), 3)) late.push_back(path);
  }
  const std::string coordinator_after_first = At(1).files.files["tvplayer.dta"];
  Board& m = At(3);
  ASSERT_EQ(m.files.files["tvplayer.dta"].substr(0, 128).size(), 128u);
  // Newest first, and each twice.
  for (auto it = late.rbegin(); it != late.rend(); ++it) {
    m.files.files["in/" + it->substr(4)] = At(1).files.files[*it];
    m.files.files["in/" + it->substr(4, 8) + ".tvl"] = At(1).files.files[*it];
  }
  const LeagueRunReport r = m.RunLeagueHere();
  EXPECT_EQ(r.racedays, 2);
  EXPECT_EQ(r.refused, 0);
  EXPECT_GT(r.duplicates, 0);
  EXPECT_EQ(m.files.files["tvsetup.dta"], At(1).files.files["tvsetup.dta"]);
  for (const char* f : {"tvresult.rc1", "tvresult.rc2", "tvresult.rc3"})
    EXPECT_EQ(m.files.files[f], At(1).files.files[f]) << f;
  // Ann bet alike on both boards: her purse and last bets are the same.
  EXPECT_EQ(m.Players()[0].Purse, At(1).Players()[0].Purse);
  (void)coordinator_after_first;
}

// A member's run cut short after its race day (before the packet is
// marked applied, or before it leaves the inbound): the next run pays
// nobody twice.
TEST_F(League, ARunCutShortAfterTheRaceDayPaysNobodyTwice) {
  struct Case {
    const char* what;
    std::string op;
    std::string path;
  } cases[] = {
      {"marking it applied", "writewhole", "league/state"},
      {"taking it from the inbound", "remove", "in/"},
  };
  for (const Case& c : cases) {
    Fresh();
    Found();
    Bet(1, 1, 1, 100);
    Bet(2, 1, 1, 100);
    DateAll(12, 22);
    At(1).RunLeagueHere();
    Carry(1, 2);
    Board& m = At(2);
    bool raced = false;
    m.faults.fault = [&](const std::string& op, const std::string& path) {
      if (path == "tvsetup.dta" && op == "writewhole") raced = true;
      if (raced && op == c.op && path.rfind(c.path, 0) == 0) Raise(err::kDiskFull, path);
    };
    EXPECT_THROW(m.RunLeagueHere(), GameError) << c.what;
    EXPECT_TRUE(raced) << c.what;
    m.faults.fault = nullptr;
    const LeagueRunReport r = m.RunLeagueHere();
    EXPECT_EQ(r.racedays, 0) << c.what;
    EXPECT_EQ(r.refused, 0) << c.what;
    EXPECT_EQ(m.files.files["tvplayer.dta"], At(1).files.files["tvplayer.dta"]) << c.what;
    EXPECT_EQ(m.files.files["tvsetup.dta"], At(1).files.files["tvsetup.dta"]) << c.what;
    EXPECT_EQ(m.files.ListFiles("in"), std::vector<std::string>{}) << c.what;
  }
}

// The standings packets in `files`' outbound from board `from` to the
// coordinator for league race day `raceday`.
int StandingsSent(const FileMap& files, int from, int raceday) {
  int found = 0;
  for (const auto& [path, bytes] : files) {
    if (path.rfind("out/", 0) != 0 || !PacketNameFor(path.substr(4), 1)) continue;
    const PacketRead read = DecodePacket(bytes);
    if (read.packet && read.packet->header.from == from &&
        read.packet->header.kind == PacketKind::kStandings &&
        read.packet->header.raceday == raceday)
      ++found;
  }
  return found;
}

// The member's run on the coordinator's results, with every file
// operation failing in turn, once and for good: the run stops through the
// error trap, and the next run leaves the players, the race day and the
// results exactly as a run without faults, and has sent the race day's
// standings to the coordinator once.
TEST_F(League, AMembersRaceDayCutShortAnywherePaysEveryBetOnce) {
  Found();
  Bet(2, 1, 1, 100);
  Bet(2, 2, 3, 50);
  DateAll(12, 22);
  At(1).RunLeagueHere();
  ASSERT_FALSE(Carry(1, 2).empty());
  FaultScenario s;
  s.name = "member's league run";
  s.sysop_command = true;
  s.initial = StartWorld().files.files;  // the configuration and screens of a start
  for (const auto& [name, bytes] : At(2).files.files) s.initial[name] = bytes;
  // The bulletins in bbs/, where the countdown knows them for the BBS's.
  s.initial["tvconfig.dta"] =
      "Test BBS\r\nAda\r\nSysop\r\nbbs/top.ans\r\nbbs/top.avt\r\nbbs/top.asc\r\n\r\n"
      "reserved\r\n1\r\n";
  s.initial["bbs/top.ans"] = "old ansi bulletin\r\n";
  s.prepare = [](StartWorld& w) {
    w.files.dirs.insert("in");
    w.files.dirs.insert("out");
    w.game.mode = ParseRunMode({"LEAGUE"});
  };
  s.next_start = s.prepare;
  s.same_after_next_start = {"tvplayer.dta", "tvsetup.dta", "tvresult.rc1", "tvresult.rc2",
                             "tvresult.rc3"};
  s.extra_check = [](const FileMap& files, const std::string& what) {
    if (!what.ends_with(", next start")) return;
    EXPECT_EQ(StandingsSent(files, 2, 1), 1) << what;
    // Every serial sent is known as used: the next packet cannot take the
    // name of one still in the outbound.
    const LeagueState state = DecodeState(files.at("league/state"));
    for (const auto& [path, bytes] : files) {
      if (path.rfind("out/", 0) != 0 || !PacketNameFrom(path.substr(4), 2)) continue;
      EXPECT_LE(DecodePacket(bytes).packet->header.serial, state.serial) << what << ": " << path;
    }
  };
  const FaultTotals t = s.RunAll();
  EXPECT_GT(t.faults_fired, 0);
  // The clean run is the coordinator's race day, paid here.
  EXPECT_EQ(s.clean_final["tvsetup.dta"], At(1).files.files["tvsetup.dta"]);
  EXPECT_EQ(StandingsSent(s.clean_final, 2, 1), 1);
  std::printf("[ faults   ] %s: %d runs, %d faults fired, up to operation %d\n", s.name.c_str(),
              t.runs, t.faults_fired, t.max_ops);
}

TEST_F(League, AnOldPacketReplayedIsRefused) {
  Found();
  DateAll(12, 22);
  At(1).RunLeagueHere();
  const std::vector<std::string> moved = Carry(1, 2);
  ASSERT_FALSE(moved.empty());
  std::map<std::string, std::string> copies;
  for (const std::string& name : moved) copies[name] = At(2).files.files["in/" + name];
  At(2).RunLeagueHere();
  DateAll(12, 23);
  At(1).RunLeagueHere();
  Carry(1, 2);
  At(2).RunLeagueHere();
  const auto before = At(2).GameFiles();
  for (const auto& [name, bytes] : copies) At(2).files.files["in/" + name] = bytes;
  const LeagueRunReport r = At(2).RunLeagueHere();
  EXPECT_EQ(r.refused, static_cast<int>(copies.size()));
  EXPECT_EQ(At(2).GameFiles(), before);
  EXPECT_NE(At(2).files.files["tverror.log"].find("older than one applied"), std::string::npos);
}

// The mailer holds a node's busy flag (a session with it) longer than a
// run waits: the packet stays in the outbound and the next run lists it,
// once, in the flow file of the receiver's zone, node or point.
TEST_F(League, APacketTheMailerKeptBusyIsListedOnTheNextRun) {
  struct Case {
    std::string address;
    std::string flow;
    std::string busy;
  } cases[] = {
      {"2:5020/2", "outb/139c0002.flo", "outb/139c0002.bsy"},
      {"2:5020/2.3", "outb/139c0002.pnt/00000003.flo", "outb/139c0002.pnt/00000003.bsy"},
      {"1:100/7@fidonet", "outb.001/00640007.flo", "outb.001/00640007.bsy"},
  };
  const std::string busy_line =
      "The mailer keeps board 2's node busy: its packets are listed "
      "on the next run.";
  for (const Case& c : cases) {
    Fresh();
    WithFlow(1, c.address);
    Board& co = At(1);
    co.files.files[c.busy] = "";  // the mailer's
    const LeagueRunReport held = co.RunLeagueHere();
    EXPECT_EQ(held.sent, 2) << c.address;
    EXPECT_NE(std::find(held.lines.begin(), held.lines.end(), busy_line), held.lines.end())
        << c.address;
    EXPECT_NE(co.files.files["tverror.log"].find(busy_line), std::string::npos) << c.address;
    EXPECT_FALSE(co.files.files.count(c.flow)) << c.address;
    EXPECT_TRUE(co.files.files.count(c.busy)) << c.address << ": the mailer's flag is its own";
    EXPECT_TRUE(co.files.files.count("out/" + PacketFileName(1, 2, 1))) << c.address;
    EXPECT_EQ(co.files.files["outb/139c0003.flo"], "^out/" + PacketFileName(1, 3, 2) + "\n");

    co.files.files.erase(c.busy);  // the session is over
    for (int run = 1; run <= 2; ++run) {
      const LeagueRunReport next = co.RunLeagueHere();
      EXPECT_EQ(next.sent, 0) << c.address;
      EXPECT_EQ(std::find(next.lines.begin(), next.lines.end(), busy_line), next.lines.end());
      EXPECT_EQ(co.files.files[c.flow], "^out/" + PacketFileName(1, 2, 1) + "\n")
          << c.address << " run " << run;
      EXPECT_EQ(co.files.files["outb/139c0003.flo"], "^out/" + PacketFileName(1, 3, 2) + "\n");
      EXPECT_FALSE(co.files.files.count(c.busy)) << c.address;
    }
  }
}

// A shared folder or a mailer sees a packet only whole, under its own
// name: it comes into the outbound by a rename from league/outgoing. On
// another filesystem it is written there whole; one a run cut short left
// in league/outgoing goes out with the next run.
TEST_F(League, PacketsComeIntoTheOutboundOnlyWhole) {
  struct Case {
    const char* what;
    int rename_fails;  // the error of every rename (0: none)
    bool cut_short;    // the run stops at its first rename
  } cases[] = {
      {"one filesystem", 0, false},
      {"another filesystem", err::kRenameAcrossDisks, false},
      {"a run cut short at the rename", err::kDeviceIO, true},
  };
  const std::string card2 = PacketFileName(1, 2, 1), card3 = PacketFileName(1, 3, 2);
  for (const Case& c : cases) {
    Fresh();
    Board& co = At(1);
    std::vector<std::string> writes, renamed;
    int renames = 0;
    co.faults.fault = [&](const std::string& op, const std::string& path) {
      if (op == "rename") {
        ++renames;
        if (c.rename_fails != 0 && (!c.cut_short || renames == 1)) Raise(c.rename_fails, path);
        renamed.push_back(path);
      } else if (path.rfind("out/", 0) == 0 && op != "read" && op != "exists" && op != "list") {
        writes.push_back(op + " " + path);
      }
    };
    std::string staged;
    if (c.cut_short) {
      EXPECT_THROW(co.RunLeagueHere(), GameError) << c.what;
      EXPECT_EQ(co.files.ListFiles("out"), std::vector<std::string>{}) << c.what;
      staged = co.files.files["league/outgoing/" + card2];
      EXPECT_FALSE(staged.empty()) << c.what;
    }
    const LeagueRunReport r = co.RunLeagueHere();
    const bool across = c.rename_fails == err::kRenameAcrossDisks;
    const std::vector<std::string> written_there{"writewhole out/" + card2,
                                                 "writewhole out/" + card3};
    EXPECT_EQ(writes, across ? written_there : std::vector<std::string>{}) << c.what;
    if (!across) {
      for (const std::string& from : renamed)
        EXPECT_EQ(from.rfind("league/outgoing/", 0), 0u) << c.what << " " << from;
    }
    EXPECT_EQ(co.files.ListFiles("league/outgoing"), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(std::find(r.lines.begin(), r.lines.end(),
                        "league/outgoing and the outbound are on different filesystems: "
                        "packets were written straight into the outbound.") != r.lines.end(),
              across)
        << c.what;
    if (c.cut_short) {
      EXPECT_EQ(co.files.files["out/" + card2], staged) << c.what;
      EXPECT_NE(
          std::find(r.lines.begin(), r.lines.end(), "Sent " + card2 + ", left by a run cut short."),
          r.lines.end())
          << c.what;
    }
    // Whatever way they came, the members join on them.
    co.faults.fault = nullptr;
    CarryAll();
    for (int n = 2; n <= 3; ++n) {
      const LeagueRunReport m = At(n).RunLeagueHere();
      EXPECT_EQ(m.refused, 0) << c.what << " " << n;
      EXPECT_EQ(At(n).files.files["tvsetup.dta"], co.files.files["tvsetup.dta"]) << c.what;
    }
  }
}

// With a web directory, each league run writes league.html in the site's
// look: the league's standings as the coordinator last sent them, each
// player with its board, and the race day on offer. A board without one
// writes no page.
// A coordinator founding its league on the day of its race day: that
// race day's pages already link to the league page.
TEST_F(League, AFirstRunThatRacesLinksItsPagesToTheLeaguePage) {
  Board& c = At(1);
  c.files.dirs.insert("www");
  c.files.files["tvweb.ini"] = "webdir=www\r\n";
  DateAll(12, 22);
  c.RunLeagueHere();
  ASSERT_EQ(c.last.racedays, 1);
  for (const char* page : {"www/index.html", "www/results.html", "www/horses.html"}) {
    ASSERT_TRUE(c.files.files.count(page)) << page;
    EXPECT_NE(c.files.files[page].find("<a href=\"league.html\">League</a>"), std::string::npos)
        << page;
  }
  EXPECT_TRUE(c.files.files.count("www/league.html"));
}

TEST_F(League, TheLeaguePageShowsTheLeaguesStandingsAndTheCardOnOffer) {
  for (int n = 1; n <= 2; ++n) {
    At(n).files.dirs.insert("www");
    At(n).files.files["tvweb.ini"] = "webdir=www\r\n";
    At(n).files.files["tvwebtop.htm"] = "<header>@BBS@</header>\n";
  }
  std::vector<PlayerRecord> p = At(2).Players();
  p.push_back(Player("<b>Bold</b> & \"Co\"", 5000));
  At(2).SavePlayers(p);
  Found();
  EXPECT_NE(At(2).files.files["www/league.html"].find("No league standings have come yet."),
            std::string::npos);
  DateAll(12, 22);
  RaceDayRound();

  Board& m = At(2);
  const std::string& page = m.files.files["www/league.html"];
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<header>Test BBS</header>"), std::string::npos);
  EXPECT_EQ(page.find("<b>Bold"), std::string::npos);
  const LeagueStandings s = ParseLeagueStandings(m.files.files[kLeagueStandingsFile]);
  ASSERT_EQ(s.top.size(), 7u);  // every board's players
  EXPECT_EQ(s.top[0].board, 2);
  size_t at = page.find("The league's wealthiest players after race day 1");
  ASSERT_NE(at, std::string::npos);
  for (const LeagueEntry& e : s.top) {
    const std::string row = "<th scope=\"row\">" + HtmlText(e.name) + "</th><td>board " +
                            std::to_string(e.board) + " (2:5020/" + std::to_string(e.board) +
                            ")</td>";
    const size_t next = page.find(row, at);
    ASSERT_NE(next, std::string::npos) << row;
    at = next;
  }
  EXPECT_NE(page.find("&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;Co&quot;</th><td>board 2 "
                      "(2:5020/2)</td><td class=\"num\">$5,000</td>"),
            std::string::npos);
  // The card on offer: race day 2, the coordinator's next.
  LoadRaceDaySetup(m.game.store, m.game.book);
  at = page.find("League race day 2, to be run on 12-23.");
  ASSERT_NE(at, std::string::npos);
  for (int r = 1; r <= 3; ++r)
    for (int g = 1; g <= 5; ++g) {
      const std::string horse = HtmlText(
          TrimRight(HorseOf(m.game.book, m.game.book.RaceDay.Gates[r][g].HorseIndex).Name));
      const size_t next = page.find(horse, at);
      ASSERT_NE(next, std::string::npos) << r << " " << g;
      at = next;
    }
  EXPECT_EQ(At(3).files.files.count("www/league.html"), 0u);
  // The race day's pages link to it, as it links to them.
  for (const char* other : {"www/index.html", "www/results.html"})
    EXPECT_NE(m.files.files[other].find("<li><a href=\"league.html\">League</a></li>"),
              std::string::npos)
        << other;
  EXPECT_NE(page.find("<li><a href=\"results.html\">Race results</a></li>"), std::string::npos);
}

TEST_F(League, KeygenKeepsTheSecretToItsOwner) {
  Board& b = At(2);
  b.files.files.erase(kLeagueKeyFile);
  bool made = false;
  const std::string pub = MakeLeagueKeys(b.game.store, made);
  EXPECT_TRUE(made);
  EXPECT_EQ(b.files.modes[kLeagueKeyFile], 0600);
  EXPECT_EQ(pub.find(b.files.files[kLeagueKeyFile].substr(0, 64)), std::string::npos);
  EXPECT_EQ(MakeLeagueKeys(b.game.store, made), pub);
  EXPECT_FALSE(made);
}

TEST_F(League, NoBetIsTakenOnALeagueRaceDayPastItsDate) {
  Found();
  Board& m = At(2);
  const std::string players = m.files.files["tvplayer.dta"];
  DateAll(12, 22);  // the card's date: the coordinator runs it tonight
  SignInPlayer(m.game.store, m.game.players, "Ann Rider");
  m.game.players.SignedIn = true;
  const std::string before = m.files.files["tvplayer.dta"];
  BettingWindow(m.game.line, m.game.store, m.game.book, m.game.players);
  EXPECT_NE(m.Sent().find("are on their way from the league."), std::string::npos) << m.Sent();
  EXPECT_EQ(m.Sent().find("Betting Window"), std::string::npos);
  EXPECT_EQ(m.files.files["tvplayer.dta"], before);
  (void)players;
}

TEST_F(League, AMemberWarnsWhenTheCoordinatorIsQuiet) {
  Found();  // heard from the coordinator on 12-21
  struct Case {
    int board;
    int day;
    std::string word;
  } cases[] = {
      {2, 24, ""},  // three quiet days are allowed
      {2, 25, "No word from the league since 12-21-2026."},
      {1, 30, ""},  // the coordinator waits for nobody
  };
  for (const Case& c : cases) {
    Board& b = At(c.board);
    b.clock.Set(2026, 12, c.day, 9, 0, 0);
    EXPECT_EQ(LeagueSilenceText(b.game.store), c.word) << c.board << " " << c.day;
  }
  At(2).clock.Set(2026, 12, 25, 9, 0, 0);
  const LeagueRunReport r = At(2).RunLeagueHere();
  EXPECT_TRUE(r.new_fault);
  EXPECT_NE(At(2).files.files["tverror.log"].find("No word from the league since 12-21-2026."),
            std::string::npos);
}

TEST(LeagueFile, ReadsWhatItWritesAndRefusesWhatIsNotWhole) {
  const std::string key(64, 'a');
  const std::string text =
      "[league]\nname = W\ncoordinator = 1\nboard = 2\ninbound = /in\n"
      "outbound = /out\nflow = /outb\n[board 1]\naddress = 2:5020/1\nkey = " +
      key + "\n[board 2]\naddress = 1:100/7.3@fidonet\nkey = " + key + "\n";
  const LeagueFile f = ParseLeagueFile(text);
  EXPECT_EQ(f.flow_zone, 1);  // this board's zone
  EXPECT_EQ(f.Board(2)->ftn.point, 3);
  EXPECT_EQ(ParseLeagueFile(LeagueFileText(f)).Board(1)->address, "2:5020/1");
  for (const std::string& broken :
       {text.substr(0, text.find("[board 2]")), text + "[board 2]\n", text + "colour = red\n",
        std::string("[board 1]\naddress = 2:5020\n")})
    EXPECT_THROW(ParseLeagueFile(broken), GameError) << broken;
}

}  // namespace
}  // namespace tv::test
