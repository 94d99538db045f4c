#!/bin/sh
# Builds the game into build/, makes the demo game directory when there is
# none (or an incomplete one; --fresh makes a new one) and starts a local
# game in it. A demo from an earlier run goes on where it was left.
#   scripts/play-demo.sh [--fresh]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
for arg in "$@"; do
  case $arg in
    --fresh) ;;
    *) echo "usage: scripts/play-demo.sh [--fresh]" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTROTVANE_TESTS=OFF -DTROTVANE_BENCH=OFF
cmake --build "$root/build" --target trotvane --parallel "${JOBS:-2}"
"$root/scripts/make-demo.sh" "$@"
cd "${DEMO_DIR:-$root/demo}"
exec "$root/build/trotvane" LOCAL
