#!/usr/bin/env bash
# Fails when a built binary refers to an OpenGL, GLU or EGL function by symbol, or names one of
# their libraries as a dependency: the program loads them by name at run time and reaches them
# only through the entry table. (Qt's own libraries may use them; the check is of ours.)
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 BINARY..."; exit 2; }
status=0
for binary in "$@"; do
  # Read first, so that a missing binary or tool fails the check instead of finding nothing.
  symbols=$(nm -D --undefined-only "$binary" | awk '{print $NF}')
  dynamic=$(readelf -d "$binary")
  # Every binary checked fetches the entry points itself: a scan that does not see dlsym among
  # the imports sees nothing. (dlopen is no proof: the address sanitizer defines its own.)
  if ! grep -qE '^dlsym(@|$)' <<<"$symbols"; then
    echo "$binary: dlsym is not among the imported symbols; the scan cannot be trusted"; status=1
  fi
  found=$(grep -E '^(gl|glu|egl|glX)[A-Z]' <<<"$symbols" || true)
  if [ -n "$found" ]; then
    echo "$binary refers to OpenGL symbols:"; echo "$found"; status=1
  fi
  needed=$(grep NEEDED <<<"$dynamic" | grep -E '\[lib(GL|GLU|OpenGL|GLX|EGL)\.so' || true)
  if [ -n "$needed" ]; then
    echo "$binary links against an OpenGL library:"; echo "$needed"; status=1
  fi
done
exit $status
