#!/usr/bin/env bash
# Runs COMMAND... on a private virtual X server (1024 x 768, 24 bits) and returns its status.
# Xvfb chooses a free display number itself (-displayfd), so tests that run at the same time
# never share a server. `xvfb-run -a` searches for a free number before starting the server;
# two runs that search at once pick the same one, and the test on the borrowed server loses
# its display when the other test ends.
# Usage: with_xvfb.sh COMMAND [ARGUMENTS...]
set -euo pipefail
dir=$(mktemp -d)
server=""
command=""
# A test stopped from outside (a CTest time-out) takes its server and its command along.
trap '[ -z "$command" ] || kill "$command" 2>/dev/null || true
      [ -z "$server" ] || kill "$server" 2>/dev/null || true
      rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
# The server writes its number once it accepts connections; 30 s at most.
for ((tenths = 0; tenths < 300; ++tenths)); do
  grep -q '^[0-9][0-9]*$' "$dir/display" && break
  kill -0 "$server" 2>/dev/null || { cat "$dir/xvfb.log" >&2; echo "Xvfb ended at start" >&2; exit 1; }
  sleep 0.1
done
number=$(head -n 1 "$dir/display")
[ -n "$number" ] || { cat "$dir/xvfb.log" >&2; echo "Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=":$number"

"$@" &
command=$!
status=0
wait "$command" || status=$?
command=""
exit "$status"
