#!/usr/bin/env bats
# docs/league.md: a league founded by the setup's answers file, which the
# league's own commands then read.

load docs

setup() { set_up_game; }

@test "the setup's league answers found a league that LEAGUE STATUS and LEAGUE read" {
  cd "$GAME"
  example docs/league.md league-found
  [ "$status" -eq 0 ]
  output_has "League WESTRING written in tvleague.ini."
  output_has "This board's public key, for every board's league file: "
  output_has "League WESTRING: this board is 1, the coordinator."
  [ "$(stat -c %a tvleague.key)" = 600 ]
  grep -qx "inbound = $ROOT/bbs/league/box" tvleague.ini
  [ ! -e tverror.log ]
  run bin/trotvane LEAGUE
  [ "$status" -eq 0 ]
  output_has "League founded: race day 1 on offer."
}
