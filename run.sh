#!/usr/bin/env bash
# Sets up, builds and starts Scenora on FILE, or on the first bundled sample scene.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target scenora
exec build/release/src/app/scenora "$@"
