#!/usr/bin/env bash
# The real scenora binary as a user meets it on a desktop: run through `with_xvfb.sh --wm
# openbox`, driven only by real X input (xdotool's key, pointer and drag events), never by
# activating or focusing windows behind the window manager's back. Checks, in one session:
#   - a file whose name is not UTF-8 opens from the command line (its title shows it Latin-1);
#   - the arrow keys walk right after start and after About, a menu closed with Escape and the
#     Properties dialog, without a click on the scene;
#   - Ctrl held into Ctrl+P and released inside the dialog is not held afterwards (Up walks);
#   - a camera whose name is not UTF-8 is chosen in the view list and gives a real picture;
#   - a left drag and a wheel turn on the scene move the picture, and the keys walk after them;
#   - a file dragged from another program and dropped on the scene opens;
#   - Return on the Open dialog's pre-filled "*.kdf" neither closes it nor reports a file;
#   - a file that cannot be read shows the "Error" box centred on the main window and keeps
#     the scene.
# Every wait has a deadline. Screenshots go to ARTIFACT_DIR (desktop-*.png).
# Usage: window_desktop_test.sh SCENORA_BINARY DRAWING ARTIFACT_DIR DRAG_SOURCE
set -euo pipefail
binary=$1
drawing=$2
artifacts=$3
drag_source=$4
deadline=20  # seconds for each wait
mkdir -p "$artifacts"
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config
pid=""
source_pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true
      [ -z "$source_pid" ] || kill "$source_pid" 2>/dev/null || true
      rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; import -window root "$artifacts/desktop-failure.png" || true; exit 1; }
# wait_for WHAT COMMAND...: runs COMMAND every 0.2 s until it succeeds or the deadline passes.
wait_for() {
  local what=$1 end=$((SECONDS + deadline))
  shift
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended early, waiting for $what"
    [ "$SECONDS" -lt "$end" ] || fail "no $what within $deadline s"
    sleep 0.2
  done
}
# The window with exactly this title, if one is mapped.
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }
shot() { import -window "$main" "$1"; }
# The scene's middle (the view fills the window below the menu and the tool bar).
colours() { convert "$1" -crop 300x200+250+200 +repage -format %k info:; }
differs() {
  local count
  count=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${count%% *}" != "0" ]
}
main_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ]; }
# hold KEY WHAT: once the window manager has made the main window active again (as a user sees
# it before typing), holds KEY down until the picture changes (or the deadline passes). A press
# that a loaded machine delivers while the focus is still on its way is lost, as it would be
# for a user, who presses again: so does this, every 5 s.
hold() {
  local key=$1 what=$2
  wait_for "main window active $what" main_active
  shot "$work/before.png"
  xdotool keydown "$key"
  moved() { shot "$work/after.png" && differs "$work/before.png" "$work/after.png"; }
  local end=$((SECONDS + deadline)) again=$((SECONDS + 5))
  until moved; do
    [ "$SECONDS" -lt "$end" ] || { xdotool keyup "$key"; fail "holding $key did not change the picture $what"; }
    if [ "$SECONDS" -ge "$again" ]; then
      xdotool keyup "$key"
      xdotool keydown "$key"
      again=$((SECONDS + 5))
    fi
    sleep 0.2
  done
  xdotool keyup "$key"
  echo "ok: $key walks $what"
}
title_is() { [ "$(xdotool getwindowname "$main")" = "$1" ]; }

# A copy of the drawing named with a Latin-1 byte, its camera "Corner" renamed "Caf\xe9 1" (as
# long, so the records stay framed as they were).
latin1=$work/$'caf\xe9.kdf'
LC_ALL=C sed 's/Corner/Caf\xe9 1/g' "$drawing" >"$latin1"

"$binary" "$latin1" &
pid=$!
main=$(timeout "$deadline" xdotool search --sync --onlyvisible --name ' - Scenora$' | head -n 1) || true
[ -n "$main" ] || fail "no window of the program"
# The title shows the name decoded as Latin-1 ("caf" and e acute in UTF-8).
wait_for "title 'café - Scenora' (the file named in Latin-1 opened)" title_is $'caf\xc3\xa9 - Scenora'
echo "ok: the file named caf\\xe9.kdf opened from the command line"
scene_drawn() { shot "$work/start.png" && [ "$(colours "$work/start.png")" -gt 1 ]; }
wait_for "scene in the view" scene_drawn
cp "$work/start.png" "$artifacts/desktop-start.png"

# 1. The keyboard is the view's from the start and after each dialog and menu.
hold Left "right after start"
xdotool key alt+h
sleep 0.5
xdotool key Return
wait_for "About box" has_window "About Scenora"
xdotool key Escape
wait_for "About box to close" no_window "About Scenora"
hold Left "after About"
xdotool key alt+f
sleep 0.5
xdotool key Escape
sleep 0.5
hold Left "after the File menu closed with Escape"

