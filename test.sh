#!/usr/bin/env bash
# Builds Scenora and runs every test: the format check; the release build with warnings as
# errors and every test on it (the optimised program is the one that ships); the debug build
# with every test (the layering check, the replay of the fuzz corpora and the glTF validator's
# check of every exported scene among them); the libFuzzer build replaying the same corpora; and
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer; then clang-tidy.
# Each build step is a CMake workflow preset (CMakePresets.json), so `cmake --workflow --preset
# dev` runs one alone.
set -euo pipefail
cd "$(dirname "$0")"
# Builds use every core (Ninja's default); tests too, unless the caller set a number.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
tools/install_deps.sh
tools/install_gltf_validator.sh build/node

status=0
echo "=== format"
tools/check_format.sh || status=1
for preset in ci dev fuzz asan; do
  echo "=== $preset"
  cmake --workflow --preset "$preset" || status=1
done
# Static analysis over the sanitizer build's compile commands: the naming rules of
# docs/architecture.md and the bugprone and performance checks (.clang-tidy); findings fail.
echo "=== clang-tidy"
tools/check_tidy.sh build/asan || status=1
exit $status
