#!/usr/bin/env bash
# Installs the build into a private prefix and checks the installed files as a distribution
# would: the launcher and the AppStream metadata validate, the manual page is there and names
# the program and its version, the bash completion offers options and scene files, and the
# system's MIME database with ours gives a scene ".asc" file our type while a text file named
# ".asc" stays text/plain.
#   check_install.sh BUILD_DIR
# Exit status 77 (skipped) when a tool it needs is not installed.
set -euo pipefail
build=$1
for tool in desktop-file-validate appstreamcli update-mime-database gio help2man; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

desktop-file-validate "$share/applications/scenora.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml || fail "appstreamcli validate"
[ -x "$prefix/bin/scenora" ] || fail "no program in bin"
[ -f "$share/doc/Scenora/LICENSE" ] || fail "no LICENSE in the documentation folder"
man=$share/man/man1/scenora.1
if [ -f "$man" ]; then
  grep -q '^\.TH SCENORA "1" .* "scenora 1\.5\.0"' "$man" || fail "manual page header: $(grep '^\.TH' "$man")"
  grep -q -- '--render' "$man" || fail "manual page without the options"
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

[ $failures -eq 0 ] || exit 1
echo "installed files check out"
