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
#   - a file dragged from another program, which proposes a move, is dropped as a copy and opens;
#   - Return on the Open dialog's empty name neither closes it nor reports a file;
#   - a file that cannot be read shows the "Error" box centred on the main window and keeps
#     the scene;
#   - the Open dialog starts in the open scene's folder with "All scene files", so a bare name
#     typed there opens a scene of any type;
#   - a tall model without a camera opens fitted: seen whole, in its own proportions;
#   - ] opens the next scene of the folder: a drawing of curves alone, drawn at once; Alt + Page
#     Down and [ step on and back;
#   - a tap of Up of 30 ms, and the main keys' + = -, move the camera;
#   - Space plays and pauses the camera animation, and Stop after Pause shows frame 1 again;
#   - H shows the keys over the view and Escape takes them away; Escape leaves full screen;
#   - the recent files of a second window show in this window's File menu and open from it.
# Every wait is for a condition (a window, a title, a picture that changes or settles), with a
# deadline; the only timed pauses pace the pointer along a drag, as a hand moves it, and give a
# step a moment in which nothing may happen where that is the check. Screenshots go to
# ARTIFACT_DIR (desktop-*.png).
# Usage: window_desktop_test.sh SCENORA_BINARY DRAWING ARTIFACT_DIR DRAG_SOURCE CURVES_DRAWING
set -euo pipefail
binary=$1
drawing=$2
artifacts=$3
drag_source=$4
curves=$5  # a drawing of curves, hatches and texts without meshes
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
# The visible windows of the program, menus and lists that pop up included.
windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(windows)" -gt "$1" ]; }
windows_back_to() { [ "$(windows)" -le "$1" ]; }
# popup WHAT XDOTOOL-ARGUMENTS...: the input opens a menu or a list; waits until it is shown.
popup() {
  local what=$1 before
  shift
  before=$(windows)
  "$@"
  wait_for "$what to open" more_windows_than "$before"
  popped=$before
}
# popdown WHAT XDOTOOL-ARGUMENTS...: the input closes what popup opened; waits until it is gone.
popdown() {
  local what=$1
  shift
  "$@"
  wait_for "$what to close" windows_back_to "$popped"
}
window_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(window_named "$1")" ]; }
# changed_from BEFORE AFTER: takes AFTER now; true when it differs from BEFORE.
changed_from() { shot "$2" && differs "$1" "$2"; }
# settled FILE: two shots a moment apart are the same; FILE is the second.
settled() { shot "$work/settling.png" && sleep 0.2 && shot "$1" && ! differs "$work/settling.png" "$1"; }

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
popup "the Help menu" xdotool key alt+h
xdotool key a
wait_for "About box" has_window "About Scenora"
xdotool key Escape
wait_for "About box to close" no_window "About Scenora"
hold Left "after About"
popup "the File menu" xdotool key alt+f
popdown "the File menu" xdotool key Escape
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
popup "the view list" xdotool mousemove --window "$main" 120 34 click 1
popdown "the view list" xdotool key End Up Return
wait_for "the chosen camera's picture" changed_from "$work/before-camera.png" "$work/camera.png"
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
wait_for "the picture moved by a left drag" changed_from "$work/before-drag.png" "$work/after-drag.png"
echo "ok: a left drag orbits"
wait_for "the picture still after the drag" settled "$work/after-drag.png"
xdotool click 4
wait_for "the picture moved by the wheel" changed_from "$work/after-drag.png" "$work/after-wheel.png"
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
# The pointer rests on the source, moves across in steps and rests on the target, as a hand
# drags (the pauses pace the input; the drop is waited for by its title).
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
wait "$source_pid" 2>/dev/null || true
source_pid=""
[ "$(cat "$work/drag.out")" = copy ] || fail "the drop was answered as '$(cat "$work/drag.out")', not as a copy"
[ -f "$work/dropped.kdf" ] || fail "the dropped file was taken away"
echo "ok: the file dropped on the scene opened, as a copy"
hold Left "after the drop"

# 10. Return on the empty name field neither closes the dialog nor names a file.
xdotool key ctrl+o
wait_for "Open dialog" has_window "Open"
wait_for "the Open dialog active" window_active "Open"
import -window root "$artifacts/desktop-open-dialog.png"
xdotool key Return
sleep 1  # nothing is to happen: a second for it not to
has_window "Open" || fail "Return on the empty name closed the Open dialog"
no_window "Scenora" || fail "Return on the empty name reported a file"
echo "ok: Return on the empty name kept the Open dialog open without a message"

