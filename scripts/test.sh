#!/usr/bin/env bash
# Builds the game and runs every test twice: a normal build, and one under
# AddressSanitizer and UndefinedBehaviorSanitizer. (libfaketime, preloaded by
# the end-to-end tests, must not trip the sanitizer runtime's link-order check.)
#
# First it makes sure the machine has what the tests use, installing the
# missing Debian packages with apt-get when it may (as root, or through
# sudo without a password); otherwise it stops and names them.
#   scripts/test.sh            set up, build and test
#   scripts/test.sh --setup    only set up
set -euo pipefail
cd "$(dirname "$0")/.."

setup_only=0
case "${1:-}" in
  "") ;;
  --setup) setup_only=1 ;;
  *) echo "usage: scripts/test.sh [--setup]" >&2; exit 2 ;;
esac

# The build and its libraries (libtelnet and libsodium through pkg-config), GoogleTest and
# Google Benchmark, libfaketime for dated end-to-end runs, tmux for the local
# terminal, socat for the serial line, script(1) from bsdutils, the telnet
# client for the telnet tests, clang-format for the format check, clang-tidy
# for the checks of .clang-tidy, bats for the manual's examples (tests/docs/),
# strace for what they open, and for the web pages the HTML checker tidy and
# headless Chromium driven from Python.
packages=(cmake g++ make pkg-config libtelnet-dev libsodium-dev libgtest-dev libgmock-dev libbenchmark-dev
          faketime tmux socat bsdutils telnet clang-format clang-tidy bats strace tidy chromium
          python3)

missing=()
if command -v dpkg-query >/dev/null 2>&1; then
  for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null || true)
    [[ $status == ii* ]] || missing+=("$pkg")
  done
else
  echo "test.sh: no dpkg here; these Debian packages (or their equivalents) must be installed:" >&2
  echo "  ${packages[*]}" >&2
fi

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sudo=()
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
  else
    echo "test.sh: missing packages: ${missing[*]}" >&2
    echo "  install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "test.sh: installing ${missing[*]}"
  # Wait for another apt or dpkg run on a shared machine instead of failing.
  apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
  "${apt[@]}" update -qq
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$setup_only" -eq 1 ] && exit 0

# The sources as clang-format writes them (.clang-format): a change that
# is not formatted fails here, before anything is built.
find src tests bench tools \( -name '*.cpp' -o -name '*.h' \) -not -path '*/corpus/*' -print0 |
  xargs -0 clang-format --dry-run --Werror

jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
# The tests wait on processes, terminals and sockets more than they compute.
test_jobs=$(nproc)

# Tests and benchmarks are asked for explicitly: build/ may have been
# configured without them by scripts/play-demo.sh, and a run that found no
# tests must not pass.
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROTVANE_TESTS=ON -DTROTVANE_WERROR=ON \
    "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$test_jobs"
}

# The checks of .clang-tidy on every source file of the game, on the
# compile commands of the configured build.
run_tidy() {
  local tidy
  tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
  find src -name '*.cpp' -print0 |
    xargs -0 -P "$test_jobs" -n 4 "$tidy" -p build --quiet --warnings-as-errors='*' \
      --extra-arg=-Wno-unknown-warning-option 2>/dev/null
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROTVANE_TESTS=ON -DTROTVANE_BENCH=ON \
  -DTROTVANE_WERROR=ON >/dev/null
run_tidy
run_build build -DTROTVANE_BENCH=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build-sanitize -DTROTVANE_SANITIZE=ON -DTROTVANE_BENCH=OFF
echo "All tests passed (normal and sanitizer builds)."