# 2. Ctrl down into Ctrl+P, released while the dialog is open.
xdotool keydown ctrl
xdotool key p
wait_for "Properties dialog" has_window "Properties"
xdotool keyup ctrl
xdotool key Escape
wait_for "Properties dialog to close" no_window "Properties"
hold Up "after Ctrl+P with Ctrl released in the dialog"

# 4. The camera named "Caf\xe9 1" (the second camera: list entry 8 of 9) from the view list.
shot "$work/before-camera.png"
xdotool mousemove --window "$main" 120 34 click 1
sleep 0.5
xdotool key End Up Return
sleep 0.5
shot "$work/camera.png"
cp "$work/camera.png" "$artifacts/desktop-latin1-camera.png"
[ "$(colours "$work/camera.png")" -gt 1 ] ||
  fail "the camera named in Latin-1 shows a plain picture (an empty camera)"
differs "$work/before-camera.png" "$work/camera.png" || fail "choosing the camera changed nothing"
echo "ok: the camera named Caf\\xe9 1 was chosen"
hold Left "after the view list"

# 5. The mouse on the scene: a left drag orbits, a wheel notch zooms; the keys walk after them.
eval "$(xdotool getwindowgeometry --shell "$main")"
mid_x=$((X + WIDTH / 2))
mid_y=$((Y + HEIGHT / 2))
shot "$work/before-drag.png"
xdotool mousemove "$mid_x" "$mid_y" mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((mid_x + step * 10)) "$mid_y"
  sleep 0.05
done
xdotool mouseup 1
sleep 0.3
shot "$work/after-drag.png"
differs "$work/before-drag.png" "$work/after-drag.png" || fail "a left drag did not move the picture"
echo "ok: a left drag orbits"
xdotool click 4
sleep 0.3
shot "$work/after-wheel.png"
differs "$work/after-drag.png" "$work/after-wheel.png" || fail "the wheel did not move the picture"
echo "ok: the wheel zooms"
hold Left "after the mouse"

# 3. A file dragged from another program onto the scene.
cp "$drawing" "$work/dropped.kdf"
"$drag_source" "file://$work/dropped.kdf" >"$work/drag.out" &
source_pid=$!
wait_for "drag source window" has_window "Scenora drag source"
source_window=$(window_named "Scenora drag source")
eval "$(xdotool getwindowgeometry --shell "$source_window")"
from_x=$((X + WIDTH / 2))
from_y=$((Y + HEIGHT / 2))
eval "$(xdotool getwindowgeometry --shell "$main")"
to_x=$((X + WIDTH / 2))
to_y=$((Y + HEIGHT / 2))
xdotool mousemove "$from_x" "$from_y"
sleep 0.3
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((from_x + (to_x - from_x) * step / 10)) $((from_y + (to_y - from_y) * step / 10))
  sleep 0.1
done
sleep 0.3
xdotool mouseup 1
wait_for "the dropped file's title" title_is "dropped - Scenora"
echo "ok: the file dropped on the scene opened ($(cat "$work/drag.out" 2>/dev/null))"
wait "$source_pid" 2>/dev/null || true
source_pid=""
hold Left "after the drop"

# 10. Return on the pre-filled "*.kdf" filters; it neither closes the dialog nor names a file.
xdotool key ctrl+o
wait_for "Open dialog" has_window "Open"
sleep 0.5
import -window root "$artifacts/desktop-open-dialog.png"
xdotool key Return
sleep 1
has_window "Open" || fail "Return on *.kdf closed the Open dialog"
no_window "Scenora" || fail "Return on *.kdf reported a file"
echo "ok: Return on *.kdf kept the Open dialog open without a message"

# 9. A file that cannot be read, typed into the dialog.
printf 'this is no drawing at all\n' >"$work/notes.kdf"
xdotool key ctrl+a
xdotool type --delay 20 "$work/notes.kdf"
xdotool key Return
wait_for "Error box" has_window "Error"
sleep 0.5
import -window root "$artifacts/desktop-error-box.png"
box=$(window_named "Error")
eval "$(xdotool getwindowgeometry --shell "$box")"
box_x=$((X + WIDTH / 2))
box_y=$((Y + HEIGHT / 2))
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$((X + WIDTH / 2))
main_y=$((Y + HEIGHT / 2))
dx=$((box_x - main_x))
dy=$((box_y - main_y))
[ "${dx#-}" -lt $((WIDTH / 10)) ] && [ "${dy#-}" -lt $((HEIGHT / 10)) ] ||
  fail "the Error box is not centred on the main window (off by $dx, $dy)"
xdotool key Return
wait_for "Error box to close" no_window "Error"
title_is "dropped - Scenora" || fail "the unreadable file replaced the scene: $(xdotool getwindowname "$main")"
echo "ok: the Error box stood centred on the window, which kept its scene"
hold Left "after the Error box"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
echo "all desktop checks passed"
