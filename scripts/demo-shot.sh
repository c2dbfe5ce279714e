#!/usr/bin/env bash
# Screenshots of the demo for the README: the real DUD under Xvfb with a window manager on the
# configuration the demo recorder writes (as ./run.sh --demo does), the recorder connected to the
# wall from its context menu, then the console player started from the same menu on its default
# time window, and the standalone player of that configuration on the demo's recordings.
# Writes docs/screenshots/demo-system-setting.png, demo-wall.png, demo-console-player.png and
# demo-player.png.
#   scripts/demo-shot.sh [build folder, default build/asan]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/shots/console-under-xvfb.sh
. scripts/shots/wait-window.sh
. scripts/demo-recorder.sh
matchbox-window-manager -use_titlebar yes >/dev/null 2>&1 &
pids+=($!)

# The recordings are the demo's own, kept in the build folder between runs.
mkdir -p "$build/demo"
start_demo_recorder "$build" "$build/demo/recorder" "$XDG_CONFIG_HOME" "$work/recorder.log" --cameras 16
pids+=($recorder)
shot() { import -window root "$root/docs/screenshots/demo-$1.png"; }
probes=0
probe() {
    probes=$((probes + 1))
    [ -z "${DUD_SHOT_PROBE:-}" ] || import -window root "${DUD_SHOT_PROBE%.png}-$probes.png"
}

"$build/bin/DUD" >"$work/console.log" 2>&1 &
pids+=($!)
window "Keldrax DUD"
sleep 4
# The recorder's context menu in the recorder pane, then the entry at this point of the 1280 x 800
# screen, if one is given.
menu() {
    xdotool mousemove ${DUD_SHOT_RECORDER:-80 176} click 3
    sleep 2
    probe
    [ $# -ge 2 ] || return 0
    xdotool mousemove "$1" "$2"
    sleep 1
    xdotool click 1
}
# Connect, then its first screen (a submenu); then wait until the streaming service reports the
# last camera's stream (a second Connect would not help: it may take a minute on a busy machine).
connected() { grep -q 'stream/SCH15' "$work/console.log"; }
menu
xdotool mousemove 132 186
sleep 2
xdotool mousemove 321 186
sleep 2
xdotool click 1
for _ in $(seq 120); do connected && break; sleep 1; done
sleep 30
shot wall

# System Setting of the recorder: Remote Setting, then the first entry of its menu; the sheet
# reads the recorder's documents before it shows. Cancel leaves the recorder as it was.
menu 154 320
sleep 2
xdotool mousemove 227 330 click 1
window "System Setting"
sleep 3
shot system-setting
xdotool key Escape
sleep 2

# Playback: the console player for the recorder; its Search opens the selection on the default
# time window, where Round the Clock and the first four cameras are chosen.
menu 134 230
window ".*<Demo recorder>"
sleep 5
xdotool mousemove ${DUD_SHOT_SEARCH:-753 66} click 1
window "Playback"
sleep 2
probe
# Round the Clock, the first four cameras, then OK.
for point in "406 256" "410 366" "410 380" "410 394" "410 408" "758 644"; do
    xdotool mousemove $point click 1
    sleep 0.5
done
sleep 40
shot console-player

# The standalone player of the same configuration, pointed at the recordings by the recorder,
# playing the first four cameras from 80 minutes ago by its play command line (local times).
from=$(date -d '-80 min' '+syear=%Y&smon=%-m&sday=%-d&shour=%-H&smin=%-M&ssec=0')
to=$(date -d '-65 min' '+eyear=%Y&emon=%-m&eday=%-d&ehour=%-H&emin=%-M&esec=0')
"$build/bin/Player" "cam=0,1,2,3&type=0,1,2,3,4&$from&$to" >"$work/player.log" 2>&1 &
pids+=($!)
sleep 40
# The player's own window, without the console player behind it.
import -window root -crop 1024x768+0+0 "$root/docs/screenshots/demo-player.png"
