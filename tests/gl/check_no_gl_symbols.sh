#!/usr/bin/env bash
# Fails when a built binary refers to an OpenGL, GLU or EGL function by symbol: the program
# reaches them only through the entry table, loaded at run time.
set -euo pipefail
status=0
for binary in "$@"; do
  found=$(nm -D --undefined-only "$binary" | awk '{print $NF}' | grep -E '^(gl|glu|egl|glX)[A-Z]' || true)
  if [ -n "$found" ]; then
    echo "$binary refers to OpenGL symbols:"; echo "$found"; status=1
  fi
done
exit $status
