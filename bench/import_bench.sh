#!/usr/bin/env bash
# The 3D Studio import side by side with two peers, in one run: whole-process time and peak
# memory of
#   scenora --info FILE                                  next to  assimp info FILE
#   scenora --render OUT.png --size 1280x720 FILE        next to  f3d FILE --output=OUT.png
#                                                                   --resolution=1280,720
# on synthetic scenes of 100k, 1M and 4M triangles (tools/make_3ds_scene), with the ratios
# and the cost per million triangles (which should stay flat from 100k to 4M).
#
#   bench/import_bench.sh [RUNS]      (RUNS: repetitions per measurement, the best is kept; 3)
#
# Builds the release preset. The peers come from Debian (assimp-utils, f3d) and /usr/bin/time
# from "time"; the script installs what is missing. f3d runs on a private Xvfb server that the script starts
# and stops; Scenora renders headless through EGL. Both render with Mesa's software
# rasteriser on a machine without a GPU.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

need=()
command -v assimp >/dev/null || need+=(assimp-utils)
command -v f3d >/dev/null || need+=(f3d)
[ -x /usr/bin/time ] || need+=(time)
command -v Xvfb >/dev/null || need+=(xvfb)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake --preset release >/dev/null
cmake --build --preset release -j 8 --target scenora make_3ds_scene >/dev/null
scenora=build/release/src/app/scenora
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server for f3d: the server picks a free display number and reports it.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 200; i++)); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
read -r display <"$work/display" || { echo "Xvfb did not start" >&2; exit 1; }

# Best elapsed seconds and the peak resident memory (KiB) of that run, over $runs runs.
measure() {
  local best="" mem=""
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || {
      echo "failed: $*" >&2
      return 1
    }
    read -r t m <"$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then
      best=$t
      mem=$m
    fi
  done
  echo "$best $mem"
}

ratio() { awk "BEGIN{printf \"%.2f\", ($2 > 0 ? $1 / $2 : 0)}"; }

printf "%-6s %-8s | %-21s %-21s %-6s %-6s | %-21s %-21s %-6s %-6s\n" \
  scene MB "scenora --info s/MiB" "assimp info s/MiB" "time" "mem" \
  "scenora --render s/MiB" "f3d s/MiB" "time" "mem"
declare -A perMillion
for tris in 100000 1000000 4000000; do
  file="$work/scene_$tris.3ds"
  build/release/tools/make_3ds_scene "$file" "$tris"
  size=$(awk "BEGIN{printf \"%.1f\", $(stat -c %s "$file") / 1048576}")
  read -r si mi < <(measure "$scenora" --info "$file")
  read -r ai ma < <(measure assimp info "$file")
  read -r sr mr < <(measure env LIBGL_ALWAYS_SOFTWARE=1 "$scenora" --render "$work/s.png" \
    --size 1280x720 "$file")
  read -r fr mf < <(measure env DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 f3d "$file" \
    --output="$work/f.png" --resolution=1280,720)
  printf "%-6s %-8s | %6.2f %8.1f       %6.2f %8.1f       %-6s %-6s | %6.2f %8.1f       %6.2f %8.1f       %-6s %-6s\n" \
    "$((tris / 1000))k" "$size" "$si" "$(awk "BEGIN{print $mi/1024}")" "$ai" \
    "$(awk "BEGIN{print $ma/1024}")" "$(ratio "$si" "$ai")" "$(ratio "$mi" "$ma")" \
    "$sr" "$(awk "BEGIN{print $mr/1024}")" "$fr" "$(awk "BEGIN{print $mf/1024}")" \
    "$(ratio "$sr" "$fr")" "$(ratio "$mr" "$mf")"
  perMillion[$tris]="$(awk "BEGIN{printf \"%.3f %.3f\", $si * 1e6 / $tris, $sr * 1e6 / $tris}")"
done
echo
echo "Aims: --info time at most 0.25 x assimp's, --render time at most 0.5 x f3d's, peak memory"
echo "below both (the time and mem columns are the ratios Scenora / peer)."
echo "Cost per million triangles (--info s, --render s): 100k ${perMillion[100000]}," \
  "1M ${perMillion[1000000]}, 4M ${perMillion[4000000]}"
