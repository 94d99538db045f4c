// The league as a real network: three hosts in network namespaces made
// here (a coordinator and two members, each its own game directory and
// Debian's binkd on its own address), visits with bets on every board, race
// days and a month end carried by the mailers, and the faults a league
// meets: a member cut off (nftables) for two race days, a duplicated and a
// reordered packet, a forged one, an old one replayed, a result lost for
// good and asked for again, a member dropped from the league.
//
// Needs root for the namespaces; without them the test says why and skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/game_files.h"
#include "league/league_packet.h"
#include "platform/signing.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

namespace fs = std::filesystem;

struct Shell {
  int status = -1;
  std::string out;
};

Shell Sh(const std::string& cmd) {
  Shell r;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  return r;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Why this machine cannot run the test ("" when it can): root, and the
// tools, installed with apt-get when missing.
std::string WhyNotHere() {
  if (::geteuid() != 0) return "network namespaces need root";
  if (Sh("command -v binkd && command -v nft && command -v ip").status != 0)
    Sh("DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq "
       "--no-install-recommends binkd nftables iproute2");
  if (Sh("command -v binkd && command -v nft && command -v ip").status != 0)
    return "binkd, nftables or iproute2 missing and not installable";
  const std::string probe = "tvlprobe" + std::to_string(::getpid());
  if (Sh("ip netns add " + probe).status != 0) return "ip netns add fails here";
  Sh("ip netns del " + probe);
  return {};
}

struct Host {
  int board = 0;
  std::string ns;
  std::unique_ptr<GameDir> dir;
  std::string key;  // public, hex
  std::string Path(const std::string& n) const { return dir->Path(n); }
};

std::vector<PlayerRecord> PlayersOf(const GameDir& dir) {
  const std::string data = dir.Read("tvplayer.dta");
  std::vector<PlayerRecord> out;
  for (size_t at = 0; at + 128 <= data.size(); at += 128)
    out.push_back(DecodePlayer(data.substr(at, 128)));
  return out;
}

class LeagueNetwork : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAKETIME();
    if (const std::string why = WhyNotHere(); !why.empty()) GTEST_SKIP() << why;
    const std::string tag = std::to_string(::getpid() % 100000);
    for (int b = 1; b <= 3; ++b) {
      Host h;
      h.board = b;
      h.ns = "tvl" + tag + "b" + std::to_string(b);
      h.dir = std::make_unique<GameDir>();
      h.dir->PrepareTestGame();
      h.dir->WritePortFile();
      h.dir->WriteSetupDueOn23rd();
      for (const char* d : {"in", "in-unsecure", "league-out", "outb", "tmp-in"})
        fs::create_directories(h.Path(d));
      hosts_.push_back(std::move(h));
    }
    MakeNetwork(tag);
    for (Host& h : hosts_) MakeKey(h);
    for (Host& h : hosts_) WriteLeagueFile(h);
    for (Host& h : hosts_) WriteBinkdConfig(h);
    // The coordinator's mailer answers; the members call it.
    const Shell s = Sh("ip netns exec " + C().ns + " binkd -s -q " + Quoted(C().Path("binkd.cfg")) +
                       " > /dev/null 2>&1 & echo $!");
    binkd_pid_ = std::atoi(s.out.c_str());
    ASSERT_GT(binkd_pid_, 0) << s.out;
    ASSERT_EQ(Sh("for i in $(seq 50); do ip netns exec " + C().ns +
                 " ss -ltn | grep -q 24554 && exit 0; sleep 0.1; done; exit 1")
                  .status,
              0);
  }

  void TearDown() override {
    if (binkd_pid_ > 0) Sh("kill " + std::to_string(binkd_pid_));
    for (const std::string& ns : made_ns_) Sh("ip netns del " + ns);
  }

  Host& C() { return hosts_[0]; }
  Host& M(int board) { return hosts_[static_cast<size_t>(board - 1)]; }

  void MakeNetwork(const std::string& tag) {
    for (const Host& h : hosts_) {
      ASSERT_EQ(Sh("ip netns add " + h.ns).status, 0);
      made_ns_.push_back(h.ns);
      Sh("ip netns exec " + h.ns + " ip link set lo up");
    }
    for (int b = 2; b <= 3; ++b) {
      const std::string a = "tvl" + tag + "c" + std::to_string(b);
      const std::string z = "tvl" + tag + "m" + std::to_string(b);
      const std::string net = "10.77." + std::to_string(b) + ".";
      ASSERT_EQ(Sh("ip link add " + a + " type veth peer name " + z).status, 0);
      Sh("ip link set " + a + " netns " + C().ns);
      Sh("ip link set " + z + " netns " + M(b).ns);
      Sh("ip netns exec " + C().ns + " ip addr add " + net + "1/24 dev " + a);
      Sh("ip netns exec " + C().ns + " ip link set " + a + " up");
      Sh("ip netns exec " + M(b).ns + " ip addr add " + net + "2/24 dev " + z);
      Sh("ip netns exec " + M(b).ns + " ip link set " + z + " up");
    }
  }

  Shell Game(const Host& h, const std::string& when, const std::string& args) {
    return Sh("cd " + Quoted(h.dir->path()) + " && setsid -w env LD_PRELOAD=" +
              Quoted(FaketimeLibrary()) + " FAKETIME=" + Quoted("@" + when) + " " +
              Quoted(TROTVANE_BINARY) + " " + args + " < /dev/null");
  }

  void MakeKey(Host& h) {
    const Shell s = Game(h, "2026-12-22 10:00:00", "LEAGUE KEYGEN");
    ASSERT_EQ(s.status, 0) << s.out;
    const auto at = s.out.find("key = ");
    ASSERT_NE(at, std::string::npos) << s.out;
    h.key = s.out.substr(at + 6, 64);
    const auto mode = fs::status(h.Path("tvleague.key")).permissions();
    EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }

  void WriteLeagueFile(const Host& h) {
    std::string t =
        "[league]\nname = WESTRING\ncoordinator = 1\nboard = " + std::to_string(h.board) +
        "\ninbound = " + h.Path("in") + "\noutbound = " + h.Path("league-out") +
        "\nflow = " + h.Path("outb") +
        "\nflow zone = 2\nquiet days = 3\nbulletin = " + h.Path("league.txt") + "\n";
    for (const Host& o : hosts_)
      t += "\n[board " + std::to_string(o.board) + "]\naddress = 2:5020/" +
           std::to_string(o.board) + "\nkey = " + o.key + "\n";
    h.dir->Write("tvleague.ini", t);
  }

  void WriteBinkdConfig(const Host& h) {
    std::string t =
        "domain fidonet " + h.Path("outb") + " 2\naddress 2:5020/" + std::to_string(h.board) +
        "@fidonet\nsysname \"Board\"\nlocation \"Test\"\nsysop \"Sysop\"\n"
        "nodeinfo 115200,TCP,BINKP\nlog " +
        h.Path("binkd.log") + "\nloglevel 4\npid-file " + h.Path("binkd.pid") + "\ninbound " +
        h.Path("in") + "\ninbound-nonsecure " + h.Path("in-unsecure") + "\ntemp-inbound " +
        h.Path("tmp-in") + "\niport 24554\noport 24554\ntimeout 20\nconnect-timeout 5\n";
    if (h.board == 1) {
      for (int b = 2; b <= 3; ++b)
        t += "node 2:5020/" + std::to_string(b) + "@fidonet 10.77." + std::to_string(b) +
             ".2 secret" + std::to_string(b) + "\n";
    } else {
      t += "node 2:5020/1@fidonet 10.77." + std::to_string(h.board) + ".1 secret" +
           std::to_string(h.board) + "\n";
    }
    h.dir->Write("binkd.cfg", t);
  }

  // The member's mailer calls the coordinator's: packets both ways. False
  // when the session failed (the link is cut: binkd would wait a minute for
  // the dropped connection, and a whole session takes well under a second).
  bool Poll(int board) {
    const Shell s = Sh("timeout 15 ip netns exec " + M(board).ns + " binkd -p -q -P 2:5020/1 " +
                       Quoted(M(board).Path("binkd.cfg")));
    return s.status == 0 && !M(board).dir->Exists("outb/139c0001.flo");
  }

  // A league run on `h` at `when`: its summary's figures added up.
  Shell League(const Host& h, const std::string& when) {
    Shell s = Game(h, when, "LEAGUE");
    ++runs_;
    int applied = 0, dups = 0, refused = 0, held = 0, sent = 0, days = 0;
    const auto at = s.out.find("League run: ");
    if (at != std::string::npos &&
        std::sscanf(s.out.c_str() + at,
                    "League run: %d applied, %d duplicates dropped, %d refused, %d held, %d "
                    "sent, %d race days run.",
                    &applied, &dups, &refused, &held, &sent, &days) == 6) {
      applied_ += applied;
      duplicates_ += dups;
      refused_ += refused;
      sent_ += sent;
      racedays_[h.board] += days;
    }
    return s;
  }

  // Every board runs, every member polls, until the packets have settled.
  void Round(const std::string& when, const std::vector<int>& reachable = {2, 3}) {
    for (int pass = 0; pass < 2; ++pass) {
      const Shell c = League(C(), when);
      EXPECT_EQ(c.status, 0) << c.out;
      for (int b : reachable) {
        EXPECT_TRUE(Poll(b)) << b;
        const Shell m = League(M(b), when);
        EXPECT_EQ(m.status, 0) << m.out;
        EXPECT_TRUE(Poll(b)) << b;
      }
    }
  }

  // A caller's visit on `h`: `name` signs in and stakes `stake` on gate 1
  // of race 2.
  void Visit(const Host& h, const std::string& name, const std::string& when,
             const std::string& stake) {
    TmuxGame t(h.dir->path(), {"LOCAL"}, FakeTimeEnv(when));
    ASSERT_TRUE(t.WaitFor("FIRST and LAST")) << t.Screen();
    t.SendText(name);
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitFor("Press a key")) << t.Screen();
    t.SendText(" ");
    ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
    t.SendText("b");
    ASSERT_TRUE(t.WaitFor("Betting Window")) << t.Screen();
    t.SendText("2");
    ASSERT_TRUE(t.WaitFor("Race 2 Window")) << t.Screen();
    t.SendText("1");
    ASSERT_TRUE(t.WaitFor("Correct? (Y/n)")) << t.Screen();
    t.SendText("y");
    ASSERT_TRUE(t.WaitFor("Place your bet (zero aborts) :")) << t.Screen();
    t.SendText(stake);
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitFor("You wish to bet $" + stake + ", correct? (Y/n)")) << t.Screen();
    t.SendText("y");
    ASSERT_TRUE(t.WaitFor("Betting Window")) << t.Screen();
    t.SendText("q");
    ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
    t.SendText("q");
    ASSERT_TRUE(t.WaitFor("You want to quit?")) << t.Screen();
    t.SendText("y");
    ASSERT_TRUE(t.WaitExit(20000));
    ++bets_;
  }

  // The same files on every board as on the coordinator.
  void ExpectSameRaceFiles(const std::vector<int>& members) {
    for (int b : members)
      for (const char* f :
           {"tvsetup.dta", "tvresult.rc1", "tvresult.rc2", "tvresult.rc3", "tvhorses.dta"})
        EXPECT_EQ(M(b).dir->Read(f), C().dir->Read(f)) << "board " << b << " " << f;
  }

  // One bettor per board with the same bets: the same purse everywhere.
  void ExpectSamePurses(const std::string& who) {
    const auto purse = [&](const Host& h) {
      for (const PlayerRecord& p : PlayersOf(*h.dir))
        if (TrimRight(p.Name) == who) return static_cast<int64_t>(p.Purse);
      return int64_t{-1};
    };
    const int64_t expected = purse(C());
    EXPECT_GE(expected, 0) << who;
    for (int b = 2; b <= 3; ++b) EXPECT_EQ(purse(M(b)), expected) << who << " on board " << b;
    ++checked_;
  }

  // A packet of `from`'s in `to`'s inbound, signed by board `signer`.
  void Forge(int signer, int from, int to, int64_t serial, const std::string& payload,
             PacketKind kind = PacketKind::kResult) {
    std::string secret;
    const std::string hex = M(signer).dir->Read("tvleague.key");
    ASSERT_TRUE(BytesOfHex(hex.substr(0, 128), secret));
    PacketHeader h;
    h.league = "WESTRING";
    h.from = from;
    h.to = to;
    h.kind = kind;
    h.serial = serial;
    h.raceday = 99;
    M(to).dir->Write("in/" + PacketFileName(from, to, serial), EncodePacket(h, payload, secret));
  }

  std::vector<Host> hosts_;
  std::vector<std::string> made_ns_;
  int binkd_pid_ = 0;
  int runs_ = 0, applied_ = 0, duplicates_ = 0, refused_ = 0, sent_ = 0, bets_ = 0, checked_ = 0,
      lost_ = 0;
  std::map<int, int> racedays_;
};

