#!/bin/sh
# Runs a command on a private Xvfb server and ends the server afterwards:
#   xvfb-run.sh [--wm] <width>x<height>x<depth> <command> [args...]
# With --wm a window manager (matchbox, no title bars) runs on the display first, and the command
# finds DUD_TEST_WM=1 in its environment.
# The server picks a free display number itself (-displayfd), so runs started at the same time, in
# this build or another one on the machine, never share a display or race for the same number.
# Access needs the cookie of a private authority file (the server accepts every cookie in its file;
# the client's entry is added once the number is known).
set -u
wm=
if [ "${1:-}" = --wm ]; then
    wm=1
    shift
fi
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/dud-xvfb.XXXXXX") || exit 1
server=
manager=
cleanup() {
    if [ -n "$manager" ]; then
        kill "$manager" 2>/dev/null
        wait "$manager" 2>/dev/null
    fi
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cookie=$(mcookie)
auth="$dir/auth"
: >"$auth"
xauth -q -f "$auth" add :0 . "$cookie" || exit 1
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -nolisten tcp -auth "$auth" -screen 0 "$screen" 3>"$dir/display" 2>"$dir/log" &
server=$!
# The server writes its number once it accepts connections; nothing comes when it fails.
read -r number <"$dir/display"
if [ -z "${number:-}" ]; then
    echo "xvfb-run.sh: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
xauth -q -f "$auth" add ":$number" . "$cookie" || exit 1
export DISPLAY=":$number" XAUTHORITY="$auth"
if [ -n "$wm" ]; then
    # The manager has taken the display once it names itself on the root window. One that ends
    # before (it could not open the display at once on a busy machine) is started again.
    starts=0
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        if [ -z "$manager" ] || ! kill -0 "$manager" 2>/dev/null; then
            starts=$((starts + 1))
            if [ $starts -gt 5 ]; then
                echo "xvfb-run.sh: the window manager did not start:" >&2
                cat "$dir/wm.log" >&2
                exit 1
            fi
            [ -n "$manager" ] && wait "$manager" 2>/dev/null
            matchbox-window-manager -use_titlebar no 2>"$dir/wm.log" &
            manager=$!
        fi
        tries=$((tries + 1))
        if [ $tries -gt 300 ]; then
            echo "xvfb-run.sh: the window manager did not take the display" >&2
            exit 1
        fi
        sleep 0.1
    done
    export DUD_TEST_WM=1
fi
"$@"
