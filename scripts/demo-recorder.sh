# Sourced by scripts/demo.sh and scripts/demo-shot.sh (set -euo pipefail):
#   start_demo_recorder BUILD DATA CONFIG_HOME LOG [recorder arguments...]
# starts the demo recorder with its data in DATA, writing the console configuration below
# CONFIG_HOME and its output to LOG, waits until it is ready and sets recorder (its process id),
# http and rtsp (its ports). Fails with its output when it ends before it is ready.
# Its password comes from DUD_DEMO_PASSWORD when that is set ("admin" otherwise), never from its
# command line, which every local user can read.
start_demo_recorder() {
    local build=$1 data=$2 home=$3 log=$4
    shift 4
    # A fresh file: the log of an earlier start (its "ready" and ports) is gone before this one
    # is looked at, and a recorder of that start still writing holds only the file removed.
    rm -f "$log"
    "$build/bin/DudDemoRecorder" --data "$data" --console-config "$home" "$@" >"$log" 2>&1 &
    recorder=$!
    until grep -q '^ready$' "$log" 2>/dev/null; do
        if ! kill -0 "$recorder" 2>/dev/null; then
            cat "$log" >&2
            echo "the demo recorder did not start" >&2
            return 1
        fi
        sleep 0.2
    done
    http=$(awk '/^http / {print $2; exit}' "$log")
    rtsp=$(awk '/^rtsp / {print $2; exit}' "$log")
}
