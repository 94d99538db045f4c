// The league on fakes, shared by the league's tests: three boards, each
// its own game directory, the mailer played by moving packet files from
// one board's outbound to another's inbound.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/game_files.h"
#include "league/league_file.h"
#include "league/league_packet.h"
#include "league/league_run.h"
#include "platform/signing.h"
#include "raceday_world.h"

namespace tv::test {

struct Board : RaceDayWorld {
  explicit Board(int n) : number(n) {
    game.players.SignedIn = false;  // the nightly run: nobody on the line
    files.dirs.insert("in");
    files.dirs.insert("out");
  }
  int number;
  LeagueRunReport last;
  LeagueRunReport RunLeagueHere() {
    last = RunLeague(game.call, game.store, game.book, game.players);
    return last;
  }
  std::vector<std::string> Outbound() {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files.files)
      if (name.rfind("out/", 0) == 0) names.push_back(name);
    return names;
  }
  // The game's own files: everything but the league's folder, the mail
  // folders and the log.
  std::map<std::string, std::string> GameFiles() const {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : files.files)
      if (name.rfind("league/", 0) != 0 && name.rfind("in/", 0) != 0 &&
          name.rfind("out/", 0) != 0 && name != "tverror.log")
        out[name] = bytes;
    return out;
  }
};

class League : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 3; ++n) {
      boards_.push_back(std::make_unique<Board>(n));
      keys_.push_back(MakeSigningKeys());
    }
    LeagueFile f;
    f.name = "WESTRING";
    f.coordinator = 1;
    f.inbound = "in";
    f.outbound = "out";
    for (int n = 1; n <= 3; ++n) {
      LeagueBoard b;
      b.number = n;
      b.address = "2:5020/" + std::to_string(n);
      b.public_key = keys_[static_cast<size_t>(n - 1)].public_key;
      f.boards.push_back(b);
    }
    for (int n = 1; n <= 3; ++n) {
      f.this_board = n;
      Board& b = At(n);
      b.files.files[kLeagueFile] = LeagueFileText(f);
      b.files.files[kLeagueKeyFile] = HexOf(keys_[static_cast<size_t>(n - 1)].secret_key) + "\n";
      b.SaveSetup();
      b.SavePlayers({Player("Ann Rider", 1000), Player("Bo Gait", 800)});
    }
    league_ = ParseLeagueFile(At(2).files.files[kLeagueFile]);
    DateAll(12, 21);  // the day before the race day on offer
  }

  Board& At(int n) { return *boards_[static_cast<size_t>(n - 1)]; }

  // The mailer: every packet in `from`'s outbound for board `to` moves to
  // its inbound. Returns the names moved.
  std::vector<std::string> Carry(int from, int to) {
    std::vector<std::string> moved;
    Board& a = At(from);
    for (const std::string& path : a.Outbound()) {
      const std::string name = path.substr(4);
      if (!PacketNameFor(name, to)) continue;
      At(to).files.files["in/" + name] = a.files.files[path];
      a.files.files.erase(path);
      moved.push_back(name);
    }
    return moved;
  }
  void CarryAll() {
    for (int to = 2; to <= 3; ++to) Carry(1, to);
    for (int from = 2; from <= 3; ++from) Carry(from, 1);
  }
  // Each board's clock on the same date.
  void DateAll(int month, int day) {
    for (auto& b : boards_) b->clock.Set(2026, month, day, 23, 0, 0);
  }
  // Founding: the coordinator sends its card, the members join.
  void Found() {
    At(1).RunLeagueHere();
    CarryAll();
    At(2).RunLeagueHere();
    At(3).RunLeagueHere();
  }
  // A race day across the league: the coordinator's run, the members' runs
  // and their standings carried to it, its run again and the league's
  // standings carried back; member 2 then takes them up.
  void RaceDayRound() {
    At(1).RunLeagueHere();
    CarryAll();
    At(2).RunLeagueHere();
    At(3).RunLeagueHere();
    CarryAll();  // the members' standings to the coordinator
    At(1).RunLeagueHere();
    CarryAll();  // the league's to the members
    At(2).RunLeagueHere();
  }
  // A bet on board n's card: player `who` (from 1) stakes `stake` on the
  // horse in gate `gate` of race 1.
  void Bet(int n, int who, int gate, int16_t stake) {
    Board& b = At(n);
    LoadRaceDaySetup(b.game.store, b.game.book);
    std::vector<PlayerRecord> p = b.Players();
    PlayerRecord& r = p[static_cast<size_t>(who - 1)];
    r.BetAmount[1] = stake;
    r.BetHorse[1] = static_cast<int16_t>(b.game.book.RaceDay.Gates[1][gate].HorseIndex);
    r.Purse -= stake;
    b.SavePlayers(p);
  }
  // Each case of a table on boards of its own.
  void Fresh() {
    boards_.clear();
    keys_.clear();
    SetUp();
  }
  // Board n writes BSO flow files in outb/ (zone 2), board 2 at `address`.
  void WithFlow(int n, const std::string& address) {
    LeagueFile f = ParseLeagueFile(At(n).files.files[kLeagueFile]);
    f.flow = "outb";
    f.flow_zone = 2;
    for (LeagueBoard& b : f.boards)
      if (b.number == 2) {
        b.address = address;
        ASSERT_TRUE(ParseFtnAddress(address, b.ftn));
      }
    At(n).files.files[kLeagueFile] = LeagueFileText(f);
  }
  std::string Packet(int signer, const PacketHeader& h, const std::string& payload) {
    return EncodePacket(h, payload, keys_[static_cast<size_t>(signer - 1)].secret_key);
  }

  std::vector<std::unique_ptr<Board>> boards_;
  std::vector<SigningKeys> keys_;
  LeagueFile league_;  // as board 2 reads it
};

inline PacketHeader Header(int from, int to, PacketKind kind, int64_t serial) {
  PacketHeader h;
  h.league = "WESTRING";
  h.from = from;
  h.to = to;
  h.kind = kind;
  h.serial = serial;
  h.raceday = 1;
  return h;
}

}  // namespace tv::test
