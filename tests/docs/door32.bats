#!/usr/bin/env bats
# docs/door32.md and docs/ports.md: the DOOR32.SYS launch lines reach the
# main menu over standard I/O, switches and all.

load docs

setup() { set_up_game; }

@test "the DOOR32.SYS command line of docs/door32.md reaches the main menu" {
  write_door32_sys "$ROOT/bbs/node3/door32.sys" "Cy Caller"
  example_script docs/door32.md door32-launch "$BATS_TEST_TMPDIR/launch.sh"
  visit_to_menu_and_quit sh -e "$BATS_TEST_TMPDIR/launch.sh"
  [ "$visit_status" -eq 0 ]
  [ ! -e "$GAME/tverror.log" ]
}

@test "the DOOR32.SYS line with --utf8 --idle=5 of docs/ports.md reaches the main menu in UTF-8" {
  write_door32_sys "$ROOT/bbs/node1/door32.sys" "Di Caller"
  example_script docs/ports.md ports-door32-switches "$BATS_TEST_TMPDIR/launch.sh"
  visit_to_menu_and_quit sh -e "$BATS_TEST_TMPDIR/launch.sh"
  [ "$visit_status" -eq 0 ]
  # A box-drawing character of the menu screen, as UTF-8.
  grep -aq $'\xe2\x95' "$BATS_TEST_TMPDIR/visit.out"
  [ ! -e "$GAME/tverror.log" ]
}

@test "the DOOR32.SYS line with --reader of docs/ports.md reaches the main menu in plain lines" {
  write_door32_sys "$ROOT/bbs/node1/door32.sys" "Ed Caller"
  example_script docs/ports.md ports-reader-switch "$BATS_TEST_TMPDIR/launch.sh"
  visit_to_menu_and_quit sh -e "$BATS_TEST_TMPDIR/launch.sh"
  [ "$visit_status" -eq 0 ]
  grep -aqx $'\\[H\\]orse Reviews\r' "$BATS_TEST_TMPDIR/visit.out"
  # Not one code: no ESC, no AVATAR ^V, nothing above 127.
  run env LC_ALL=C grep -aq $'[\x1b\x16\x80-\xff]' "$BATS_TEST_TMPDIR/visit.out"
  [ "$status" -eq 1 ]
  [ ! -e "$GAME/tverror.log" ]
}
