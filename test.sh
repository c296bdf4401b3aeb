#!/usr/bin/env bash
# Builds Scenora and runs every test: the debug build, a short replay of the fuzz corpora, and
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh
jobs=$(nproc)

for preset in dev fuzz asan; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

status=0
echo "=== dev: tests"
ctest --preset dev -j "$jobs" || status=1
echo "=== fuzz: replay of the saved corpora"
ctest --test-dir build/fuzz -j "$jobs" --output-on-failure || status=1
echo "=== asan: tests"
ctest --preset asan -j "$jobs" || status=1
exit $status
