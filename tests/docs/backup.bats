#!/usr/bin/env bats
# docs/backup.md: the backups while the game runs, as the page writes them,
# take the game's state and leave the lock file, temporary files and the
# program out, and wait for a node that holds the lock.

load docs

setup() {
  set_up_game
  mkdir -p "$ROOT/backup/trotvane"
  # A player with a bet, and a temporary file a crash left behind.
  write_door_sys "$ROOT/bbs/node1/DOOR.SYS" "Bo Backup"
  cd "$GAME"
  visit_to_menu_and_quit bin/trotvane "$ROOT/bbs/node1/DOOR.SYS"
  : > "$GAME/.tvtmp.crashed"
}

# A test that failed part-way leaves nothing running: bats waits for
# whatever still holds its output.
teardown() {
  [ -z "${release:-}" ] || touch "$release"
  local pid
  for pid in ${holder:-} ${visit:-} ${arrival:-} ${backup:-}; do kill "$pid" 2>/dev/null || true; done
}

archive() { echo "$ROOT/backup/trotvane-$(date +%F).tar.gz"; }

# The archive holds the game's state, as it is in the directory, and none
# of what the page leaves out.
check_archive() {
  local list
  list=$(tar -tzf "$(archive)")
  for f in tvconfig.dta tvhorses.dta tvplayer.dta tvsetup.dta tvresult.rc1 doorctrl.ini; do
    [[ $list == *"./$f"* ]]
    tar -xzOf "$(archive)" "./$f" | cmp - "$GAME/$f"
  done
  [[ $list != *trotvane.lck* ]]
  [[ $list != *.tvtmp.* ]]
  [[ $list != *./bin* ]]
}

@test "the tar backup holds the game's state without the lock, temporary files and program" {
  cd "$ROOT"
  example docs/backup.md backup-tar
  [ "$status" -eq 0 ]
  check_archive
}

@test "the tar backup waits for a node that holds the lock" {
  cd "$GAME"
  # -o: only the flock process holds the lock, so killing it frees the lock.
  flock -o trotvane.lck sleep 30 &
  holder=$!
  while flock -n trotvane.lck true; do sleep 0.1; done
  example_script docs/backup.md backup-tar "$BATS_TEST_TMPDIR/backup.sh"
  sh -e "$BATS_TEST_TMPDIR/backup.sh" &
  backup=$!
  sleep 1
  [ ! -e "$(archive)" ] || { kill "$holder"; false; }
  kill "$holder"
  wait "$backup"
  check_archive
}

@test "the copy of the files copies the game's state, with or without a journal" {
  cd "$ROOT"
  example docs/backup.md backup-files
  [ "$status" -eq 0 ] || { echo "$output"; false; }
  for f in tvconfig.dta tvhorses.dta tvplayer.dta tvsetup.dta tvresult.rc1 tvresult.rc3 tvplayer.doc; do
    cmp "$GAME/$f" "$ROOT/backup/trotvane/$f"
  done
  [ ! -e "$ROOT/backup/trotvane/tvrace.jnl" ] && [ ! -e "$ROOT/backup/trotvane/tvfinal.txt" ]
  # With a month end's listing and a journal, both are copied; the next
  # copy without a journal removes the older one.
  echo "journal" > "$GAME/tvrace.jnl"
  echo "listing" > "$GAME/tvfinal.txt"
  example docs/backup.md backup-files
  [ "$status" -eq 0 ]
  cmp "$GAME/tvrace.jnl" "$ROOT/backup/trotvane/tvrace.jnl"
  cmp "$GAME/tvfinal.txt" "$ROOT/backup/trotvane/tvfinal.txt"
  rm "$GAME/tvrace.jnl"
  example docs/backup.md backup-files
  [ "$status" -eq 0 ]
  [ ! -e "$ROOT/backup/trotvane/tvrace.jnl" ]
}

@test "the crontab line's command makes the same archive" {
  cd "$ROOT"
  example docs/backup.md backup-cron cron
  [ "$status" -eq 0 ]
  check_archive
}

# A remote caller over pipes on node NODE, started in the background: keys
# go in through descriptor FD, what he was sent is in $BATS_TEST_TMPDIR/TAG.out.
start_caller() {  # start_caller NAME NODE TAG FD
  local fifo=$BATS_TEST_TMPDIR/$3.keys
  write_door_sys "$ROOT/bbs/node$2/DOOR.SYS" "$1"
  rm -f "$fifo" "$BATS_TEST_TMPDIR/$3.out"
  mkfifo "$fifo"
  (cd "$GAME" && exec bin/trotvane "$ROOT/bbs/node$2/DOOR.SYS") < "$fifo" \
    > "$BATS_TEST_TMPDIR/$3.out" 2> "$BATS_TEST_TMPDIR/$3.err" &
  caller_pid=$!
  eval "exec $4> \"\$fifo\""
}

