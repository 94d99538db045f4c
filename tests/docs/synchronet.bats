#!/usr/bin/env bats
# The Synchronet installer file in step with docs/bbs/synchronet.md: its
# door command line is the page's, reaches the menu with %n made the node
# directory, and its event runs the race day.

load docs

setup() { set_up_game; }

ini_value() {  # ini_value SECTION KEY
  awk -v sec="[$1]" -v key="$2" '
    /^\[/ { in_sec = ($0 == sec) }
    in_sec && $1 == key && $2 == "=" { sub(/^[^=]*= */, ""); print; exit }
  ' "$GAME/install-xtrn.ini"
}

@test "install-xtrn.ini's door command is the page's and reaches the main menu" {
  cmd=$(ini_value prog:TROTVANE cmd)
  [ "$cmd" = "bin/trotvane %nDOOR32.SYS" ]
  grep -qF "| Command Line | \`$cmd\` (see below) |" "$TROTVANE_SOURCE/docs/bbs/synchronet.md"
  [ "$(ini_value prog:TROTVANE type)" = XTRN_DOOR32 ]
  write_door32_sys "$ROOT/bbs/node1/DOOR32.SYS" "Eve Caller"
  cd "$GAME"  # the start-up directory
  visit_to_menu_and_quit sh -c "${cmd//%n/$ROOT/bbs/node1/}"
  [ "$visit_status" -eq 0 ]
  [ ! -e tverror.log ]
}

@test "install-xtrn.ini's event runs RACEDAY as the page says" {
  cmd=$(ini_value event:TVRACEDY cmd)
  [ "$cmd" = "bin/trotvane RACEDAY" ]
  grep -qF "command line \`$cmd\`" "$TROTVANE_SOURCE/docs/bbs/synchronet.md"
  # The time, in minutes after midnight, is the page's; every day is set.
  minutes=$(ini_value event:TVRACEDY time)
  at=$(printf '%02d:%02d' $((minutes / 60)) $((minutes % 60)))
  grep -qF "RACEDAY\` at $at" "$TROTVANE_SOURCE/docs/bbs/synchronet.md"
  [ "$(ini_value event:TVRACEDY days)" = 127 ]
  cd "$GAME"
  run at_offset +1d sh -c "$cmd"
  [ "$status" -eq 0 ]
  [[ $output == "Race day run. Next race day: "* ]]
}
