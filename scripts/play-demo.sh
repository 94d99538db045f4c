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

# What the build needs, installed the way scripts/test.sh does it: with
# apt-get as root or through sudo without a password, else named.
packages="cmake g++ make pkg-config libtelnet-dev libsodium-dev"
missing=
if command -v dpkg-query >/dev/null 2>&1; then
  for pkg in $packages; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null | grep -q '^ii' || missing="$missing $pkg"
  done
fi
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sudo=
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo="sudo -n"
  else
    echo "play-demo.sh: missing packages:$missing" >&2
    echo "  install them with: sudo apt-get install$missing" >&2
    exit 1
  fi
  echo "play-demo.sh: installing$missing"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq
  # shellcheck disable=SC2086
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 \
    install -y -qq --no-install-recommends $missing
fi

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTROTVANE_TESTS=OFF -DTROTVANE_BENCH=OFF
cmake --build "$root/build" --target trotvane --parallel "${JOBS:-2}"
"$root/scripts/make-demo.sh" "$@"
cd "${DEMO_DIR:-$root/demo}"
exec "$root/build/trotvane" LOCAL
