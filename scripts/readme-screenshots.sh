#!/usr/bin/env bash
# Takes the README's pictures as a newcomer meets the demo: a fresh user
# (private XDG folders) on a virtual screen approves the terms, lists the
# catalogue by "Date d'ajout", then opens a film's detail tab.
#   scripts/readme-screenshots.sh            # writes docs/images/grille.png, detail.png
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/docs/images
mkdir -p "$out"

scratch=$(mktemp -d)
display=:$((60 + RANDOM % 20))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  kill "${run:-}" 2>/dev/null || true
  wait "${run:-}" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export DISPLAY=$display
# A fresh user: terms of use first, an empty playlist. The demo server's
# state (certificates, catalogue) is made in the same private folder.
export XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
PORT=${PORT:-8453} "$root/scripts/run.sh" >"$scratch/run.log" 2>&1 &
run=$!

window=
for _ in $(seq 600); do
  window=$(xdotool search --name "Tarvel Vadi -$" 2>/dev/null | head -1) && [ -n "$window" ] && break
  kill -0 "$run" 2>/dev/null || { cat "$scratch/run.log" >&2; exit 1; }
  sleep 0.5
done
[ -n "$window" ] || { echo "readme-screenshots: no window" >&2; exit 1; }
xdotool windowmove "$window" 0 0 windowsize "$window" 1280 900
sleep 3

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
# "Approuver", bottom left of the terms tab.
click 60 846 2
# The criterion drop-down: its last entry is "Date d'ajout", which lists the
# whole catalogue at once.
click 993 56
xdotool key End Return
sleep 6
import -window root "$out/grille.png"
# The first card's poster opens the detail tab.
click 133 230 6
import -window root "$out/detail.png"
echo "$out/grille.png $out/detail.png"
