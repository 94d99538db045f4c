#!/usr/bin/env bats
# docs/bbs/: the wrapper scripts of the common page and the launch lines of
# Mystic, Talisman, Magicka and Maximus, run as each page writes them, with
# the drop file the page says that BBS writes, where it writes it; and each
# page's league settings, read by the game as its league file.

load docs

setup() { set_up_game; }

# Puts the example NAME of PAGE into the game directory as an executable
# script FILE.
install_script() {  # install_script PAGE NAME FILE
  example_script "$1" "$2" "$GAME/$3"
  chmod +x "$GAME/$3"
}

# The node-number wrapper of the common page with its last line (the
# drop file's path) replaced by the line of PAGE's example NAME.
install_node_wrapper_for() {  # install_node_wrapper_for PAGE NAME FILE
  example_script docs/bbs/README.md bbs-wrapper-node "$BATS_TEST_TMPDIR/wrapper"
  example_script "$1" "$2" "$BATS_TEST_TMPDIR/line"
  { sed '$d' "$BATS_TEST_TMPDIR/wrapper"; cat "$BATS_TEST_TMPDIR/line"; } > "$GAME/$3"
  chmod +x "$GAME/$3"
}

# A visit that reached the menu and left nothing on standard error or in
# the log.
clean_visit() {
  [ "$visit_status" -eq 0 ]
  [ ! -s "$BATS_TEST_TMPDIR/visit.err" ]
  [ ! -e "$GAME/tverror.log" ]
}

@test "the common page's wrappers: by node number and by the drop file's path" {
  install_script docs/bbs/README.md bbs-wrapper-node trotvane.sh
  install_script docs/bbs/README.md bbs-wrapper-path trotvane-path.sh
  write_door32_sys "$ROOT/bbs/nodes/node4/door32.sys" "Nell Node"
  cd "$ROOT"  # the BBS's own directory, not the game's
  visit_to_menu_and_quit "$GAME/trotvane.sh" 4
  clean_visit
  write_door_sys "$ROOT/bbs/nodes/node5/DOOR.SYS" "Pat Path"
  visit_to_menu_and_quit "$GAME/trotvane-path.sh" "$ROOT/bbs/nodes/node5/DOOR.SYS"
  clean_visit
}

@test "the wrappers hand a wrong start back with status 0 and nothing on standard error" {
  install_script docs/bbs/README.md bbs-wrapper-node trotvane.sh
  install_script docs/bbs/README.md bbs-wrapper-path trotvane-path.sh
  cd "$ROOT"
  for args in "" "4;touch $ROOT/x" "../1" "4x"; do
    "$GAME/trotvane.sh" $args < /dev/null > out.txt 2> err.txt
    [ ! -s out.txt ] && [ ! -s err.txt ]
  done
  "$GAME/trotvane-path.sh" "$ROOT/bbs/nodes/none/door32.sys" < /dev/null > out.txt 2> err.txt
  [ ! -s out.txt ] && [ ! -s err.txt ]
  [ ! -e "$ROOT/x" ]
  [ ! -e "$GAME/tverror.log" ]
}

@test "Mystic: the wrapper on its temporary directory's DOOR32.SYS (telnet, a socket not handed over)" {
  install_script docs/bbs/README.md bbs-wrapper-path trotvane-path.sh
  temp=$ROOT/bbs/mystic/temp1
  mkdir -p "$temp"
  # As Mystic writes it for a telnet caller: comm type 2 and its socket's
  # number, which names nothing in the door's process, so standard I/O.
  printf '%s\r\n' 2 7 38400 "Mystic BBS" 3 "Myra Stick" "Myra" 20 45 1 1 > "$temp/door32.sys"
  example_script docs/bbs/mystic.md mystic-launch "$BATS_TEST_TMPDIR/launch"
  line=$(sed "s#%P#$temp/#g" "$BATS_TEST_TMPDIR/launch")
  [[ $line == "$GAME/trotvane-path.sh $temp/door32.sys" ]]
  cd "$ROOT/bbs/mystic"
  visit_to_menu_and_quit sh -c "$line"
  clean_visit
  grep -q "Myra Stick" "$GAME/tvplayer.dta"
}

# A visit through the node wrapper with the last line of BBS's page
# (example NAME): its DOOR.SYS in that BBS's node directory, node 2 as $1.
node_wrapper_visit() {  # node_wrapper_visit BBS NAME
  local bbs=$1
  install_node_wrapper_for "docs/bbs/$bbs.md" "$2" "$bbs.sh"
  grep -q "^exec bin/trotvane \"$ROOT/bbs/$bbs/node\$1/door.sys\"\$" "$GAME/$bbs.sh"
  write_door_sys "$ROOT/bbs/$bbs/node2/door.sys" "Tal ${bbs^}"
  cd "$ROOT/bbs/$bbs"
  visit_to_menu_and_quit "$GAME/$bbs.sh" 2
  clean_visit
  grep -q "Tal ${bbs^}" "$GAME/tvplayer.dta"
}

@test "Talisman and Magicka: the node wrapper with each page's DOOR.SYS line, node number as \$1" {
  node_wrapper_visit talisman talisman-launch
  node_wrapper_visit magicka magicka-launch
}

@test "Maximus: the wrapper writes a DOOR32.SYS from node, minutes and name, and the visit plays" {
  install_script docs/bbs/maximus.md maximus-wrapper trotvane-max.sh
  cd "$ROOT"
  visit_to_menu_and_quit "$GAME/trotvane-max.sh" 3 45 Max Imus
  clean_visit
  drop=$GAME/nodes/node3/door32.sys
  [ "$(sed -n 6p "$drop" | tr -d '\r')" = "Max Imus" ]
  [ "$(sed -n 9p "$drop" | tr -d '\r')" = 45 ]
  grep -q "Max Imus" "$GAME/tvplayer.dta"
  # Arguments that are no numbers: back to the BBS, nothing started.
  "$GAME/trotvane-max.sh" x 45 Max < /dev/null > out.txt 2> err.txt
  [ ! -s out.txt ] && [ ! -s err.txt ]
  [ ! -e "$GAME/tverror.log" ]
}

@test "each page's league lines make a league file LEAGUE STATUS reads: a secure inbound, a BSO outbound" {
  cd "$GAME"
  key=$(printf 'ab%.0s' $(seq 32))
  for example in synchronet-league mystic-league enigma-league wwiv-league talisman-league \
    magicka-league maximus-league
  do
    bbs=${example%-league}
    lines=$(example_text "docs/bbs/$bbs.md" "$example")
    [ -n "$lines" ]
    # The three settings, each once, and the inbound never the unsecure one.
    for name in inbound outbound flow; do
      [ "$(printf '%s\n' "$lines" | grep -c "^$name = /")" -eq 1 ] || { echo "$bbs: $name"; false; }
    done
    [[ $lines != *nonsecure* && $lines != *unsecure* ]]
    { printf '[league]\nname = WESTRING\ncoordinator = 1\nboard = 2\n%s\n' "$lines"
      printf '[board %s]\naddress = 2:5020/%s\nkey = %s\n' 1 1 "$key" 2 2 "$key"; } > tvleague.ini
    run bin/trotvane LEAGUE STATUS
    [ "$status" -eq 0 ] || { echo "$bbs: $output"; false; }
    output_has "League WESTRING: this board is 2, a member."
  done
  [ ! -e tverror.log ]
}
