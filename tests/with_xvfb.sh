#!/usr/bin/env bash
# Runs COMMAND... on a private virtual X server (1024 x 768, 24 bits) and returns its status.
# Xvfb chooses a free display number itself (-displayfd), so tests that run at the same time
# never share a server. `xvfb-run -a` searches for a free number before starting the server;
# two runs that search at once pick the same one, and the test on the borrowed server loses
# its display when the other test ends.
# With --wm openbox the server gets that window manager first, so that focus, activation and
# window placement follow a desktop's rules rather than a bare server's.
# Usage: with_xvfb.sh [--wm openbox] COMMAND [ARGUMENTS...]
set -euo pipefail
wm=""
if [ "${1:-}" = "--wm" ]; then
  wm=$2
  shift 2
fi
dir=$(mktemp -d)
server=""
manager=""
command=""
# A test stopped from outside (a CTest time-out) takes its server and its command along.
trap '[ -z "$command" ] || kill "$command" 2>/dev/null || true
      [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
      [ -z "$server" ] || kill "$server" 2>/dev/null || true
      rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Starts a server and waits until it answers a client: its number comes through -displayfd once
# it listens (30 s at most), and on a heavily loaded machine the first connections can still be
# refused just after that. A server that does not answer within 15 s is replaced, three times
# at most. -noreset: an X server resets when its last client leaves and refuses connections
# meanwhile, and the readiness probe is such a client.
start_server() {
  rm -f "$dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  server=$!
  local tenths
  for ((tenths = 0; tenths < 300; ++tenths)); do
    grep -qs '^[0-9][0-9]*$' "$dir/display" && break
    kill -0 "$server" 2>/dev/null || return 1
    sleep 0.1
  done
  number=$(head -n 1 "$dir/display" 2>/dev/null || true)
  [ -n "$number" ] || return 1
  export DISPLAY=":$number"
  for ((tenths = 0; tenths < 150; ++tenths)); do
    xprop -root -len 0 _NET_SUPPORTED >/dev/null 2>&1 && return 0
    kill -0 "$server" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
started=""
for attempt in 1 2 3; do
  if start_server; then
    started=yes
    break
  fi
  echo "Xvfb ${DISPLAY:-} did not answer (attempt $attempt):" >&2
  cat "$dir/xvfb.log" >&2
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
done
[ -n "$started" ] || { echo "no Xvfb server answered" >&2; exit 1; }

if [ -n "$wm" ]; then
  export WITH_XVFB_WM=$wm  # tells the command that a window manager activates its windows
  "$wm" --sm-disable >"$dir/wm.log" 2>&1 &
  manager=$!
  # A window manager that has taken the screen names its check window on the root; 30 s at most.
  for ((tenths = 0; tenths < 300; ++tenths)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$manager" 2>/dev/null || { cat "$dir/wm.log" >&2; echo "$wm ended at start" >&2; exit 1; }
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
    { cat "$dir/wm.log" >&2; echo "$wm did not take the screen" >&2; exit 1; }
fi

"$@" &
command=$!
status=0
wait "$command" || status=$?
command=""
exit "$status"
