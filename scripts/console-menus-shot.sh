#!/usr/bin/env bash
# Screenshots of the console's menus for the README: the real DUD under Xvfb with a window
# manager, logged in automatically on scripts/shots/console-menus.xml, in each display style and
# with the Language menu open. Writes docs/screenshots/console-menus-*.png.
#   scripts/console-menus-shot.sh [build folder, default build/asan]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/shots/console-under-xvfb.sh
matchbox-window-manager -use_titlebar yes >/dev/null 2>&1 &
pids+=($!)

# One start of the console in display style $1; leaves it running.
start() {
    cp "$root/scripts/shots/console-menus.xml" "$data/system.xml"
    printf '[General]\nApplicationLook=%s\n' "$1" >"$XDG_CONFIG_HOME/DUD/Keldrax DUD.ini"
    "$build/bin/DUD" >"$work/console.log" 2>&1 &
    console=$!
    pids+=($console)
    xdotool search --sync --name "^Keldrax DUD$" >/dev/null
    sleep 4
}
stop() {
    kill "$console" 2>/dev/null || true
    wait "$console" 2>/dev/null || true
    console=
    sleep 1
}
shot() { import -window root "$root/docs/screenshots/console-menus-$1.png"; }

# Every recorder opened: the tree's root clicked, then "*" expands all below it.
expand() {
    xdotool mousemove 80 156 click 1
    sleep 0.5
    xdotool key Home asterisk
    sleep 1
}

for style in 215:blue 216:black 217:silver 218:aqua; do
    start "${style%%:*}"
    expand
    shot "${style#*:}"
    if [ "${style#*:}" = silver ]; then
        # Maintenance, then Options, then Language: the language names in their own scripts.
        xdotool mousemove 180 28 click 1
        sleep 1
        xdotool key Down Down Right
        sleep 1
        xdotool key Right
        sleep 1
        shot language
    fi
    stop
done
