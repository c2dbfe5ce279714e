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
# starts its own for the new recorder. The watchdog (Ostrebel) starts again whatever it watches
# whose heartbeat stops, so it is ended before the rest, and the session is looked at again until
# nothing of it is left: what it started as it was ended is ended too.

# Prints the process ids of this user's programs in `namespace` whose program is in `bin` (any
# folder when `bin` is empty) and, when given, named `name`, one a line.
session_programs() {
    local bin=$1 namespace=$2 name=${3:-} proc pid exe first file
    # The names a program of ours may have, so that only those are looked at closely: reading a
    # process's first argument costs no new process, its program and environment do.
    local -A names=()
    if [ -n "$name" ]; then
        names[$name]=1
    else
        for file in "$bin"/*; do names[${file##*/}]=1; done
    fi
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [ "$pid" != $$ ] && [ -O "$proc" ] || continue
        first=
        IFS= read -r -d '' first <"$proc/cmdline" 2>/dev/null || [ -n "$first" ] || continue
        [ -n "${names[${first##*/}]+set}" ] || continue
        exe=$(readlink "$proc/exe" 2>/dev/null) || continue
        [ -z "$bin" ] || [[ "$exe" == "$bin"/* ]] || continue
        [ -z "$name" ] || [ "${exe##*/}" = "$name" ] || continue
        # A program that has ended since has no environment left to read.
        if grep -qxzF -- "DUD_NAMESPACE=$namespace" "$proc/environ" 2>/dev/null; then
            echo "$pid"
        fi
    done
}

# Ends the processes given: SIGTERM, then SIGKILL after three seconds; returns once they are gone.
end_programs() {
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2>/dev/null || true
    for _ in $(seq 30); do
        kill -0 "$@" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$@" 2>/dev/null || true
    for _ in $(seq 30); do
        kill -0 "$@" 2>/dev/null || return 0
        sleep 0.1
    done
}

# Fails, saying which, when programs of the session are still there after ten rounds.
end_leftovers() {
    local bin=$1 namespace=$2 round
    local -a all watchdogs rest
    for round in $(seq 10); do
        mapfile -t all < <(session_programs "$bin" "$namespace")
        [ ${#all[@]} -gt 0 ] || return 0
        if [ "$round" = 1 ]; then
            echo "demo: ending ${#all[@]} program(s) an earlier demo left running"
        else
            echo "demo: ending ${#all[@]} program(s) started meanwhile"
        fi
        mapfile -t watchdogs < <(session_programs "$bin" "$namespace" Ostrebel)
        end_programs "${watchdogs[@]}"
        # Looked at again: the watchdog may have started one just before it ended.
        mapfile -t rest < <(session_programs "$bin" "$namespace")
        end_programs "${rest[@]}"
    done
    mapfile -t all < <(session_programs "$bin" "$namespace")
    [ ${#all[@]} -gt 0 ] || return 0
    echo "demo: programs an earlier demo left running in $namespace do not end: ${all[*]}" >&2
    return 1
}

# A console of the session that is still running would keep its place: the demo's console would
# hand over to it and end at once, leaving it without a recorder. Fails, naming it, when one runs.
no_other_console() {
    local namespace=$1 pid
    local -a consoles
    mapfile -t consoles < <(session_programs "" "$namespace" DUD)
    [ ${#consoles[@]} -gt 0 ] || return 0
    for pid in "${consoles[@]}"; do
        echo "demo: a console of $namespace is running (process $pid, $(readlink "/proc/$pid/exe" 2>/dev/null)); end it and start the demo again" >&2
    done
    return 1
}

end_leftovers "$build/bin" "$namespace" || exit 1
no_other_console "$namespace" || exit 1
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
status=0
"$build/bin/DUD" "$@" || status=$?
# A console that was not the demo's own kept the session: it is named, and the recorder it would
# dial is not ended without a word.
if ! no_other_console "$namespace"; then
    echo "demo: the demo's console handed over to that console and ended; the demo recorder ends with this start" >&2
    exit 1
fi
exit "$status"
