#!/bin/sh
# Makes a fresh demo game directory, demo/ at the top of the source tree,
# from the supplied files, and initialises it with a scripted setup.
# Uses build/trotvane (scripts/play-demo.sh builds it), or $TROTVANE; the
# directory is $DEMO_DIR when set.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TROTVANE:-$root/build/trotvane}
demo=${DEMO_DIR:-$root/demo}

if [ ! -x "$bin" ]; then
  echo "make-demo.sh: $bin is not built; run scripts/play-demo.sh" >&2
  exit 1
fi

rm -rf "$demo"
mkdir -p "$demo"
cp "$root"/assets/* "$demo"/
cd "$demo"

# The eight setup answers (Enter keeps the default), then the keys: Y to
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

echo "Demo game ready in $demo"
