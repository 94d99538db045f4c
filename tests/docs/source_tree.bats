#!/usr/bin/env bats
# The pages' commands that work in the source tree, run in a copy of it:
# the install of README.md, docs/sysop-setup.md and docs/upgrade.md, and a
# fresh scripts/play-demo.sh under tmux, whose R shows a race at once.

load docs

setup_file() {
  export SRC=$BATS_FILE_TMPDIR/source
  mkdir -p "$SRC"
  # The tracked files as they are now, without any build directory.
  (cd "$TROTVANE_SOURCE" && git ls-files -z | xargs -0 tar -cf - --) | tar -xf - -C "$SRC"
}

setup() {
  ROOT=$BATS_FILE_TMPDIR/root
  GAME=$ROOT/bbs/doors/trotvane
  mkdir -p "$ROOT"
  cd "$SRC"
}

# README.md's play-demo command started in a tmux session of its own,
# 80 by 25, and what its screen shows.
start_demo() {  # start_demo SESSION
  session=$1
  example_script README.md play-demo "$BATS_TEST_TMPDIR/demo.sh"
  tmux -L "$session" new-session -d -x 80 -y 25 -s demo "cd '$SRC' && sh -e '$BATS_TEST_TMPDIR/demo.sh'; sleep 30"
}
screen() { tmux -L "$session" capture-pane -p -t demo; }
keys() { tmux -L "$session" send-keys -t demo "$@"; }
# Waits (polling, up to STEPS tenths of a second: a build comes first)
# until the screen shows TEXT.
until_screen() {  # until_screen TEXT [STEPS]
  local i
  for i in $(seq "${2:-3000}"); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  screen; tmux -L "$session" kill-server; false
}

@test "the install of README.md, then of the setup page and the upgrade page over it" {
  # The build is the examples' own; only its parallelism is set here.
  export CMAKE_BUILD_PARALLEL_LEVEL=4
  example README.md install-readme
  [ "$status" -eq 0 ] || { echo "$output" | tail -20; false; }
  [ -x "$GAME/bin/trotvane" ]
  for f in "$SRC"/assets/*; do cmp -s "$f" "$GAME/$(basename "$f")"; done
  example docs/sysop-setup.md install-setup-page
  [ "$status" -eq 0 ]
  output_has "Up to date: $GAME/tvjocks.dta"
  echo "my own instructions" > "$GAME/tvplayer.doc"
  example docs/upgrade.md install-upgrade-page
  [ "$status" -eq 0 ]
  output_has "Kept: $GAME/tvplayer.doc"
  [ "$(cat "$GAME/tvplayer.doc")" = "my own instructions" ]
  cmp -s "$SRC/assets/tvplayer.doc" "$GAME/tvplayer.doc.new"
  example docs/upgrade.md upgrade-compare
  [ "$status" -ne 0 ]  # diff -u exits 1: the files differ
  output_has "tvplayer.doc.new"
  output_has "+++ tvplayer.doc.new"
}

# A fresh machine has only what play-demo.sh installs and what README.md
# names: every library the build looks up must be among them.
@test "the packages play-demo.sh installs hold every library the build looks up" {
  demo_packages=$(sed -n 's/^packages="\(.*\)"$/\1/p' scripts/play-demo.sh)
  [ -n "$demo_packages" ]
  readme=$(tr '\n' ' ' < README.md)
  modules=$(sed -n 's/^pkg_check_modules([A-Z_]* REQUIRED IMPORTED_TARGET \([a-z0-9_-]*\))$/\1/p' CMakeLists.txt)
  [ -n "$modules" ]
  for module in $modules; do
    pc="$(pkg-config --variable=pcfiledir "$module")/$module.pc"
    package=$(dpkg-query -S "$pc" | head -1 | cut -d: -f1)
    [ -n "$package" ]
    [[ " $demo_packages " == *" $package "* ]] || { echo "play-demo.sh lacks $package"; false; }
    [[ $readme == *"$package"* ]] || { echo "README.md lacks $package"; false; }
  done
}

@test "a fresh scripts/play-demo.sh in tmux: R shows a race on the first day" {
  export CMAKE_BUILD_PARALLEL_LEVEL=4
  start_demo trotvane-docs-$$
  until_screen "Enter your FIRST and LAST names:"
  tmux -L "$session" send-keys -t demo "Demo Player" Enter
  until_screen "Press a key..."
  tmux -L "$session" send-keys -t demo x
  until_screen "Main Menu"
  tmux -L "$session" send-keys -t demo R
  until_screen "Race ["
  tmux -L "$session" send-keys -t demo 1
  until_screen "Downs"
  shown=$(screen)
  tmux -L "$session" kill-server
  [[ $shown != *"hasn't been run"* ]]
  [[ $shown == *"Race: 1"* ]]
}

@test "the demo's players: Ada is offered the races she bet on, S ranks them, V shows the bets on offer" {
  # The demo the test before made is kept: play-demo.sh starts it again.
  [ -f "$SRC/demo/tvplayer.dta" ]
  start_demo trotvane-demo-$$
  until_screen "Enter your FIRST and LAST names:"
  keys "Ada Lovelace" Enter
  until_screen "Press a key..."
  keys x
  until_screen "The races have run, and you have bets wagered!"
  keys Y
  until_screen "Race Results"
  keys Q
  until_screen "Main Menu"
  keys S
  until_screen "Score Sheet"
  sheet=$(screen)
  keys x
  until_screen "Main Menu"
  keys V
  until_screen "Race ["
  keys 1
  until_screen "Current Bets of All Players"
  bets=$(screen)
  tmux -L "$session" kill-server
  for name in "Ada Lovelace" "Bob Trotter" "Cleo Gallop"; do [[ $sheet == *"$name"* ]]; done
  [[ $bets == *"Bob Trotter"*'$  40  on '* ]]
}