# 9. A file that cannot be read, typed into the dialog.
printf 'this is no drawing at all\n' >"$work/notes.kdf"
xdotool key ctrl+a
xdotool type --delay 20 "$work/notes.kdf"
xdotool key Return
wait_for "Error box" has_window "Error"
wait_for "the Error box active" window_active "Error"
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

# 11. The Open dialog starts in the open scene's folder ($work) with "All scene files": a bare
# name of a scene in a folder below opens whatever its type (here a Sense8 file).
# The folder holds, in name order, the sample, a tall flat model without a camera and a drawing
# of curves alone.
mkdir "$work/folder"
cp "$drawing" "$work/folder/a.kdf"
# A Sense8 file: an orange quad 1 wide and 10 high (the file's z is the model's height).
printf '%s\n' nff 'version 2.0' tall 4 '-0.5 0 0' '0.5 0 0' '0.5 0 10' '-0.5 0 10' 1 \
  '4 0 1 2 3 0xf80 both' >"$work/folder/b.nff"
cp "$curves" "$work/folder/c.kdf"
wait_for "main window active before Ctrl+O" main_active
xdotool key ctrl+o
wait_for "Open dialog" has_window "Open"
wait_for "the Open dialog active" window_active "Open"
xdotool type --delay 20 "folder/b"
xdotool key Return
wait_for "the tall model's title (a bare name typed in the Open dialog)" title_is "b - Scenora"
echo "ok: the Open dialog started in the scene's folder with all scene types"

# 12. The tall model (1 wide, 10 high) opens fitted: drawn whole, as tall as the view and a
# tenth as wide. Cut at the top and the foot, as the front view frames it, it would be wider.
# lit_box FILE: the box of what is drawn in the view ("W H"); the view is the window's black
# part between the bars, found down its left edge, where the model does not reach.
lit_box() {
  local top bottom
  read -r top bottom < <(convert "$1" -crop 1x10000+2+0 +repage -depth 8 txt:- |
    awk -F'[,: ]+' '/#000000/ { if (top == "") top = $2; bottom = $2 } END { print top, bottom }')
  convert "$1" -crop "10000x$((bottom - top + 1))+0+$top" +repage -fuzz 3% -trim \
    -format '%w %h\n' info:
}
view_height() {
  convert "$1" -crop 1x10000+2+0 +repage -depth 8 txt:- | grep -c '#000000'
}
tall_drawn() {
  shot "$work/tall.png" || return 1
  read -r lit_width lit_height < <(lit_box "$work/tall.png") || return 1
  [ $((lit_height * 100)) -ge $(($(view_height "$work/tall.png") * 95)) ]
}
wait_for "the tall model as tall as the view (fitted)" tall_drawn
cp "$work/tall.png" "$artifacts/desktop-tall-first-view.png"
[ $((lit_width * 100)) -ge $((lit_height * 7)) ] && [ $((lit_width * 100)) -le $((lit_height * 14)) ] ||
  fail "the tall model is drawn $lit_width x $lit_height, not whole (1 x 10)"
echo "ok: the tall model opened fitted and whole ($lit_width x $lit_height)"

# 13. ] opens the next scene of the folder: the drawing of curves alone, its lines drawn at once.
xdotool key bracketright
wait_for "the curves drawing's title after ]" title_is "c - Scenora"
curves_drawn() { shot "$work/curves.png" && [ "$(colours "$work/curves.png")" -gt 1 ]; }
wait_for "the curves drawn at once" curves_drawn
cp "$work/curves.png" "$artifacts/desktop-curves-at-once.png"
echo "ok: ] opened the drawing of curves, drawn at once"
xdotool key alt+Next
wait_for "the first scene after Alt + Page Down (round the folder)" title_is "a - Scenora"
xdotool key bracketleft
wait_for "the curves drawing after [" title_is "c - Scenora"
xdotool key alt+Prior
wait_for "the tall model after Alt + Page Up" title_is "b - Scenora"
xdotool key alt+Prior
wait_for "the sample after Alt + Page Up" title_is "a - Scenora"
echo "ok: Alt + Page Up/Down and [ step through the folder"

