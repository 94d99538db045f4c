#!/usr/bin/env bats
# README.md's launch line reaches the main menu from a BBS's own directory,
# and docs/upgrade.md's renaming of the horses turns an older horse list
# into this release's, keeping every other line and every record.

load docs

setup() { set_up_game; }

@test "README.md's launch line reaches the main menu" {
  write_door_sys "$ROOT/bbs/node1/DOOR.SYS" "Rita Readme"
  example_script README.md launch-readme "$BATS_TEST_TMPDIR/launch.sh"
  cd "$ROOT"  # the BBS's directory: the line changes to the game's
  visit_to_menu_and_quit sh -e "$BATS_TEST_TMPDIR/launch.sh"
  [ "$visit_status" -eq 0 ]
  [ ! -s "$BATS_TEST_TMPDIR/visit.err" ]
  [ ! -e "$GAME/tverror.log" ]
  grep -q "Rita Readme" "$GAME/tvplayer.dta"
}

@test "the upgrade page's sed renames the five horses of an older list and nothing else" {
  cd "$GAME"
  # An older list: the five old names, and a season's records on another
  # line, which the renaming must keep.
  sed -e 's/^"Rain in a Teacup",/"Pocket Full of Rain",/' \
      -e 's/^"Late Night Ferry",/"Midnight Turnstile",/' \
      -e "s/^\"Drover's Luck\",/\"Thistledown Rover's Luck\",/" \
      -e 's/^"Dunmore Squall",/"Storm Over Dunmore Hill",/' \
      -e 's/^"Fogbound Nellie",/"Foggy Bottom Belle",/' \
      -e '1s/,[0-9]*,[0-9]*$/,12,40/' \
      "$TROTVANE_SOURCE/assets/tvhorses.dta" > tvhorses.dta
  expected=$(sed '1s/,[0-9]*,[0-9]*$/,12,40/' "$TROTVANE_SOURCE/assets/tvhorses.dta")
  [ "$(grep -c 'Pocket Full of Rain' tvhorses.dta)" -eq 1 ]
  example docs/upgrade.md upgrade-rename-horses
  [ "$status" -eq 0 ]
  [ "$(cat tvhorses.dta)" = "$expected" ]
  # Run again on the renamed list, it changes nothing.
  example docs/upgrade.md upgrade-rename-horses
  [ "$status" -eq 0 ]
  [ "$(cat tvhorses.dta)" = "$expected" ]
}
