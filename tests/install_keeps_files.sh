#!/bin/sh
# Installing over a game directory keeps the sysop's files: a supplied file
# that differs there stays, the new one lands beside it as NAME.new, and
# identical or missing files need nothing of the sort.
#   tests/install_keeps_files.sh <build dir> <source dir>
set -eu

build=$1
# Installs of one build directory share its install_manifest.txt: the
# manual's tests install it too, so they take turns (flock).
src=$2
cmake=${CMAKE:-cmake}
work=$(mktemp -d "${TMPDIR:-/tmp}/trotvane-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
game=$work/game
fail=0

check() {  # check <description> <command...>
  what=$1; shift
  if ! "$@"; then
    echo "FAIL: $what" >&2
    fail=1
  fi
}

install_game() {  # install_game <log file> [extra cmake --install arguments]
  log=$1; shift
  flock "$build/install.lock" "$cmake" --install "$build" --prefix "$game" "$@" > "$log" 2>&1 || {
    cat "$log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
  }
}

supplied=$(cd "$src/assets" && ls)

# A first install into an empty directory: everything, and no .new file.
install_game "$work/first.log"
check "the program is installed" test -x "$game/bin/trotvane"
for f in $supplied; do
  check "first install has $f" cmp -s "$src/assets/$f" "$game/$f"
  check "first install makes no $f.new" test ! -e "$game/$f.new"
done

# The sysop edits the instructions, the game rewrites the horses' records,
# and a file goes missing.
printf 'Our own house rules.\r\n' >> "$game/tvplayer.doc"
cp "$game/tvplayer.doc" "$work/edited.doc"
printf '"Local Hero",50,0,9,9\r\n' >> "$game/tvhorses.dta"
cp "$game/tvhorses.dta" "$work/horses.dta"
rm "$game/tvjocks.dta"

install_game "$work/second.log"
check "the edited tvplayer.doc is kept" cmp -s "$work/edited.doc" "$game/tvplayer.doc"
check "the new tvplayer.doc is beside it" cmp -s "$src/assets/tvplayer.doc" "$game/tvplayer.doc.new"
check "the rewritten tvhorses.dta is kept" cmp -s "$work/horses.dta" "$game/tvhorses.dta"
check "the new tvhorses.dta is beside it" cmp -s "$src/assets/tvhorses.dta" "$game/tvhorses.dta.new"
check "the missing tvjocks.dta is installed" cmp -s "$src/assets/tvjocks.dta" "$game/tvjocks.dta"
check "the missing tvjocks.dta needs no .new" test ! -e "$game/tvjocks.dta.new"
check "the install says tvplayer.doc was kept" grep -q "Kept: $game/tvplayer.doc .*tvplayer.doc.new" "$work/second.log"
for f in $supplied; do
  case $f in tvplayer.doc|tvhorses.dta|tvjocks.dta) continue ;; esac
  check "$f is untouched" cmp -s "$src/assets/$f" "$game/$f"
  check "identical $f gets no .new" test ! -e "$game/$f.new"
  check "the install says $f is up to date" grep -q "Up to date: $game/$f\$" "$work/second.log"
done

# Under DESTDIR (packaging) the same rules apply inside the staging tree.
DESTDIR=$work/stage flock "$build/install.lock" "$cmake" --install "$build" --prefix /bbs/doors/trotvane > "$work/stage.log" 2>&1
check "DESTDIR install has the supplied files" cmp -s "$src/assets/tvplayer.doc" "$work/stage/bbs/doors/trotvane/tvplayer.doc"
printf 'x\r\n' >> "$work/stage/bbs/doors/trotvane/tvconfig.dta"
DESTDIR=$work/stage flock "$build/install.lock" "$cmake" --install "$build" --prefix /bbs/doors/trotvane > "$work/stage2.log" 2>&1
check "DESTDIR install keeps an edited tvconfig.dta" test -e "$work/stage/bbs/doors/trotvane/tvconfig.dta.new"

if [ "$fail" -ne 0 ]; then
  echo "--- second install:" >&2
  cat "$work/second.log" >&2
  exit 1
fi
echo "install keeps the game directory's files"
