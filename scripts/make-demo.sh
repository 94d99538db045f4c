#!/bin/sh
# Makes the demo game directory, demo/ at the top of the source tree, from
# the supplied files and initialises it with a scripted setup. A complete
# demo from an earlier run is kept, so the game goes on where it was left;
# only the supplied files the game never writes (screens, instructions,
# jockeys, routes, seeds) are brought up to date in it.
#   scripts/make-demo.sh            keep a complete demo, else make one
#   scripts/make-demo.sh --fresh    throw the demo away and make a new one
# Uses build/trotvane (scripts/play-demo.sh builds it), or $TROTVANE; the
# directory is $DEMO_DIR when set.
set -eu

usage() {
  echo "usage: scripts/make-demo.sh [--fresh]" >&2
  exit 2
}

fresh=0
for arg in "$@"; do
  case $arg in
    --fresh) fresh=1 ;;
    *) usage ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TROTVANE:-$root/build/trotvane}
demo=${DEMO_DIR:-$root/demo}
marker=.trotvane-demo

if [ ! -x "$bin" ]; then
  echo "make-demo.sh: $bin is not built; run scripts/play-demo.sh" >&2
  exit 1
fi

# Complete: every supplied file, the settings, the race day, the results and
# the port file are there, and the setup left no error.
complete() {
  for f in "$root"/assets/*; do
    [ -f "$demo/$(basename "$f")" ] || return 1
  done
  for f in tvconfig.dta tvsetup.dta tvresult.rc1 tvresult.rc2 tvresult.rc3 doorctrl.ini \
      tvplayer.dta; do
    [ -f "$demo/$f" ] || return 1
  done
  return 0
}

# Only a directory this script made (marked), the default demo/ or an empty
# one is ever removed, so a DEMO_DIR naming a real game directory by mistake
# loses nothing.
remove_demo() {
  [ -e "$demo" ] || return 0
  if [ -f "$demo/$marker" ] || [ "$demo" = "$root/demo" ] || [ -z "$(ls -A "$demo")" ]; then
    rm -rf "$demo"
  else
    echo "make-demo.sh: $demo is not a demo made by this script; not removing it" >&2
    exit 1
  fi
}

if [ "$fresh" -eq 0 ] && complete; then
  # Keep the game; refresh what the game only reads.
  for f in "$root"/assets/*; do
    name=$(basename "$f")
    case $name in tvconfig.dta|tvhorses.dta) continue ;; esac
    if ! cmp -s "$f" "$demo/$name"; then
      cp "$f" "$demo/$name"
      echo "Updated $demo/$name"
    fi
  done
  echo "Demo game kept in $demo (scripts/make-demo.sh --fresh starts a new one)"
  exit 0
fi

if [ -e "$demo" ] && [ "$fresh" -eq 0 ]; then
  echo "The demo in $demo is incomplete; making it again"
fi
remove_demo
mkdir -p "$demo"
: > "$demo/$marker"
cp "$root"/assets/* "$demo"/
cd "$demo"

# The nine setup answers (Enter keeps the default), then the keys: Y to
# initialise the game, N for no new doorctrl.ini, and any key to finish.
# setsid starts it without a controlling terminal, so that it takes its
# answers from standard input even when this script runs in a terminal.
setsid -w "$bin" SETUP > setup.log 2>&1 <<'ANSWERS'
Trotvane Demo BBS
Demo
Sysop
tvtop15.ans
tvtop15.avt
tvtop15.asc

1

YNx
ANSWERS

if [ ! -f tvsetup.dta ] || [ -f tverror.log ]; then
  echo "make-demo.sh: the setup did not finish; see $demo/setup.log" >&2
  exit 1
fi

# A local game reads no port section, but the file must be there.
if [ ! -f doorctrl.ini ]; then
  printf 'com=1\r\naddress=3f8\r\nirq=4\r\ndte=connect rate\r\ncomdriver=fossil\r\ninitfossil=true\r\nflowcontrol=cts\r\n' > doorctrl.ini
fi

# A demo player's visit as a local game, its keys typed ahead: the name,
# a key at "Press a key...", then the menu's letters (B, a race, a gate,
# Y, the stake, Enter, Y for each bet), and Q Y to quit.
visit() {  # visit NAME KEYS
  printf '%s\n%b' "$1" "$2" | setsid -w "$bin" LOCAL >> visits.log 2>&1
}

# Bets from demo players on the first race day ...
visit "Ada Lovelace" 'xB13Y100\rY21Y250\rY35Y50\rYQQY'
visit "Bob Trotter" 'xB12Y300\rY24Y120\rYQQY'
visit "Cleo Gallop" 'xB15Y200\rY33Y250\rYQQY'

# ... which has already run, so that R, Ada's first visit (its offer to
# view the races she bet on) and the score sheet show it on the first day:
# the first race day is moved to today and run as cron would run it.
today=$(date +%m%d | sed 's/^0//')
sed -i "1s/^\(\"[^\"]*\",\"[^\"]*\",\)[0-9]*,/\1$today,/" tvsetup.dta
if ! "$bin" RACEDAY >> setup.log 2>&1; then
  echo "make-demo.sh: the demo's first race day did not run; see $demo/setup.log" >&2
  exit 1
fi

# And bets on the race day now on offer, for the bet statistics (V); N
# first declines the offer to view the races run.
visit "Bob Trotter" 'xNB14Y40\rY32Y30\rYQQY'
visit "Cleo Gallop" 'xNB21Y50\rYQQY'

if [ -f tverror.log ]; then
  echo "make-demo.sh: a demo player's visit failed; see $demo/tverror.log" >&2
  exit 1
fi

echo "Demo game ready in $demo (a race day already run: R shows its races;"
echo "sign in as Ada Lovelace to be offered the races she bet on)"
