#!/usr/bin/env bats
# docs/backup.md's backups and restores, with cp -p and with tar, over a
# game that went on after its backup: a new player, more bets, the last record written
# being one the backup holds. After the restore and the next sign-ins every
# player of the backup is in the file once, with the backup's purse and
# bets, and nobody else.

load docs

setup() { set_up_game; }

# How many times TEXT is in FILE.
count_in() {  # count_in FILE TEXT
  grep -aoF -- "$2" "$1" 2>/dev/null | wc -l
}

# Waits (up to 20 s) until FILE holds TEXT more than SEEN times.
wait_new() {  # wait_new FILE TEXT SEEN
  local i
  for i in $(seq 200); do
    [ "$(count_in "$1" "$2")" -gt "$3" ] && return 0
    sleep 0.1
  done
  printf 'timed out waiting for: %s\n--- %s:\n' "$2" "$1" >&2
  cat -v "$1" >&2
  return 1
}

# A visit of NAME over standard I/O through a DOOR32.SYS on NODE: for each
# TEXT KEY pair, waits for TEXT to appear anew, then presses KEY.
play() {  # play NODE NAME [TEXT KEY]...
  local node=$1 name=$2 fifo out pid seen=0 text key
  shift 2
  fifo=$BATS_TEST_TMPDIR/keys.$node
  out=$BATS_TEST_TMPDIR/visit.$node.out
  write_door32_sys "$ROOT/bbs/node$node/door32.sys" "$name"
  rm -f "$fifo" "$out"
  mkfifo "$fifo"
  (cd "$GAME" && exec bin/trotvane "$ROOT/bbs/node$node/door32.sys") \
    < "$fifo" > "$out" 2> "$BATS_TEST_TMPDIR/visit.$node.err" &
  pid=$!
  exec 7> "$fifo"
  while [ $# -gt 0 ]; do
    text=$1 key=$2
    shift 2
    wait_new "$out" "$text" "$seen" || { exec 7>&-; wait "$pid"; return 1; }
    seen=0
    [ $# -gt 0 ] && seen=$(count_in "$out" "$1")
    printf '%s' "$key" >&7
  done
  exec 7>&-
  wait "$pid"
}

sign_in_and_quit() {  # sign_in_and_quit NODE NAME
  play "$1" "$2" "Press a key..." x "Main Menu" Q "You want to quit?" Y "Thanks for playing" ""
}

bet() {  # bet NODE NAME RACE GATE STAKE
  play "$1" "$2" "Press a key..." x "Main Menu" B "Betting Window" "$3" "Odds to Win" "$4" \
    "Correct? (" Y "Place your bet" "$5"$'\r' "correct? (" Y "Betting Window" Q \
    "Main Menu" Q "You want to quit?" Y "Thanks for playing" ""
}

# One line a player: the name, then the purse, the bets and the last bets,
# in hex, sorted.
players_of() {  # players_of FILE
  local n i hex
  n=$(($(stat -c %s "$1") / 128))
  for ((i = 0; i < n; i++)); do
    hex=$(dd if="$1" bs=128 skip="$i" count=1 status=none | od -An -v -tx1 | tr -d ' \n')
    printf '%s %s\n' "${hex:4:50}" "${hex:54:88}"
  done | sort
}

# The game: Ann bets, Bob signs in; the backup by the page's example NAME;
# then Cy joins and bets and Ann bets again (her record is the slot's last).
play_past_the_backup() {  # play_past_the_backup NAME
  bet 1 "Ann Lee" 1 3 120
  sign_in_and_quit 2 "Bob Ray"
  cp "$GAME/tvplayer.dta" "$BATS_TEST_TMPDIR/held.dta"
  mkdir -p "$ROOT/backup/trotvane"
  example docs/backup.md "$1"
  [ "$status" -eq 0 ]
  bet 3 "Cy Long" 1 2 40
  bet 1 "Ann Lee" 2 4 50
  [ "$(players_of "$GAME/tvplayer.dta")" != "$(players_of "$BATS_TEST_TMPDIR/held.dta")" ]
}

after_the_restore() {
  [ -e "$GAME/tvplayer.rdo" ]  # the slot left as the procedure says
  sign_in_and_quit 1 "Ann Lee"
  sign_in_and_quit 2 "Bob Ray"
  [ "$(players_of "$GAME/tvplayer.dta")" = "$(players_of "$BATS_TEST_TMPDIR/held.dta")" ]
  [ ! -e "$GAME/tverror.log" ]
}

@test "a restore with cp -p gives every player of the backup his purse and bets, once" {
  play_past_the_backup backup-files
  example docs/backup.md restore-cp
  [ "$status" -eq 0 ]
  after_the_restore
}

@test "a restore with tar gives every player of the backup his purse and bets, once" {
  play_past_the_backup backup-tar
  # The restore names the archive of one day.
  archive=$ROOT/backup/trotvane-$(date +%F).tar.gz
  [ "$archive" = "$ROOT/backup/trotvane-2026-12-01.tar.gz" ] || mv "$archive" "$ROOT/backup/trotvane-2026-12-01.tar.gz"
  example docs/backup.md restore-tar
  [ "$status" -eq 0 ]
  after_the_restore
}
