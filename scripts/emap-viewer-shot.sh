#!/usr/bin/env bash
# The e-map viewer opened through the real DUD's e-map command, for the README: a floor plan with
# camera icons at 0, 30 and 135 degrees and a sub-place, the 30-degree camera's live window on a
# stream of GStreamer's RTSP server through the real services, and a camera's tool tip. Under
# Xvfb without a window manager (windows keep their own size and place, without title bars); the
# pointer positions are those of this 1280 x 800 screen.
# Writes docs/screenshots/emap-viewer.png.
#   scripts/emap-viewer-shot.sh [build folder, default build/asan]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/shots/console-under-xvfb.sh
. scripts/shots/wait-window.sh


# The floor plan: rooms, corridors and their names.
scripts/shots/emap-floor-plan.sh "$data/ground-floor.bmp"

"$build/tests-bin/DudRtspServer" --size 640x360 --audio none >"$work/rtsp.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do grep -q '^PORT' "$work/rtsp.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^PORT/ {print $2; exit}' "$work/rtsp.out")
sed "s/@PORT@/$port/" "$root/scripts/shots/emap-system.xml" >"$data/system.xml"
sed "s|@PLAN@|$data/ground-floor.bmp|" "$root/scripts/shots/emap-map.xml" >"$data/Map.xml"


"$build/bin/DUD" >"$work/console.log" 2>&1 &
pids+=($!)
window "Keldrax DUD"
sleep 4
# Function, then its e-Map sub-menu, then "e-Map".
xdotool mousemove 97 8 click 1
sleep 1
xdotool key Down Down Down Down Down Down Down Right
sleep 1
xdotool key Return
window "e-Map"
sleep 2
import -window root "$work/viewer.png"
cp "$work/viewer.png" "${DUD_SHOT_PROBE:-/dev/null}" 2>/dev/null || true
# The 30-degree camera opened (double click), then the tool tip of the 135-degree one.
xdotool mousemove ${DUD_SHOT_CAMERA:-919 232} click --repeat 2 --delay 80 1
sleep 5
xdotool mousemove ${DUD_SHOT_TIP:-950 537}
sleep 3
import -window root "$root/docs/screenshots/emap-viewer.png"
