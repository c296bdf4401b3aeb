#!/usr/bin/env bash
# Installs the build into a private prefix and checks the installed files as a distribution
# would: the launcher and the AppStream metadata validate, the manual page is there and names
# the program and its version, the bash completion offers options and scene files, and the
# system's MIME database with ours gives a scene ".asc" file our type while a text file named
# ".asc" stays text/plain, and the thumbnailer's command line makes a thumbnail.
#   check_install.sh BUILD_DIR
# Exit status 77 (skipped) when a tool it needs is not installed.
set -euo pipefail
build=$1
for tool in desktop-file-validate appstreamcli update-mime-database gio help2man identify; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

desktop-file-validate "$share/applications/scenora.desktop" || fail "desktop-file-validate"
for key in TryExec Keywords; do
  grep -q "^$key=." "$share/applications/scenora.desktop" || fail "the launcher has no $key"
done
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml || fail "appstreamcli validate"
for tag in '<screenshot ' '<url type="homepage">' '<developer '; do
  grep -q "$tag" "$share"/metainfo/*.metainfo.xml || fail "the AppStream file has no $tag"
done
[ -x "$prefix/bin/scenora" ] || fail "no program in bin"
[ -f "$share/doc/Scenora/LICENSE" ] || fail "no LICENSE in the documentation folder"
man=$share/man/man1/scenora.1
if [ -f "$man" ]; then
  grep -q '^\.TH SCENORA "1" .* "scenora 1\.5\.0"' "$man" || fail "manual page header: $(grep '^\.TH' "$man")"
  grep -q -- '--render' "$man" || fail "manual page without the options"
  for section in SYNOPSIS '"WINDOW KEYS"' FILES '"SEE ALSO"'; do
    grep -q "^\.SH $section" "$man" || fail "manual page without the section $section"
  done
  # One form of the command a line: each usage of --help starts a line of its own.
  forms=$("$prefix/bin/scenora" --help | grep -c '^Usage: \|^  or:  ' || true)
  synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH/p' "$man" | grep -c '^\.B scenora' || true)
  [ "$synopsis" = "$forms" ] || fail "the synopsis has $synopsis lines of its own, not $forms"
  grep -q 'Scenora\.ini' "$man" || fail "manual page without the settings file"
else
  fail "no manual page"
fi

# The completion, as bash runs it on Tab.
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
touch "$work/house.kdf" "$work/CITY.ASC" "$work/notes.txt"
completion=$share/bash-completion/completions/scenora
got=$(cd "$work" && bash -c "source '$completion'
  show() { _scenora; echo \$(printf '%s\\n' \"\${COMPREPLY[@]}\" | LC_ALL=C sort); }
  COMP_WORDS=(scenora ''); COMP_CWORD=1; show
  COMP_WORDS=(scenora --ren); COMP_CWORD=1; show
  COMP_WORDS=(scenora --view b); COMP_CWORD=2; show")
expected=$'CITY.ASC house.kdf\n--render\nback bottom'
[ "$got" = "$expected" ] || fail "completion gave: $got"

# Scene types, through the system's database and ours.
mkdir -p "$work/data/mime/packages"
cp /usr/share/mime/packages/*.xml "$work/data/mime/packages/"
cp "$share/mime/packages/scenora.xml" "$work/data/mime/packages/"
update-mime-database "$work/data/mime"
printf 'Ambient light color: Red=0.3 Green=0.3 Blue=0.3\n\nNamed object: "box"\n' >"$work/scene.asc"
printf 'Notes of the meeting\nnothing of a scene here\n' >"$work/notes.asc"
printf '\001\000\000\000\160\000\000\000\000\000\000\000' >"$work/house.kdf"
for pair in scene.asc:model/x-3ds-ascii notes.asc:text/plain house.kdf:application/x-korvid-drawing; do
  file=${pair%%:*}
  want=${pair#*:}
  type=$(XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/data" \
         gio info -a standard::content-type "$work/$file" | sed -n 's/.*content-type: //p')
  [ "$type" = "$want" ] || fail "$file is $type, not $want"
done

# The thumbnailer: its command line, run as a file manager runs it (%i the scene, %o the
# thumbnail, %s its size), gives a square PNG of that size; it covers the launcher's types.
entry=$share/thumbnailers/scenora.thumbnailer
if [ -f "$entry" ]; then
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ "$exec_line" = "scenora --render %o --size %s --thumbnail %i" ] || fail "thumbnailer Exec: $exec_line"
  [ "$(sed -n 's/^MimeType=//p' "$entry")" = "$(sed -n 's/^MimeType=//p' "$share/applications/scenora.desktop")" ] ||
    fail "the thumbnailer's types are not the launcher's"
  [ "$(sed -n 's/^TryExec=//p' "$entry")" = scenora ] || fail "thumbnailer TryExec"
  sample=$(cd "$(dirname "$0")/../.." && pwd)/samples/house.kdf
  command_line=${exec_line//%o/$work/thumb.png}
  command_line=${command_line//%s/128}
  command_line=${command_line//%i/$sample}
  # The entry's words, as the file manager splits them. In the sanitizer build the leak checker
  # stays off here: it trips over the GL driver's thread-local storage in this installed copy,
  # and the render command's leaks are checked by its own tests.
  # shellcheck disable=SC2086
  PATH="$prefix/bin:$PATH" LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 $command_line ||
    fail "the thumbnailer's command failed"
  size=$(identify -format '%wx%h %m' "$work/thumb.png" 2>/dev/null || true)
  [ "$size" = "128x128 PNG" ] || fail "thumbnail is '$size', not a 128x128 PNG"
else
  fail "no thumbnailer entry"
fi

[ $failures -eq 0 ] || exit 1
echo "installed files check out"
