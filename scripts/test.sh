#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite: the normal
# build, the AddressSanitizer/UBSan build and a short bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
# The on-the-air tests skip where direwolf is missing; here it was installed.
export VELOMAR_REQUIRE_DIREWOLF=1

jobs=$(nproc)
for preset in debug asan; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done

if ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  echo "=== fuzz (bounded)"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash scripts/fuzz.sh 20
fi
