// A world with the supplied horses and jockeys, a race day on file and
// players to pay: what the race-day tests share. On the door floor's parts
// (RaceDayWorld); an app test that needs the visit's trap includes
// support/game_fixture.h first and takes RaceDayWorldOn<FakeWorld>.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/game_files.h"
#include "raceday/raceday.h"
#include "support/assets.h"
#include "support/line_world.h"

namespace tv::test {

inline PlayerRecord Player(const std::string& name, int32_t purse, uint8_t active = 1) {
  PlayerRecord p;
  p.Name = NameField(name);
  p.Purse = purse;
  p.ActiveFlag = active;
  return p;
}

template <class World>
struct RaceDayWorldOn : World {
  using World::files;
  using World::game;

  RaceDayWorldOn() {
    files.files["tvhorses.dta"] = Asset("tvhorses.dta");
    files.files["tvjocks.dta"] = Asset("tvjocks.dta");
    game.store.Config.BBSName = "Test BBS";
    game.store.Config.SysopFirstName = "Ada";
    game.store.Config.SysopLastName = "Sysop";
    game.store.Config.DaysBetweenRaces = "1";
    this->MakeLocal();
    game.players.SignedIn = true;  // the caller, Jim Mack
    CountHorses(game.store, game.book);
    LoadHorsesAndJockeys(game.store, game.book);
    // Race r gate p: horse 5(r-1)+p, jockey likewise, odds 2 + p.
    RaceDaySetup& s = game.book.RaceDay;
    s.LeaderName = "Ada Sysop";
    s.LeaderPurseText = "$ 5000";
    s.NextRaceDay = 1222;
    s.MonthEndFlag = 0;
    s.Weather = 1;
    for (int r = 1; r <= 3; ++r)
      for (int p = 1; p <= 5; ++p) s.Gates[r][p] = {5 * (r - 1) + p, 5 * (r - 1) + p, 2 + p};
    game.book.TodayMMDD = 1222;
  }

  void SaveSetup() { SaveRaceDaySetup(game.store, game.book); }
  // A game the sysop sets up again after it has run a while: the bulletins'
  // and the port file's directories, the bulletins' paths, two days between
  // race days, the race day on file and Bea Bettor's bet of 30 on horse 4.
  void RunAWhile() {
    files.dirs.insert("bbs");
    files.dirs.insert("ports");
    GameConfig& c = game.store.Config;
    c.AnsiBulletinPath = "bbs/top.ans";
    c.AvatarBulletinPath = "bbs/top.avt";
    c.AsciiBulletinPath = "bbs/top.asc";
    c.DaysBetweenRaces = "2";
    SaveSetup();
    PlayerRecord p = Player("Bea Bettor", 700);
    p.BetAmount[1] = 30;
    p.BetHorse[1] = 4;
    SavePlayers({p});
  }
  void SavePlayers(const std::vector<PlayerRecord>& players) {
    WriteAllPlayers(game.store, players);
  }
  std::vector<PlayerRecord> Players() { return ReadAllPlayers(game.store); }
  // The files of `other`, identities too: a run from where it left them.
  void FilesFrom(const FakeFileSystem& other) {
    files.files = other.files;
    files.inodes = other.inodes;
  }
  void Run() { RunRaceDay(game.call, game.store, game.book, game.players); }
};

using RaceDayWorld = RaceDayWorldOn<LineWorld>;

}  // namespace tv::test
