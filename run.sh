#!/usr/bin/env bash
# Sets up, builds and starts Scenora on FILE, or on the first bundled sample scene.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target scenora
if [ $# -eq 0 ]; then
  first=$(find samples -maxdepth 1 -name '*.kdf' 2>/dev/null | LC_ALL=C sort | head -n 1)
  [ -n "$first" ] && set -- "$first"
fi
if [ $# -eq 0 ]; then
  # No scene to open: the version, and the new, empty drawing the program starts with.
  build/release/src/app/scenora --version
  exec build/release/src/app/scenora --info --json
fi
exec build/release/src/app/scenora "$@"
