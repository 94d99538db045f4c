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
