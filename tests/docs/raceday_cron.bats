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

@test "RACEDAY with the lock held past the wait exits 1 with plain LF lines" {
  cd "$GAME"
  flock trotvane.lck sleep 30 &
  holder=$!
  while ! [ -e /proc/$holder ] || flock -n trotvane.lck true; do sleep 0.1; done
  example_runner=(setsid -w)
  example docs/raceday-cron.md raceday-by-hand
  kill "$holder"
  [ "$status" -eq 1 ]
  [[ $output != *$'\e'* ]]
  [[ $output != *$'\r'* ]]
  [[ $output == *"Trotvane: Permission denied error # 70 at step "*"; logged in $GAME/tverror.log"* ]]
  grep -q 'Permission denied error # 70' "$GAME/tverror.log"
}

@test "RACEDAY says so in its line and exits 3 when a bulletin's directory is missing" {
  rm -r "$ROOT/bbs/bulletins"
  example_runner=(at_offset +1d)
  example docs/raceday-cron.md raceday-by-hand
  [ "$status" -eq 3 ]
  [[ $output == "Race day run. Next race day: "*"; bulletin not written: $ROOT/bbs/bulletins/tvtop15.ans ($GAME/tverror.log says why)"* ]]
  grep -q "Bulletin not written: $ROOT/bbs/bulletins/tvtop15.ans" "$GAME/tverror.log"
}

@test "RACEDAY outside a game directory exits 4 and names the log it wrote" {
  mkdir "$ROOT/elsewhere"
  cd "$ROOT/elsewhere"
  run "$GAME/bin/trotvane" RACEDAY
  [ "$status" -eq 4 ]
  [[ $output == *"no game in $ROOT/elsewhere (there is no tvconfig.dta; logged in $ROOT/elsewhere/tverror.log)"* ]]
  grep -q 'File not found error # 53 occured at program counter 10' tverror.log
}

@test "RACEDAY months after the race day on offer exits 8 until CLOCK CONFIRM, then runs it" {
  example_runner=(at_offset +1d)
  example docs/raceday-cron.md raceday-by-hand
  [ "$status" -eq 0 ]
  example_runner=(at_offset +200d)
  before=$(cat "$GAME/tvsetup.dta")
  example docs/raceday-cron.md raceday-by-hand
  [ "$status" -eq 8 ]
  output_has "Clock refused: this node's date, "
  output_has "No race day run."
  [ "$before" = "$(cat "$GAME/tvsetup.dta")" ]
  grep -q "Clock refused: this node's date" "$GAME/tverror.log"
  example docs/raceday-cron.md clock-check
  [ "$status" -eq 8 ]
  output_has "Race day on offer: "
  output_has "Clock refused: "
  example docs/raceday-cron.md clock-confirm
  [ "$status" -eq 0 ]
  output_has "Confirmed: the game takes "
  example docs/raceday-cron.md raceday-by-hand
  [ "$status" -eq 0 ]
  [[ $output == "Race day run. Next race day: "* ]]
  [ -e "$GAME/tvfinal.txt" ]
  example docs/raceday-cron.md clock-check
  [ "$status" -eq 0 ]
  output_has "The clock agrees with the game's dates."
}
