#!/usr/bin/env bash
# Runs clang-tidy, as .clang-tidy and the folders' own files say, over every C++ source of a
# build's compile commands (default build/asan; generated sources left out), as many at once as
# there are cores. Prints what it finds and fails on any finding; `clang-tidy -p build/asan FILE`
# checks one file, `--fix` renames as the naming rules say.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check_tidy: no $build/compile_commands.json (configure that build first)" >&2
  exit 2
fi
root=$(pwd)
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, sys
root = sys.argv[2] + "/"
seen = set()
for entry in json.load(open(sys.argv[1])):
    f = entry["file"]
    if f.startswith(root) and not f.startswith(root + "build") and f.endswith((".cpp", ".cc")) and f not in seen:
        seen.add(f)
        print(f)
PY
)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$out" 2>/dev/null || true
# A header's findings come once for every file that includes it: each is listed once.
findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$out" | sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "clang-tidy: $(wc -l <<<"$findings") findings in ${#files[@]} files"
  exit 1
fi
echo "clang-tidy: ${#files[@]} files, no findings"
