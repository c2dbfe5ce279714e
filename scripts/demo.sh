#!/usr/bin/env bash
# The console on a demo configuration with the demo recorder, for trying DUD without a recorder
# (./run.sh --demo). Starts DudDemoRecorder (16 cameras on two free loopback ports, its recordings
# kept in build/demo/recorder), which writes the console's configuration in build/demo/config:
# the recorder, a division, a group, a map with one place and an automatic login. Then the
# console runs on that configuration (your own is not touched) and the recorder ends with it.
#   scripts/demo.sh [build folder, default build] [console arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
shift || true
demo=$build/demo
mkdir -p "$demo/config" "$demo/recorder"

export XDG_CONFIG_HOME=$demo/config
# The demo's programs have names of their own for their shared memory, locks and sockets, made
# from yours ("<your DUD_NAMESPACE>-demo", "dud-demo" without one), so a console of your own may
# run beside it.
export DUD_NAMESPACE=${DUD_NAMESPACE:-dud}-demo

recorder=
finish() {
    if [ -n "$recorder" ]; then
        kill "$recorder" 2>/dev/null || true
        wait "$recorder" 2>/dev/null || true
    fi
}
trap finish EXIT
trap 'exit 130' INT TERM

echo "demo: starting the demo recorder (the first start also makes two hours of recordings)"
. scripts/demo-recorder.sh
start_demo_recorder "$build" "$demo/recorder" "$XDG_CONFIG_HOME" "$demo/recorder.log" --cameras 16
echo "demo: recorder on 127.0.0.1, HTTP port $http, RTSP port $rtsp; recordings in $demo/recorder/recordings"
echo "demo: the standalone player of this configuration: XDG_CONFIG_HOME=$XDG_CONFIG_HOME $build/bin/Player"
"$build/bin/DUD" "$@"
