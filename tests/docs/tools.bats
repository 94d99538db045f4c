#!/usr/bin/env bats
# docs/tools.md: STATUS, CHECK, REPAIR and PLAYERS run as the page shows
# them, on a game set up as docs/sysop-setup.md sets one up, with players.

load docs

# Player records as the game writes them: the signature, the name, the
# purse, the stakes and horses of races 1 to 3, played this month.
write_players() {  # write_players FILE NAME:PURSE:STAKE1:HORSE1:STAKE2:HORSE2:STAKE3:HORSE3 ...
  local file=$1
  shift
  python3 - "$file" "$@" <<'EOF'
import struct, sys
out = b""
for spec in sys.argv[2:]:
    name, purse, s1, h1, s2, h2, s3, h3 = spec.split(":")
    rec = bytes([240, 253]) + name.encode().ljust(25, b" ")
    rec += struct.pack("<i", int(purse))
    rec += struct.pack("<5h", int(s1), int(s2), int(s3), 0, 0)
    rec += struct.pack("<5h", int(h1), int(h2), int(h3), 0, 0)
    rec += bytes(20) + bytes([1]) + b" " * 56
    assert len(rec) == 128
    out += rec
open(sys.argv[1], "wb").write(out)
EOF
}

# Record N (from 1) of a player file, as hex.
record_hex() {  # record_hex FILE N
  od -An -v -tx1 -j $((($2 - 1) * 128)) -N 128 "$1" | tr -d ' \n'
}

setup() {
  set_up_game
  write_players "$GAME/tvplayer.dta" "Ann Lee:900:100:2:0:0:0:0" "Bob Ray:40:0:0:0:0:0:0" \
    "Jim Mack:300:25:3:50:7:0:0" "Cy Long:1200:0:0:0:0:400:12"
}

@test "STATUS prints each race's bets as the player file holds them" {
  example docs/tools.md tools-status
  [ "$status" -eq 0 ]
  output_has $'Bets on the book:\n  race 1: 2 bets, $125\n  race 2: 1 bet, $50\n  race 3: 1 bet, $400'
  output_has "Players: 4 (4 active)"
  output_has $'Last race day: not recorded yet\nLast month end: not recorded yet\nLeague: none'
  output_has "Check: all game files are whole"
  [[ $output != *$'\r'* && $output != *$'\e'* ]]
}

@test "CHECK on a whole game prints one line and exits 0" {
  example docs/tools.md tools-check
  [ "$status" -eq 0 ]
  [ "$output" = "All game files are whole." ]
}

@test "CHECK names a file the group cannot write in a shared directory; the page's fix mends it" {
  cd "$GAME"
  chmod g+s .
  chmod 0644 tvplayer.dta
  # Root may give a file to another group, as a sysop's copy by hand would.
  if [ "$(id -u)" -eq 0 ]; then chgrp 65534 tvsetup.dta && chmod 0664 tvsetup.dta; fi
  run bin/trotvane CHECK
  [ "$status" -eq 5 ]
  output_has "tvplayer.dta: is $(stat -c %U:%G tvplayer.dta) with mode 0644, so the other users of group $(stat -c %G .) cannot write it; chmod g+rw tvplayer.dta"
  if [ "$(id -u)" -eq 0 ]; then
    output_has "tvsetup.dta: is $(stat -c %U:%G tvsetup.dta) with mode 0664, so the other users of group $(stat -c %G .) cannot write it; chgrp $(stat -c %G .) tvsetup.dta"
  fi
  cd "$ROOT"
  example docs/tools.md tools-check-shared
  [ "$status" -eq 0 ]
  [ "$output" = "All game files are whole." ]
}

