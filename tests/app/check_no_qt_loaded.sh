#!/usr/bin/env bash
# The command-line program never loads Qt: --version, --help, --info and --render run without
# any Qt library being mapped, neither linked nor opened later. The dynamic loader's own trace
# (LD_DEBUG=files names every object it maps) is the evidence. As a control, the window
# program does map Qt's widgets, so the trace is known to show them.
# Usage: check_no_qt_loaded.sh SCENORA SCENORA_WINDOW SAMPLE.kdf
set -u
program=$1 window=$2 sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

mapped() {  # the objects the loader maps for the command "$@"
  LD_DEBUG=files LD_DEBUG_OUTPUT="$work/trace" "$@" >/dev/null 2>&1
  cat "$work"/trace.* 2>/dev/null | grep -o 'file=[^ ;]*' | sort -u
  rm -f "$work"/trace.*
}

for command in "--version" "--help" "--info $sample" "--info --json $sample" \
               "--render $work/out.png --size 64x48 $sample"; do
  # shellcheck disable=SC2086
  qt=$(mapped "$program" $command | grep 'libQt6' || true)
  if [ -n "$qt" ]; then
    echo "FAIL: scenora $command maps Qt:" $qt
    status=1
  else
    echo "ok: scenora $command maps no Qt library"
  fi
done
[ -s "$work/out.png" ] || { echo "FAIL: --render wrote no picture"; status=1; }

if ! mapped "$window" --version | grep -q 'libQt6Widgets'; then
  echo "FAIL: the trace does not show the window program mapping Qt's widgets"
  status=1
fi
exit $status
