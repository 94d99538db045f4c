// The setup's questions for founding or joining a league: asked at the
// console by `trotvane SETUP LEAGUE`, taken from the league_ names of an
// answers file. They write the league file (tvleague.ini) with this
// board's own section and, on a member, the coordinator's, and make this
// board's key pair when it has none (as LEAGUE KEYGEN does).
#pragma once

#include <string>

#include "league/league_file.h"
#include "raceday/raceday.h"

namespace tv {

// What the questions gathered between asking and saving.
struct LeagueSetup {
  bool in_league = false;  // a league named: the file is written
  LeagueFile league;
  std::string before;  // the league file as it was ("" none)
};

// The questions over `state` (which must outlive the setup).
MoreSetupQuestions LeagueSetupQuestions(LeagueSetup& state);

}  // namespace tv