TEST_F(LeagueNetwork, RaceDaysAMonthEndAndTheFaultsOverBinkd) {
  // Founding: the card travels, the members join.
  Round("2026-12-22 09:00:00");
  ExpectSameRaceFiles({2, 3});
  for (Host* h : {&C(), &M(2), &M(3)}) Visit(*h, "ann rider", "2026-12-22 12:00:00", "100");

  // Race day 1, on time everywhere.
  Round("2026-12-23 23:00:00");
  EXPECT_EQ(racedays_[1], 1);
  EXPECT_EQ(racedays_[2], 1);
  EXPECT_EQ(racedays_[3], 1);
  ExpectSameRaceFiles({2, 3});
  ExpectSamePurses("Ann Rider");
  const std::string standings = C().dir->Read("league/standings");
  EXPECT_NE(standings.find("board 3 1 "), std::string::npos) << standings;
  for (int b = 2; b <= 3; ++b) EXPECT_EQ(M(b).dir->Read("league/standings"), standings) << b;
  EXPECT_NE(M(2).dir->Read("league.txt").find("Ann Rider"), std::string::npos);

  // Member 3 cut off for two race days, while its caller and member 2's
  // bet on the card they hold.
  for (Host* h : {&C(), &M(2), &M(3)}) Visit(*h, "bo gait", "2026-12-23 23:30:00", "50");
  ASSERT_EQ(Sh("ip netns exec " + C().ns + " nft add table inet tvl && ip netns exec " + C().ns +
               " nft add chain inet tvl input '{ type filter hook input priority 0; }' && "
               "ip netns exec " +
               C().ns + " nft add rule inet tvl input ip saddr 10.77.3.2 drop")
                .status,
            0);
  EXPECT_FALSE(Poll(3));
  // Race day 2; its results held back from member 2 to come after those of
  // race day 3 (reordered), and delivered twice (duplicated).
  League(C(), "2026-12-24 23:00:00");
  ASSERT_TRUE(Poll(2));
  std::map<std::string, std::string> result2;
  for (const auto& e : fs::directory_iterator(M(2).Path("in"))) {
    result2[e.path().filename()] = M(2).dir->Read("in/" + e.path().filename().string());
    fs::remove(e.path());
  }
  ASSERT_FALSE(result2.empty());
  // Race day 3 is run in January: the month end closes December on every
  // board.
  League(C(), "2027-01-02 23:00:00");
  ASSERT_TRUE(Poll(2));
  for (const auto& [name, bytes] : result2) {
    M(2).dir->Write("in/" + name, bytes);
    M(2).dir->Write("in/" + name.substr(0, 8) + ".tvl", bytes);
  }
  EXPECT_EQ(League(M(2), "2027-01-02 23:10:00").status, 0);
  EXPECT_EQ(racedays_[2], 3);
  EXPECT_GT(duplicates_, 0);
  EXPECT_FALSE(Poll(3));

  // The link comes back: member 3 catches up with both race days.
  ASSERT_EQ(Sh("ip netns exec " + C().ns + " nft delete table inet tvl").status, 0);
  Round("2027-01-02 23:30:00");
  EXPECT_EQ(racedays_[3], 3);
  ExpectSameRaceFiles({2, 3});
  // The month end's listing holds every purse as paid before the new
  // month: Ann's and Bo's bets, placed alike on every board, paid alike.
  const std::string listing = C().dir->Read("tvfinal.txt");
  EXPECT_NE(listing.find("Ann Rider"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Bo Gait"), std::string::npos) << listing;
  for (int b = 2; b <= 3; ++b) EXPECT_EQ(M(b).dir->Read("tvfinal.txt"), listing) << b;
  checked_ += 2;

  // A forged packet (member 3's key, the coordinator's name) and an old one
  // replayed: refused, logged, and no game file changes.
  const std::string players = M(2).dir->Read("tvplayer.dta");
  const std::string setup = M(2).dir->Read("tvsetup.dta");
  Forge(3, 1, 2, 9000, "outcome 0\r\n");
  for (const auto& [name, bytes] : result2) M(2).dir->Write("in/" + name, bytes);
  const Shell s = League(M(2), "2027-01-03 01:00:00");
  EXPECT_EQ(s.status, 7) << s.out;
  EXPECT_NE(s.out.find("bad signature (board 1)"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("older than one applied"), std::string::npos) << s.out;
  EXPECT_EQ(M(2).dir->Read("tvplayer.dta"), players);
  EXPECT_EQ(M(2).dir->Read("tvsetup.dta"), setup);
  EXPECT_NE(M(2).dir->Read("tverror.log").find("bad signature (board 1)"), std::string::npos);

  // Race day 4's results reach member 2's inbound and are lost there for
  // good; with race day 5's, held for want of them, it asks the
  // coordinator, which sends both again: each race day run once.
  League(C(), "2027-01-03 23:00:00");
  ASSERT_TRUE(Poll(2));
  for (const auto& e : fs::directory_iterator(M(2).Path("in"))) fs::remove(e.path());
  ++lost_;
  ASSERT_TRUE(Poll(3));
  EXPECT_EQ(League(M(3), "2027-01-03 23:10:00").status, 0);
  const int member2_before = racedays_[2];
  Round("2027-01-04 23:00:00");
  EXPECT_EQ(racedays_[1], 5);
  EXPECT_EQ(racedays_[2], member2_before + 2);
  EXPECT_EQ(racedays_[3], 5);
  ExpectSameRaceFiles({2, 3});

  // Member 3 leaves: the coordinator drops it; it races on its own with
  // its callers' money as it was; the league's standings lose it; a
  // packet of its own that comes late is refused.
  const Shell unknown = Game(C(), "2027-01-04 23:20:00", "LEAGUE DROP 9");
  EXPECT_EQ(unknown.status, 6) << unknown.out;
  EXPECT_NE(unknown.out.find("Board 9 is not in the league file."), std::string::npos);
  const Shell drop = Game(C(), "2027-01-04 23:20:00", "LEAGUE DROP 3");
  ASSERT_EQ(drop.status, 0) << drop.out;
  const std::string purses3 = M(3).dir->Read("tvplayer.dta");
  Round("2027-01-04 23:30:00");
  EXPECT_FALSE(M(3).dir->Exists("tvleague.ini"));
  EXPECT_TRUE(M(3).dir->Exists("league/left.ini"));
  EXPECT_EQ(M(3).dir->Read("tvplayer.dta"), purses3);
  const std::string after = C().dir->Read("league/standings");
  EXPECT_EQ(after.find("board 3 "), std::string::npos) << after;
  EXPECT_EQ(M(2).dir->Read("league/standings"), after);
  const Shell own = Game(M(3), "2027-01-05 23:00:00", "LEAGUE");
  EXPECT_EQ(own.status, 0) << own.out;
  EXPECT_NE(own.out.find("This board has left its league"), std::string::npos) << own.out;
  EXPECT_NE(own.out.find("Race day run."), std::string::npos) << own.out;
  const Shell status = Game(M(3), "2027-01-05 23:30:00", "LEAGUE STATUS");
  EXPECT_NE(status.out.find("This board has left its league"), std::string::npos) << status.out;
  Forge(3, 3, 1, 9000, "raceday 5\nplayers 0\ntotal 0\n", PacketKind::kStandings);
  const Shell late = League(C(), "2027-01-05 23:00:00");
  EXPECT_EQ(late.status, 7) << late.out;
  EXPECT_NE(late.out.find("from board 3, which has left"), std::string::npos) << late.out;

  std::printf(
      "league network: %d league runs, race days run %d/%d/%d (coordinator/members), "
      "%d packets sent, %d applied, %d duplicates dropped, %d refused (forged, replayed, "
      "from a board that left), %d result lost and asked for again, 1 member dropped, "
      "%d bets placed, %d bettors' purses checked on every board\n",
      runs_, racedays_[1], racedays_[2], racedays_[3], sent_, applied_, duplicates_, refused_,
      lost_, bets_, checked_);
}

}  // namespace
}  // namespace tv::test