# 14. A tap shorter than the walk's tick moves; so do the main keys' + (with Shift), = and -.
# tap WHAT XDOTOOL-ARGUMENTS...: the picture changes after the key was pressed once; a tap lost
# while the focus was on its way is tapped again, three times at most.
tap() {
  local what=$1 try
  shift
  wait_for "main window active for $what" main_active
  local end
  for try in 1 2 3; do
    shot "$work/before-tap.png"
    "$@"
    end=$((SECONDS + 3))
    until changed_from "$work/before-tap.png" "$work/after-tap.png"; do
      [ "$SECONDS" -lt "$end" ] || continue 2
      sleep 0.2
    done
    echo "ok: $what moves the camera"
    wait_for "the picture still after $what" settled "$work/after-tap.png"
    return
  done
  fail "$what did not move the camera"
}
tap "a 30 ms tap of Up" bash -c 'xdotool keydown Up; sleep 0.03; xdotool keyup Up'
tap "the main keys' + (Shift + =)" xdotool key plus
tap "the main keys' =" xdotool key equal
tap "the main keys' -" xdotool key minus

# 15. Space plays and pauses the camera "Walkthrough" (the list's last entry); Stop after Pause
# shows frame 1 again. view_crop FILE OUT: the middle of the view.
view_crop() { convert "$1" -crop 300x200+250+200 +repage "$2"; }
popup "the view list" xdotool mousemove --window "$main" 120 34 click 1
popdown "the view list" xdotool key End Return
wait_for "main window active after the view list" main_active
wait_for "the walkthrough's first picture" settled "$work/walk.png"
xdotool key space
wait_for "the walkthrough playing" changed_from "$work/walk.png" "$work/walking.png"
xdotool key space
popup "the Animation menu" xdotool key alt+a
popdown "the Animation menu" xdotool key s  # Animation > Stop: frame 1
wait_for "frame 1 after Stop" settled "$work/frame1.png"
view_crop "$work/frame1.png" "$work/frame1-view.png"
xdotool key space
playing() { shot "$work/play.png" && view_crop "$work/play.png" "$work/play-view.png" &&
  differs "$work/frame1-view.png" "$work/play-view.png"; }
wait_for "the animation playing after Space" playing
xdotool key space
wait_for "the picture still after the second Space" settled "$work/paused1.png"
sleep 0.5  # paused, the picture is not to change: half a second for it not to
shot "$work/paused2.png"
differs "$work/paused1.png" "$work/paused2.png" && fail "the animation went on after the second Space"
echo "ok: Space played and paused the animation"
popup "the Animation menu" xdotool key alt+a
xdotool key s
stopped() { shot "$work/stopped.png" && view_crop "$work/stopped.png" "$work/stopped-view.png" &&
  ! differs "$work/frame1-view.png" "$work/stopped-view.png"; }
wait_for "frame 1 again after Stop on the paused animation" stopped
echo "ok: Stop after Pause showed frame 1 again"

# 16. H shows the keys over the view; Escape takes them away. Escape leaves full screen.
wait_for "main window active before H" main_active
shot "$work/before-keys.png"
xdotool key h
keys_shown() { shot "$work/keys.png" && differs "$work/before-keys.png" "$work/keys.png"; }
wait_for "the keys over the view after H" keys_shown
cp "$work/keys.png" "$artifacts/desktop-key-overlay.png"
xdotool key Escape
keys_gone() { shot "$work/after-keys.png" && ! differs "$work/before-keys.png" "$work/after-keys.png"; }
wait_for "the keys gone after Escape" keys_gone
echo "ok: H shows the keys over the view, Escape takes them away"
size_is() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  [ "$WIDTH" "$1" 1024 ] && [ "$HEIGHT" "$1" 768 ]
}
normal_width=$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^WIDTH=//p')
xdotool key F11
wait_for "the whole screen after F11" size_is -eq
wait_for "main window active in full screen" main_active
xdotool key Escape
not_full() { eval "$(xdotool getwindowgeometry --shell "$main")"; [ "$WIDTH" = "$normal_width" ]; }
wait_for "the window's own size after Escape" not_full
echo "ok: Escape left full screen"

# 17. A second window opens another file; this window's File menu then lists it, and it opens
# from there (the list's first entry, key 1).
cp "$drawing" "$work/second.kdf"
"$binary" "$work/second.kdf" &
second=$!
second_window() { [ -n "$(window_named 'second - Scenora')" ]; }
wait_for "the second window" second_window
ini=$XDG_CONFIG_HOME/Scenora/Scenora.ini
in_ini() { grep -q "second.kdf" "$ini" && grep -q "folder/a.kdf" "$ini"; }
wait_for "both windows' files in the recent list" in_ini
kill "$second"
wait "$second" 2>/dev/null || true
wait_for "main window active after the second window closed" main_active
popup "the File menu" xdotool key alt+f
xdotool key 1
wait_for "the second window's file opened from this window's recent list" title_is "second - Scenora"
echo "ok: the recent list of two windows merged"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
echo "all desktop checks passed"
