#!/usr/bin/env bats
# docs/raceday-cron.md and the README's crontab line: RACEDAY run by hand
# and from cron, with no race day due and with one due.

load docs

setup() { set_up_game; }

@test "RACEDAY with nothing due changes nothing and names the next race day" {
  before=$(cat "$GAME/tvsetup.dta")
  example docs/raceday-cron.md raceday-by-hand
  [ "$status" -eq 0 ]
  [[ $output == "No race day due. Next race day: "* ]]
  [ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ]
  [ "$before" = "$(cat "$GAME/tvsetup.dta")" ]
}

@test "RACEDAY a day later runs the race day" {
  example_runner=(at_offset +1d)
  before=$(cat "$GAME/tvsetup.dta")
  example docs/raceday-cron.md raceday-by-hand
  [ "$status" -eq 0 ]
  [[ $output == "Race day run. Next race day: "* ]]
  [ "$before" != "$(cat "$GAME/tvsetup.dta")" ]
  [ ! -e "$GAME/tverror.log" ]
}

@test "the crontab lines append one line a run to raceday.log" {
  example docs/raceday-cron.md raceday-crontab cron
  [ "$status" -eq 0 ]
  example README.md raceday-crontab-readme cron
  [ "$status" -eq 0 ]
  [ "$(wc -l < "$GAME/raceday.log")" -eq 2 ]
  grep -q '^No race day due. Next race day: ' "$GAME/raceday.log"
}
