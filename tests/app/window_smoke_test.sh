#!/usr/bin/env bash
# Starts the real scenora binary on a drawing under an X server (run through with_xvfb.sh),
# waits for its window and its first picture, holds the Up arrow through xdotool until the
# picture changes, then starts it without a file and waits for the empty document's title and
# its black view with the one-line hint in its middle. Every wait is for a condition with a deadline, so a loaded machine (a
# parallel test run) only makes the test slower. Screenshots go to the artifact folder.
# Usage: window_smoke_test.sh SCENORA_BINARY DRAWING ARTIFACT_DIR
set -euo pipefail
binary=$1
drawing=$2
artifacts=$3
deadline=30  # seconds for each wait
mkdir -p "$artifacts"
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$XDG_CONFIG_HOME"' EXIT

# shot FILE: the program's window as it is on the screen.
shot() { import -window "$window" "$1"; }
# colours FILE: the number of distinct colours in a square in the middle of the view.
colours() { convert "$1" -crop 200x200+300+250 +repage -format %k info:; }
# differs A B: true when the two pictures differ in at least one pixel.
differs() {
  local count
  count=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${count%% *}" != "0" ]
}
# wait_for WHAT COMMAND...: runs COMMAND every 0.2 s until it succeeds or the deadline passes.
wait_for() {
  local what=$1 end=$((SECONDS + deadline))
  shift
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended early, waiting for $what"; exit 1; }
    [ "$SECONDS" -lt "$end" ] || { echo "no $what within $deadline s"; exit 1; }
    sleep 0.2
  done
}

"$binary" "$drawing" &
pid=$!
base=$(basename "$drawing")
base=${base%.*}
window=$(timeout "$deadline" xdotool search --sync --name "^$base.* - Scenora\$" | head -n 1)
[ -n "$window" ] || { echo "no window titled '$base ... - Scenora'"; exit 1; }
echo "window $window: $(xdotool getwindowname "$window")"
scene_drawn() { shot "$artifacts/smoke-before.png" && [ "$(colours "$artifacts/smoke-before.png")" -gt 1 ]; }
wait_for "scene in the view" scene_drawn

xdotool windowfocus --sync "$window" || true
xdotool keydown Up
picture_moved() { shot "$artifacts/smoke-after.png" && differs "$artifacts/smoke-before.png" "$artifacts/smoke-after.png"; }
wait_for "change of the picture while Up is held" picture_moved
xdotool keyup Up
echo "pixels changed: $(compare -metric AE "$artifacts/smoke-before.png" "$artifacts/smoke-after.png" null: 2>&1 || true)"
kill "$pid"
wait "$pid" 2>/dev/null || true

"$binary" &
pid=$!
window=$(timeout "$deadline" xdotool search --sync --name '^Untitled - Scenora$' | head -n 1)
[ -n "$window" ] || { echo "no window titled 'Untitled - Scenora' without a file"; exit 1; }
# The empty document's window: its menu bar drawn, its view black around the hint in its middle
# ("Open a scene with Ctrl+O or drop a file here").
empty_window_drawn() {
  local picture=$artifacts/smoke-empty.png
  shot "$picture" && [ "$(convert "$picture" -crop 200x15+0+0 +repage -format %k info:)" -gt 1 ] &&
    [ "$(convert "$picture" -crop 400x40+200+290 +repage -format %k info:)" -gt 2 ] &&
    [ "$(convert "$picture" -crop 200x100+300+400 +repage -format %k info:)" -eq 1 ] &&
    [ "$(convert "$picture" -crop 1x1+400+450 +repage -format '%[hex:p{0,0}]' info:)" = 000000 ]
}
wait_for "menu bar over a black, empty view with its hint" empty_window_drawn
kill -0 "$pid" || { echo "the program ended early"; exit 1; }
