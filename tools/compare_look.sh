#!/usr/bin/env bash
# A sheet of corpus scenes side by side: Scenora as the window first shows each (Scene lights,
# textures, 4 samples per pixel: `--thumbnail`) next to f3d's default rendering of the same file,
# at the same size, each labelled; composed with ImageMagick's montage.
#   tools/compare_look.sh OUT.png [SCENORA] [CORPUS]
# SCENORA defaults to build/release/src/app/scenora, CORPUS to ../shared/corpus. f3d draws on a
# private virtual X server (tests/with_xvfb.sh). The scenes are 3D Studio files that f3d reads
# too; z-up, so f3d is told +Z is up, as Scenora turns them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: compare_look.sh OUT.png [SCENORA] [CORPUS]}
scenora=${2:-$root/build/release/src/app/scenora}
corpus=${3:-$root/../shared/corpus}
scenes=(
  3ds/assimp-nonbsd/jeep1.3ds
  3ds/assimp-nonbsd/pyramob.3DS
  3ds/glscene/mushroom.3ds
  3ds/second-reality/CITYBBK.3DS
  3ds/second-reality/PXLSHIP.3DS
  3ds/assimp/cubes_with_alpha.3DS
  3ds/glscene/firtree.3ds
  3ds/glscene/Head256.3ds
  3ds/assimp-nonbsd/cart_wheel.3DS
  3ds/glscene/boat.3ds
)
for tool in f3d montage; do
  command -v "$tool" >/dev/null || { echo "compare_look.sh: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One f3d run per scene on one server.
cat >"$work/f3d.sh" <<EOF
#!/usr/bin/env bash
i=0
for scene in ${scenes[*]}; do
  f3d --output "$work/\$i-f3d.png" --resolution 400,300 --up +Z "$corpus/\$scene" >/dev/null 2>&1 ||
    convert -size 400x300 xc:gray20 "$work/\$i-f3d.png"
  i=\$((i + 1))
done
EOF
chmod +x "$work/f3d.sh"
"$root/tests/with_xvfb.sh" "$work/f3d.sh"
tiles=()
i=0
for scene in "${scenes[@]}"; do
  LIBGL_ALWAYS_SOFTWARE=1 "$scenora" --render "$work/$i-scenora.png" --size 400x300 --thumbnail \
    "$corpus/$scene" 2>/dev/null
  name=$(basename "$scene")
  tiles+=(-label "$name: Scenora" "$work/$i-scenora.png" -label "$name: f3d" "$work/$i-f3d.png")
  i=$((i + 1))
done
montage "${tiles[@]}" -tile 2x -geometry +4+4 -pointsize 14 "$out"
echo "$out"
