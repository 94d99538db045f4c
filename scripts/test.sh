#!/usr/bin/env bash
# Builds the game and runs every test twice: a normal build, and one under
# AddressSanitizer and UndefinedBehaviorSanitizer. (libfaketime, preloaded by
# the end-to-end tests, must not trip the sanitizer runtime's link-order check.)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j 2
}

run_build build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build-sanitize -DTROTVANE_SANITIZE=ON -DTROTVANE_BENCH=OFF
echo "All tests passed (normal and sanitizer builds)."
