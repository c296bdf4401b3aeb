#!/usr/bin/env bash
# Starts the real scenora binary on a drawing under an X server (run through xvfb-run -a),
# waits for its window, checks the title, holds the Up arrow through xdotool, and checks that
# the picture changed; then starts it without a file and checks the empty document's title.
# Screenshots go to the artifact folder.
# Usage: window_smoke_test.sh SCENORA_BINARY DRAWING ARTIFACT_DIR
set -euo pipefail
binary=$1
drawing=$2
artifacts=$3
mkdir -p "$artifacts"
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$XDG_CONFIG_HOME"' EXIT

"$binary" "$drawing" &
pid=$!
base=$(basename "$drawing")
base=${base%.*}
window=$(timeout 30 xdotool search --sync --name "^$base.* - Scenora\$" | head -n 1)
[ -n "$window" ] || { echo "no window titled '$base ... - Scenora'"; exit 1; }
echo "window $window: $(xdotool getwindowname "$window")"
sleep 1
import -window root "$artifacts/smoke-before.png"
xdotool windowfocus --sync "$window" || true
xdotool keydown Up
sleep 2  # long enough for several timer steps on a loaded machine
xdotool keyup Up
sleep 0.5
import -window root "$artifacts/smoke-after.png"
difference=$(compare -metric AE "$artifacts/smoke-before.png" "$artifacts/smoke-after.png" null: 2>&1 || true)
echo "pixels changed: $difference"
kill -0 "$pid" || { echo "the program ended early"; exit 1; }
[ "${difference%% *}" != "0" ] || { echo "the picture did not change"; exit 1; }
kill "$pid"
wait "$pid" 2>/dev/null || true

"$binary" &
pid=$!
window=$(timeout 30 xdotool search --sync --name '^Untitled - Scenora$' | head -n 1)
[ -n "$window" ] || { echo "no window titled 'Untitled - Scenora' without a file"; exit 1; }
sleep 0.5
import -window root "$artifacts/smoke-empty.png"
kill -0 "$pid" || { echo "the program ended early"; exit 1; }
