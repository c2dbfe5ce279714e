#!/bin/sh
# Runs a command on a private Xvfb server and ends the server afterwards:
#   xvfb-run.sh <width>x<height>x<depth> <command> [args...]
# The server picks a free display number itself (-displayfd), so runs started at the same time, in
# this build or another one on the machine, never share a display or race for the same number.
# Access needs the cookie of a private authority file (the server accepts every cookie in its file;
# the client's entry is added once the number is known).
set -u
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/dud-xvfb.XXXXXX") || exit 1
server=
cleanup() {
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
DISPLAY=":$number" XAUTHORITY="$auth" "$@"
