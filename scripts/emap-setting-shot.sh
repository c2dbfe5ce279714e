#!/usr/bin/env bash
# The e-map setting dialogs opened through the real DUD's e-map setting command, for the README:
# the setting dialog with the tree, the floor plan, its place and turned camera icons and a
# place's context menu; the place dialog with its list and the preview; the map camera dialog
# with its three lists. Under Xvfb without a window manager (no title bars); the pointer
# positions are taken from the dialogs' places on the 1280 x 800 screen.
# Writes docs/screenshots/emap-setting.png, emap-place.png and emap-cameras.png.
#   scripts/emap-setting-shot.sh [build folder, default build/asan]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/shots/console-under-xvfb.sh
. scripts/shots/wait-window.sh

scripts/shots/emap-floor-plan.sh "$data/ground-floor.bmp"
sed "s/@PORT@/554/" "$root/scripts/shots/emap-system.xml" >"$data/system.xml"
sed "s|@PLAN@|$data/ground-floor.bmp|" "$root/scripts/shots/emap-map.xml" >"$data/Map.xml"

# Right-clicks the place "Ground floor" (the second row of the setting dialog's tree).
place_menu() {
    xdotool mousemove $((sx + 60)) $((sy + 11 + ${DUD_SHOT_ROW:-30})) click 3
    sleep 1
}

"$build/bin/DUD" >"$work/console.log" 2>&1 &
pids+=($!)
window "Keldrax DUD"
sleep 4
# Function, then its e-Map sub-menu, then "e-Map Setting".
xdotool mousemove 97 8 click 1
sleep 1
xdotool key Down Down Down Down Down Down Down Right Down
sleep 1
xdotool key Return
window "e-Map Setting"
sx=$x sy=$y
sleep 2
place_menu
import -window root "$root/docs/screenshots/emap-setting.png"

# Place Configuration, with the place's row chosen for its preview.
xdotool key Down Down Down Return
window "Place Configuration"
sleep 1
xdotool mousemove $((x + ${DUD_SHOT_LIST_X:-120})) $((y + ${DUD_SHOT_LIST_Y:-234})) click 1
sleep 1
import -window root "$root/docs/screenshots/emap-place.png"
cp "$root/docs/screenshots/emap-place.png" "${DUD_SHOT_PROBE:-/dev/null}" 2>/dev/null || true
xdotool key Escape
sleep 1

# Camera Configuration of the same place.
place_menu
xdotool key Down Down Return
window "Camera Configuration"
sleep 2
import -window root "$root/docs/screenshots/emap-cameras.png"
xdotool key Escape
sleep 1
