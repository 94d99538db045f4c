#!/usr/bin/env bats
# docs/sysop-setup.md: the scripted setup, run as the page shows it, leaves
# a door that a DOOR.SYS and a DOOR32.SYS caller reach the main menu of.

load docs

setup() { installed_game; }

@test "the scripted setup leaves a game and a doorctrl.ini for COM1 on standard I/O" {
  cd "$GAME"
  example docs/sysop-setup.md setup-scripted
  [ "$status" -eq 0 ]
  output_has "Next race day:"
  # Off a terminal the questions' lines end in LF alone.
  [[ $output != *$'\r'* ]]
  [ ! -e tverror.log ]
  for f in tvconfig.dta tvsetup.dta tvresult.rc1 tvresult.rc2 tvresult.rc3; do [ -f "$f" ]; done
  for f in tvtop15.ans tvtop15.avt tvtop15.asc; do [ -f "$ROOT/bbs/bulletins/$f" ]; done
  [ "$(tr -d '\r' < doorctrl.ini)" = "$(printf '%s\n' com=1 address=3f8 irq=4 \
      'dte=connect rate' comdriver=fossil initfossil=true flowcontrol=cts)" ]
  [ "$(sed -n 1p tvconfig.dta | tr -d '\r')" = "My BBS" ]
  [[ "$output" != *"has no section for any COM port"* ]]
}

@test "a setup that leaves no doorctrl.ini says so as its last line" {
  cd "$GAME"
  [ ! -e doorctrl.ini ]
  printf '%s\n' 'My BBS' Ada Sysop '' '' '' '' 1 '' YNx > answers.txt
  run setsid -w bin/trotvane SETUP < answers.txt
  [ "$status" -eq 0 ]
  [ ! -e doorctrl.ini ]
  # The line the page shows, as the last line of the output.
  shown=$(sed -n '/^<!-- not run: the setup.s last line/,/^    doorctrl/p' \
    "$TROTVANE_SOURCE/docs/sysop-setup.md" | tail -n 1 | sed 's/^    //')
  [ -n "$shown" ]
  [ "$(printf '%s\n' "$output" | tail -n 1)" = "$shown" ]
}

@test "after the scripted setup a DOOR.SYS and a DOOR32.SYS visit reach the main menu" {
  cd "$GAME"
  example docs/sysop-setup.md setup-scripted
  [ "$status" -eq 0 ]
  write_door_sys "$ROOT/bbs/node1/DOOR.SYS" "Ada Caller"
  visit_to_menu_and_quit bin/trotvane "$ROOT/bbs/node1/DOOR.SYS"
  [ "$visit_status" -eq 0 ]
  write_door32_sys "$ROOT/bbs/node2/door32.sys" "Bob Caller"
  visit_to_menu_and_quit bin/trotvane "$ROOT/bbs/node2/door32.sys"
  [ "$visit_status" -eq 0 ]
  [ ! -e tverror.log ]
  [ ! -s "$BATS_TEST_TMPDIR/visit.err" ]
}

@test "the answers-file setup writes the files the scripted setup writes, and its door plays" {
  # The scripted form's files, in a copy of the game made before either ran.
  cp -a "$GAME" "$ROOT/console-form"
  (cd "$ROOT/console-form" && example docs/sysop-setup.md setup-scripted && [ "$status" -eq 0 ])
  cd "$GAME"
  example docs/sysop-setup.md setup-answers
  [ "$status" -eq 0 ]
  output_has "Next race day:"
  [[ $output != *"Default = ["* ]]
  [[ $output != *$'\r'* ]]
  for f in tvconfig.dta doorctrl.ini; do cmp "$f" "$ROOT/console-form/$f"; done
  [ ! -e tvweb.ini ] && [ ! -e "$ROOT/console-form/tvweb.ini" ]
  [ ! -e tverror.log ]
  for f in tvtop15.ans tvtop15.avt tvtop15.asc; do [ -f "$ROOT/bbs/bulletins/$f" ]; done
  write_door_sys "$ROOT/bbs/node1/DOOR.SYS" "Ada Caller"
  visit_to_menu_and_quit bin/trotvane "$ROOT/bbs/node1/DOOR.SYS"
  [ "$visit_status" -eq 0 ]
}

@test "an answers file with a value the setup does not take: the page's lines, status 1, nothing written" {
  cd "$GAME"
  ls -A > "$BATS_TEST_TMPDIR/before"
  example docs/sysop-setup.md setup-answers-refused
  [ "$status" -eq 0 ]  # the example's `|| echo` keeps sh -e going
  shown=$(sed -n '/^<!-- not run: the example.s output/,/^    exit status/p' \
    "$TROTVANE_SOURCE/docs/sysop-setup.md" | sed -n 's/^    //p' |
    sed "s#/bbs/doors/trotvane#$GAME#")
  [ -n "$shown" ]
  [ "$output" = "$shown" ]
  # Only the answers file and the log are new.
  ls -A | grep -vx -e wrong-answers.txt -e tverror.log -e trotvane.lck > "$BATS_TEST_TMPDIR/after"
  grep -vx trotvane.lck "$BATS_TEST_TMPDIR/before" | diff - "$BATS_TEST_TMPDIR/after"
  grep -q "Answers refused: wrong-answers.txt line 1: days_between_races = 4" tverror.log
}
