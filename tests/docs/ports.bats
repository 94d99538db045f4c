#!/usr/bin/env bats
# docs/ports.md: the launch line of a native door on standard I/O, a
# driver word in any case, and a word the file does not take. Under strace:
# the door opens no terminal device but the pseudo-terminal it is given.

load docs

setup() {
  set_up_game
  write_door_sys "$ROOT/bbs/node1/DOOR.SYS" "Ada Caller"
  example_script docs/ports.md ports-fossil-launch "$BATS_TEST_TMPDIR/launch.sh"
}

# The launch line on a pseudo-terminal (script(1)), traced.
traced_launch() {
  # LeakSanitizer cannot run under ptrace: the traced door is checked for its
  # opens, the leak check is left to the untraced runs.
  printf 'script -qfec "env ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -f -qq -o %s -e trace=open,openat,openat2 sh -e %s" /dev/null\n' \
    "$BATS_TEST_TMPDIR/trace" "$BATS_TEST_TMPDIR/launch.sh" > "$BATS_TEST_TMPDIR/traced.sh"
}

# Opens of /dev/tty* devices: a serial line (ttyS*, ttyUSB*), a console
# (tty1...). The pty the test gives is a /dev/pts/ device, and /dev/tty,
# the process's controlling terminal, is that pty too.
tty_opens() {
  grep -E '"/dev/tty[^"]' "$BATS_TEST_TMPDIR/trace" || true
}

@test "comdriver=FOSSIL in capitals plays over standard I/O and opens no serial device" {
  sed -i 's/^comdriver=fossil/comdriver=FOSSIL/' "$GAME/doorctrl.ini"
  grep -q '^comdriver=FOSSIL' "$GAME/doorctrl.ini"
  traced_launch
  visit_to_menu_and_quit sh "$BATS_TEST_TMPDIR/traced.sh"
  [ "$visit_status" -eq 0 ]
  [ -z "$(tty_opens)" ] || { tty_opens; false; }
  grep -q 'doorctrl.ini' "$BATS_TEST_TMPDIR/trace"  # the trace saw the door
  [ ! -e "$GAME/tverror.log" ]
}

@test "comdriver=bogus ends the visit within 5 s with a note naming the line" {
  sed -i 's/^comdriver=fossil/comdriver=bogus/' "$GAME/doorctrl.ini"
  traced_launch
  SECONDS=0
  run sh "$BATS_TEST_TMPDIR/traced.sh" < /dev/null
  [ "$SECONDS" -lt 5 ]
  [ "$status" -eq 0 ]
  [ -z "$(tty_opens)" ] || { tty_opens; false; }
  log=$(tr -d '\r' < "$GAME/tverror.log")
  [[ $log == "doorctrl.ini line 5 (section com=1 from line 1) reads \"comdriver=bogus\"; line 5 of a section takes comdriver=fossil or internal"* ]]
  [[ $log == *"Illegal function call error # 5 occured at program counter 40"* ]]
  [ "$(grep -c 'doorctrl.ini line' <<< "$log")" -eq 1 ]
}