# One caller on node 2 (`press`, `seen`), another on node 3 (`press_arrival`,
# `seen_by_arrival`).
start_visit() { start_caller "$1" 2 visit 7; visit=$caller_pid; }
press() { printf %s "$1" >&7; }
seen() { wait_for "$BATS_TEST_TMPDIR/visit.out" "$1"; }
start_arrival() { start_caller "$1" 3 arrival 8; arrival=$caller_pid; }
press_arrival() { printf %s "$1" >&8; }
seen_by_arrival() { wait_for "$BATS_TEST_TMPDIR/arrival.out" "$1"; }

busy_line="The game is busy on another node: one moment, please..."

@test "callers sign in and play while the tar backup holds the lock shared; the quit waits for it" {
  # A tar that takes its time, as over a large directory: it starts once
  # the test lets it.
  mkdir -p "$BATS_TEST_TMPDIR/slow"
  release=$BATS_TEST_TMPDIR/release
  printf '#!/bin/sh\nwhile [ ! -e %s ]; do sleep 0.1; done\nexec %s "$@"\n' \
    "$release" "$(command -v tar)" > "$BATS_TEST_TMPDIR/slow/tar"
  chmod +x "$BATS_TEST_TMPDIR/slow/tar"
  cd "$GAME"
  example_script docs/backup.md backup-tar "$BATS_TEST_TMPDIR/backup.sh"
  PATH="$BATS_TEST_TMPDIR/slow:$PATH" sh -e "$BATS_TEST_TMPDIR/backup.sh" &
  backup=$!
  while flock -n trotvane.lck true; do sleep 0.1; done
  before=$(cksum < tvplayer.dta)
  start_visit "Sue Shared"
  seen "Press a key..."
  press x
  seen "Main Menu"
  # Told why the sign-in paused; its write waits for the copy, the visit
  # does not.
  grep -aqF "$busy_line" "$BATS_TEST_TMPDIR/visit.out"
  [ "$(cksum < tvplayer.dta)" = "$before" ]
  press Q
  seen "You want to quit?"
  press Y
  touch "$release"
  seen "Thanks for playing"
  exec 7>&-
  wait "$visit"
  wait "$backup"
  grep -aqF "Sue Shared" tvplayer.dta
  # The copy is of the moment it was taken: without her.
  ! tar -xzOf "$(archive)" ./tvplayer.dta | grep -aqF "Sue Shared"
  [ ! -e tverror.log ] || ! grep -aq "error #" tverror.log
}

@test "a caller kept out by an exclusive hold, in the game or arriving, sees the busy line, then the reason, and the log names him; one whose hold ends plays on" {
  start_visit "Ed Exclusive"
  seen "Press a key..."
  press x
  seen "Main Menu"
  cd "$GAME"
  # -o: only the flock process holds the lock, so killing it frees the lock;
  # the sleep left behind keeps no output of the test's open (3>&-).
  flock -o trotvane.lck sleep 60 3>&- &
  holder=$!
  while flock -n trotvane.lck true; do sleep 0.1; done
  press S  # the scores: a read of the player file
  # One who comes while the lock is held: nothing is read yet.
  start_arrival "Al Arriving"
  seen "$busy_line"
  seen_by_arrival "$busy_line"
  reason="Network problems: I cannot get/record needed info. Please play again later."
  seen "$reason"
  seen_by_arrival "$reason"
  exec 7>&- 8>&-
  wait "$visit"
  wait "$arrival"
  kill "$holder"
  for out in visit arrival; do
    ! grep -aqF "Thanks for playing" "$BATS_TEST_TMPDIR/$out.out"
    [ ! -s "$BATS_TEST_TMPDIR/$out.err" ]
  done
  # The arriving caller's line opened first: no game screen before the
  # reason, which comes after the busy line.
  ! grep -aqF "Press a key..." "$BATS_TEST_TMPDIR/arrival.out"
  at() { grep -aboF "$1" "$BATS_TEST_TMPDIR/arrival.out" | head -1 | cut -d: -f1; }
  [ "$(at "$busy_line")" -lt "$(at "$reason")" ]
  [ "$(grep -ac "Permission denied error # 70" tverror.log)" -eq 2 ]
  grep -aqF "Current player: Ed Exclusive" tverror.log
  grep -aqF "Current player: Al Arriving" tverror.log
  # A hold that ends while the arriving caller waits: told, then he plays.
  flock -o trotvane.lck sleep 60 3>&- &
  holder=$!
  while flock -n trotvane.lck true; do sleep 0.1; done
  start_arrival "Bea Brief"
  seen_by_arrival "$busy_line"
  kill "$holder"
  seen_by_arrival "Press a key..."
  press_arrival x
  seen_by_arrival "Main Menu"
  press_arrival Q
  seen_by_arrival "You want to quit?"
  press_arrival Y
  seen_by_arrival "Thanks for playing"
  exec 8>&-
  wait "$arrival"
  grep -aqF "Bea Brief" tvplayer.dta
  [ "$(grep -ac "Permission denied error # 70" tverror.log)" -eq 2 ]
}
