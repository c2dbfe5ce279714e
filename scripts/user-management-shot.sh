#!/usr/bin/env bash
# Screenshots of the user management dialog and of the wait indicator of a backup for the README:
# the real DUD under Xvfb with a window manager, logged in automatically on
# scripts/shots/user-management.xml; the backup runs a slow stand-in for 7-Zip found first on PATH.
# Writes docs/screenshots/user-management.png and docs/screenshots/backup-wait.png.
#   scripts/user-management-shot.sh [build folder, default build/asan]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/shots/console-under-xvfb.sh
matchbox-window-manager -use_titlebar yes >/dev/null 2>&1 &
pids+=($!)

# A 7-Zip that only waits, so the wait indicator stays up.
mkdir -p "$work/bin"
printf '#!/bin/sh\nsleep 30\n' >"$work/bin/7zz"
chmod +x "$work/bin/7zz"
export PATH="$work/bin:$PATH" HOME=$work

cp "$root/scripts/shots/user-management.xml" "$data/system.xml"
"$build/bin/DUD" >"$work/console.log" 2>&1 &
pids+=($!)
xdotool search --sync --name "^Keldrax DUD$" >/dev/null
sleep 4
shot() { import -window root "$root/docs/screenshots/$1.png"; }

# Function, then its last item: User Management.
xdotool mousemove ${FUNCTION_X:-95} 28 click 1
sleep 1
xdotool key Up Return
dialog=$(xdotool search --sync --name "^User Management$" | head -1)
sleep 1
# The built-in account: the first row of the user list.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + ${ROW_X:-60})) $((Y + ${ROW_Y:-61})) click 1
sleep 1
shot user-management
xdotool key Escape
sleep 1

# Maintenance, Options, then System Backup; the suggested name is taken as it is.
xdotool mousemove 180 28 click 1
sleep 1
xdotool key Down Down Right
sleep 1
xdotool key Down Return
xdotool search --sync --name "Save|Backup|pck" >/dev/null 2>&1 || sleep 2
sleep 1
xdotool key Return
sleep 3
shot backup-wait
