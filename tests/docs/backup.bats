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
