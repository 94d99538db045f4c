# Helpers for running the manual's shell examples under bats.
#
# A page marks each of its code blocks with an HTML comment on the line
# before it (a blank line may come between):
#   <!-- example: NAME -->   a shell example; a test in tests/docs/ runs it
#   <!-- not run: WHY -->    a block that is no command here (a file's
#                            contents, a BBS's configuration, ...)
# `example PAGE NAME` runs the block as written, with sh, in the test's
# fresh directory. The manual's absolute paths (/bbs/..., /backup/...) are
# put under that directory, so nothing outside it is touched.
#
# The test program gives TROTVANE_SOURCE (the source tree), TROTVANE_BUILD
# (its build directory) and CMAKE.

: "${TROTVANE_SOURCE:?}" "${TROTVANE_BUILD:?}"
CMAKE=${CMAKE:-cmake}

# The block after `<!-- example: NAME -->` in PAGE, without its indent.
example_text() {  # example_text PAGE NAME
  awk -v want="$2" -f "$TROTVANE_SOURCE/tests/docs/blocks.awk" -v mode=text \
    "$TROTVANE_SOURCE/$1"
}

# The absolute paths of the manual, rooted in the test's directory.
rooted() {
  sed -e "s#\\([ '\"=(]\\|^\\)/bbs/#\\1$ROOT/bbs/#g" \
      -e "s#\\([ '\"=(]\\|^\\)/backup/#\\1$ROOT/backup/#g" \
      -e "s#\\([ '\"=(]\\|^\\)/stage\\b#\\1$ROOT/stage#g"
}

# A crontab line's command: the five time fields dropped, and `\%` read
# as cron reads it.
cron_command() {
  sed -E -e 's/^([^ ]+ +){5}//' -e 's/\\%/%/g'
}

# Writes the example, rooted, to FILE (for a test that runs it itself).
example_script() {  # example_script PAGE NAME FILE [cron]
  local text
  text=$(example_text "$1" "$2")
  [ -n "$text" ] || { echo "no example '$2' in $1" >&2; return 1; }
  if [ "${4:-}" = cron ]; then text=$(printf '%s\n' "$text" | cron_command); fi
  printf '%s\n' "$text" | rooted > "$3"
}

# Runs the example with sh -e in the current directory; bats' `run` keeps
# its status and output.
example() {  # example PAGE NAME [cron]
  example_script "$1" "$2" "$BATS_TEST_TMPDIR/example.sh" "${3:-}" || return 1
  run "${example_runner[@]}" sh -e "$BATS_TEST_TMPDIR/example.sh"
}

# What runs the examples' sh: nothing in front unless a test sets it (to
# faketime, say).
example_runner=()

# A fresh root for the test, with the game installed in
# $ROOT/bbs/doors/trotvane as the install example leaves it.
fresh_root() {
  ROOT=$BATS_TEST_TMPDIR/root
  GAME=$ROOT/bbs/doors/trotvane
  mkdir -p "$ROOT"
  cd "$ROOT"
}

# One install a test file, copied for each test. Installs of one build
# directory share its install_manifest.txt, so they take turns.
installed_game() {
  fresh_root
  local template=$BATS_FILE_TMPDIR/installed
  if [ ! -d "$template" ]; then
    flock "$TROTVANE_BUILD/install.lock" \
      "$CMAKE" --install "$TROTVANE_BUILD" --prefix "$template.tmp" > "$BATS_FILE_TMPDIR/install.log" 2>&1
    mv "$template.tmp" "$template"
  fi
  mkdir -p "$(dirname "$GAME")"
  cp -a "$template" "$GAME"
}

# The game after the setup of docs/sysop-setup.md.
set_up_game() {
  installed_game
  mkdir -p "$ROOT/bbs/bulletins"
  cd "$GAME"
  example docs/sysop-setup.md setup-scripted
  [ "$status" -eq 0 ] || { echo "$output"; return 1; }
  cd "$ROOT"
}

# A DOOR.SYS for a remote caller on COM1 at 38400 (lines after the name
# are what the reader needs, nothing more).
write_door_sys() {  # write_door_sys PATH NAME
  mkdir -p "$(dirname "$1")"
  printf '%s\r\n' COM1: 38400 8 1 38400 Y Y Y Y "$2" "Anytown" 555-1212 555-1212 \
    secret 100 5 01-01-2026 3600 60 GR 23 Y > "$1"
}

write_door32_sys() {  # write_door32_sys PATH NAME
  mkdir -p "$(dirname "$1")"
  printf '%s\r\n' 0 -1 38400 "Test BBS" 1 "$2" "$2" 100 60 1 1 > "$1"
}

# Fails the test, showing the output, unless the output holds TEXT.
output_has() {
  case $output in
    *"$1"*) return 0 ;;
  esac
  printf 'expected in the output: %s\n--- output:\n%s\n' "$1" "$output" >&2
  return 1
}

# Waits (up to 20 s, polling) until FILE holds TEXT.
wait_for() {  # wait_for FILE TEXT
  local i
  for i in $(seq 200); do
    grep -aqF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  printf 'timed out waiting for: %s\n--- %s:\n' "$2" "$1" >&2
  cat -v "$1" >&2
  return 1
}

# Plays a remote visit over pipes: COMMAND... runs in the background with
# its input from a FIFO; the caller presses a key at "Press a key...",
# quits at the main menu and confirms. Leaves the exit status in
# $visit_status and the bytes sent in $BATS_TEST_TMPDIR/visit.out.
visit_to_menu_and_quit() {  # visit_to_menu_and_quit COMMAND...
  local fifo=$BATS_TEST_TMPDIR/keys out=$BATS_TEST_TMPDIR/visit.out pid
  rm -f "$fifo" "$out"
  mkfifo "$fifo"
  "$@" < "$fifo" > "$out" 2> "$BATS_TEST_TMPDIR/visit.err" &
  pid=$!
  exec 7> "$fifo"
  wait_for "$out" "Press a key..." || { exec 7>&-; wait "$pid"; return 1; }
  printf x >&7
  wait_for "$out" "Main Menu" || { exec 7>&-; wait "$pid"; return 1; }
  printf Q >&7
  wait_for "$out" "You want to quit?" || { exec 7>&-; wait "$pid"; return 1; }
  printf Y >&7
  wait_for "$out" "Thanks for playing" || { exec 7>&-; wait "$pid"; return 1; }
  exec 7>&-
  visit_status=0
  wait "$pid" || visit_status=$?
}

# Runs COMMAND... with the clock moved by OFFSET (libfaketime's form: +1d).
# libfaketime is preloaded directly: the faketime wrapper's named
# semaphore fails now and then when several run at once.
at_offset() {  # at_offset OFFSET COMMAND...
  local lib offset=$1
  shift
  lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
  [ -n "$lib" ] || { echo "libfaketime is not installed (Debian package faketime)" >&2; return 1; }
  LD_PRELOAD=$lib FAKETIME="$offset" FAKETIME_DONT_RESET=1 "$@"
}
