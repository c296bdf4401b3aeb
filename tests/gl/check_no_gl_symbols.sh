#!/usr/bin/env bash
# Fails when a built binary refers to an OpenGL, GLU or EGL function by symbol, or names one of
# their libraries as a dependency: the program loads them by name at run time and reaches them
# only through the entry table. (Qt's own libraries may use them; the check is of ours.)
set -euo pipefail
status=0
for binary in "$@"; do
  found=$(nm -D --undefined-only "$binary" | awk '{print $NF}' | grep -E '^(gl|glu|egl|glX)[A-Z]' || true)
  if [ -n "$found" ]; then
    echo "$binary refers to OpenGL symbols:"; echo "$found"; status=1
  fi
  needed=$(readelf -d "$binary" | grep NEEDED | grep -E '\[lib(GL|GLU|OpenGL|GLX|EGL)\.so' || true)
  if [ -n "$needed" ]; then
    echo "$binary links against an OpenGL library:"; echo "$needed"; status=1
  fi
done
exit $status
