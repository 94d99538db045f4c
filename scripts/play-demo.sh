#!/bin/sh
# Builds the game into build/, makes a fresh demo game directory and starts
# a local game in it.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTROTVANE_TESTS=OFF -DTROTVANE_BENCH=OFF
cmake --build "$root/build" --target trotvane --parallel "${JOBS:-2}"
"$root/scripts/make-demo.sh"
cd "$root/demo"
exec "$root/build/trotvane" LOCAL
