#!/usr/bin/env bash
# The console on a demo configuration with the demo recorder, for trying DUD without a recorder
# (./run.sh --demo). Starts DudDemoRecorder (16 cameras on two free loopback ports, its settings
# and recordings kept in build/demo/recorder), which writes the console's configuration in
# build/demo/config: the recorder, a division, a group, a map with one place and an automatic
# login. Then the console runs on that configuration (your own is not touched) and the recorder
# ends with it. What an earlier demo left running (after its console was killed) is ended first.
# A demo of another namespace (below) keeps all of that in build/demo/<its namespace> instead.
#   scripts/demo.sh [build folder, default build] [console arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
# The physical path: the running programs' /proc/<pid>/exe below are physical too.
build=$(cd "${1:-build}" && pwd -P)
shift || true

# The demo's programs have names of their own for their shared memory, locks and sockets, made
# from yours ("<your DUD_NAMESPACE>-demo", "dud-demo" without one), so a console of your own may
# run beside it.
namespace=${DUD_NAMESPACE:-dud}-demo
# Demos of two namespaces may run at once: each has its own configuration, recorder settings and
# recordings (the recorder writes its ports into both), "dud-demo" in build/demo itself.
demo=$build/demo
[ "$namespace" = dud-demo ] || demo=$demo/$namespace
mkdir -p "$demo/config" "$demo/recorder"
export XDG_CONFIG_HOME=$demo/config

# Programs of this build that an earlier demo left running in its namespace (the services of a
# console that was killed, the watchdog's new console, a recorder whose script was killed) would
# go on dialling that demo's recorder, which is gone: they are ended first, so the new console
# starts its own for the new recorder. SIGTERM, then SIGKILL after three seconds.
end_leftovers() {
    local bin=$1 namespace=$2 proc pid
    local -a leftovers=()
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [ "$pid" != $$ ] && [ -O "$proc" ] || continue
        [[ "$(readlink "$proc/exe" 2>/dev/null)" == "$bin"/* ]] || continue
        # A program that has ended since has no environment left to read.
        if grep -qxzF -- "DUD_NAMESPACE=$namespace" "$proc/environ" 2>/dev/null; then
            leftovers+=("$pid")
        fi
    done
    [ ${#leftovers[@]} -gt 0 ] || return 0
    echo "demo: ending ${#leftovers[@]} program(s) an earlier demo left running"
    kill -TERM "${leftovers[@]}" 2>/dev/null || true
    for _ in $(seq 30); do
        kill -0 "${leftovers[@]}" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "${leftovers[@]}" 2>/dev/null || true
}
end_leftovers "$build/bin" "$namespace"
export DUD_NAMESPACE=$namespace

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