@test "CHECK names a damaged record; REPAIR restores it from the backup byte for byte" {
  mkdir -p "$ROOT/backup/trotvane"
  cp "$GAME/tvplayer.dta" "$ROOT/backup/trotvane/"
  # Newer purses since the backup, and record 3's signature damaged.
  write_players "$GAME/tvplayer.dta" "Ann Lee:950:100:2:0:0:0:0" "Bob Ray:45:0:0:0:0:0:0" \
    "Jim Mack:300:25:3:50:7:0:0" "Cy Long:1250:0:0:0:0:400:12"
  printf '\x00\x00' | dd of="$GAME/tvplayer.dta" bs=1 seek=256 conv=notrunc status=none
  cp "$GAME/tvplayer.dta" "$BATS_TEST_TMPDIR/damaged"

  example docs/tools.md tools-check
  [ "$status" -eq 0 ]
  output_has "tvplayer.dta record 3: its signature is damaged"
  output_has "CHECK says: 5"

  example docs/tools.md tools-repair-backup
  [ "$status" -eq 0 ]
  output_has "tvplayer.dta record 3 restored from $ROOT/backup/trotvane/tvplayer.dta"
  output_has "All game files are whole."
  [ "$(record_hex "$GAME/tvplayer.dta" 3)" = "$(record_hex "$ROOT/backup/trotvane/tvplayer.dta" 3)" ]
  for n in 1 2 4; do
    [ "$(record_hex "$GAME/tvplayer.dta" $n)" = "$(record_hex "$BATS_TEST_TMPDIR/damaged" $n)" ]
  done
  cmp "$BATS_TEST_TMPDIR/damaged" "$GAME"/tvplayer.dta.2*
  grep -q "^Repaired by the sysop: tvplayer.dta record 3 restored" "$GAME/tverror.log"
}

@test "REPAIR without a copy leaves the record and exits 5; --drop makes it vacant" {
  printf 'XX' | dd of="$GAME/tvplayer.dta" bs=1 seek=256 conv=notrunc status=none
  cd "$GAME"
  run bin/trotvane REPAIR
  [ "$status" -eq 5 ]
  output_has "Left: tvplayer.dta record 3 is damaged and no backup was named"
  cd "$ROOT"
  example docs/tools.md tools-repair-drop
  [ "$status" -eq 0 ]
  output_has "tvplayer.dta record 3 (Jim Mack) dropped: vacant in its place"
  cd "$GAME"
  run bin/trotvane CHECK
  [ "$status" -eq 0 ]
}

@test "PLAYERS lists, finds and shows, changing nothing" {
  cp "$GAME/tvplayer.dta" "$BATS_TEST_TMPDIR/before"
  example docs/tools.md tools-players
  [ "$status" -eq 0 ]
  output_has $'1\tAnn Lee\t$900\tbets $100\tactive\n2\tBob Ray\t$40\tbets $0\tactive'
  output_has $'4\tCy Long\t$1200\tbets $400\tactive\n3\tJim Mack\t$300\tbets $75\tactive\n{'
  output_has '{"record":3,"name":"Jim Mack","purse":300,'
  cmp "$BATS_TEST_TMPDIR/before" "$GAME/tvplayer.dta"
}

@test "PLAYERS rename, purse and delete each change one record" {
  example docs/tools.md tools-players-change
  [ "$status" -eq 0 ]
  output_has "Renamed record 3: Jim Mack is James Mack now (purse and bets kept)."
  output_has 'Purse of Cy Long (record 4): $1200 is $2500 now.'
  output_has "Deleted Bob Ray: record 2 is vacant now."
  cd "$GAME"
  run bin/trotvane PLAYERS show "James Mack"
  [ "$status" -eq 0 ]
  output_has "Bets on the book: race 1 \$25 on horse 3, race 2 \$50 on horse 7"
  run bin/trotvane PLAYERS show "Jim Mack"
  [ "$status" -eq 6 ]
  [[ $output == "Trotvane: no player named Jim Mack" ]]
  run bin/trotvane CHECK
  [ "$status" -eq 0 ]
}

@test "a write kept waiting by another node's lock ends with error 70; a read goes on" {
  cd "$GAME"
  # Another node's hold: this shell's own, on a descriptor of its own.
  exec 8< trotvane.lck
  flock -s 8
  run bin/trotvane PLAYERS rename "Jim Mack" "James Mack"
  rename_status=$status rename_output=$output
  # Reading needs only a shared hold: CHECK goes on beside the other node.
  run bin/trotvane CHECK
  flock -u 8
  exec 8<&-
  [ "$status" -eq 0 ]
  status=$rename_status output=$rename_output
  [ "$status" -eq 1 ]
  output_has "Permission denied error # 70 at step 6000; logged in $GAME/tverror.log"
  run bin/trotvane PLAYERS show "Jim Mack"
  [ "$status" -eq 0 ]
}
