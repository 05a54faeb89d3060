#!/usr/bin/env bash
# Starts the window under Xvfb and saves a screenshot of the whole screen.
# Usage: scripts/screenshot.sh standard|editeur [output.png]
#   standard: the client itself, with the settings in $TARVEL_SETTINGS (or none);
#   editeur:  the window built in editor mode by the test program window_demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-standard}
out=${2:-$root/build/screenshot-$mode.png}
bin=$root/build/bin

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $prog $xvfb 2>/dev/null || true' EXIT
sleep 1

export DISPLAY=$display
export TARVEL_RESOURCES=${TARVEL_RESOURCES:-$bin/resources}
export TARVEL_SETTINGS=${TARVEL_SETTINGS:-$root/build/no-settings.ini}
export ASAN_OPTIONS=detect_leaks=0
case "$mode" in
  standard) "$bin/tarvel-vadi" >/dev/null 2>&1 & ;;
  editeur) "$bin/tests/window_demo" editeur >/dev/null 2>&1 & ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
prog=$!
sleep "${SCREENSHOT_DELAY:-4}"
import -window root "$out"
echo "$out"
