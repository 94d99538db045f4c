#!/bin/sh
# The builds a sysop or a packager makes must configure without GoogleTest
# or Google Benchmark: a Release build with the tests off, and Trotvane
# inside another project, where tests and benchmarks are off by default.
# CMake is told the two packages are not there, as on a machine without
# them.   tests/cmake_configure.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1/configure-checks
src=$2
cmake=${CMAKE:-cmake}
rm -rf "$build"
hide="--no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"

# shellcheck disable=SC2086
"$cmake" -S "$src" -B "$build/release" -DCMAKE_BUILD_TYPE=Release -DTROTVANE_TESTS=OFF $hide >/dev/null
grep -q '^TROTVANE_BENCH:BOOL=OFF$' "$build/release/CMakeCache.txt"
grep -q '^TROTVANE_WERROR:BOOL=OFF$' "$build/release/CMakeCache.txt"

# shellcheck disable=SC2086
"$cmake" -S "$src/tests/cmake/host" -B "$build/host" -DTROTVANE_SOURCE="$src" $hide >/dev/null
grep -q '^TROTVANE_TESTS:BOOL=OFF$' "$build/host/CMakeCache.txt"
rm -rf "$build"
echo "both configure without GoogleTest"
