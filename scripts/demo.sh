#!/usr/bin/env bash
# The console on a demo configuration with the demo recorder, for trying DUD without a recorder
# (./run.sh --demo). Starts DudDemoRecorder (16 cameras on two free loopback ports, its settings
# and recordings kept in build/demo/recorder), which writes the console's configuration in
# build/demo/config: the recorder, a division, a group, a map with one place and an automatic
# login. Then the console runs on that configuration (your own is not touched) and the recorder
# ends with it. One start of the demo runs at a time: a second one while it runs ends nothing and
# names it. What an earlier start left running (after its console was killed) is ended first.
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

# A start holds the lock $demo/demo.lock for its life, so a program of this build in its namespace
# is a leftover only once the start that owns it is gone. The lock is the shell's own: its programs
# are started without it (9>&- below), so the services of a killed console never hold it. The
# file says what the holder is doing: "<its process>" while it starts its recorder, "<its process>
# <its console>" from the console's start; a holder whose console is gone is ending.

# Whether the process `pid` (a start's shell, named in the lock's file) holds the lock's file open,
# as the start holding the lock does for its life. The file may still name an earlier demo's start
# (the holder has just taken the lock and not yet written its name, or was killed): that process
# has ended, or is another program now, and holds no descriptor on the file.
holds_demo_lock() {
    local pid=$1 fd
    [[ "$pid" =~ ^[0-9]+$ ]] && [ "$pid" != $$ ] || return 1
    for fd in /proc/"$pid"/fd/*; do
        [ ! "$fd" -ef "$demo/demo.lock" ] || return 0
    done
    return 1
}

# Takes the lock on descriptor 9, open on $demo/demo.lock. While a start runs, fails naming it;
# while one ends (its console has gone and it ends its recorder), waits until it has ended. The
# holder's name is read from the file only once the process it names holds the file: until then
# (a second at most) the holder is starting and has not yet written it.
take_demo_lock() {
    local owner= console= tries
    flock -n 9 && return 0
    for tries in $(seq 10); do
        owner= console=
        read -r owner console <"$demo/demo.lock" || true
        holds_demo_lock "$owner" && break
        owner= console=
        # The lock may have been let go meanwhile.
        flock -n 9 && return 0
        sleep 0.1
    done
    if [ -z "$owner" ]; then
        echo "demo: a demo of $namespace from $build is starting; this start ends nothing: wait for its console, or end it and start the demo again" >&2
        return 1
    fi
    if [ -z "$console" ]; then
        echo "demo: a demo of $namespace from $build is starting (process $owner); this start ends nothing: wait for its console, or end it and start the demo again" >&2
        return 1
    fi
    # A console that has ended is a zombie until its start has waited for it: it has no program.
    if readlink "/proc/$console/exe" >/dev/null 2>&1; then
        echo "demo: a demo of $namespace from $build is running (process $owner, its console $console); this start ends nothing: use that console, or close it and start the demo again" >&2
        return 1
    fi
    echo "demo: waiting for the demo of $namespace that is ending (process $owner)"
    # It ends its recorder, which ends on SIGTERM; a minute is only a hang.
    flock -w 60 9 && return 0
    echo "demo: the demo of $namespace that was ending still runs (process $owner); end it and start the demo again" >&2
    return 1
}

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

# The demo itself, run without the lock's descriptor (the shell keeps its own copy, which no
# program it starts inherits).
run_demo() {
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

    echo "demo: starting the demo recorder (it makes two hours of recordings when it has none or its last end more than 45 minutes ago)"
    . scripts/demo-recorder.sh
    start_demo_recorder "$build" "$demo/recorder" "$XDG_CONFIG_HOME" "$demo/recorder.log" --cameras 16
    echo "demo: recorder on 127.0.0.1, HTTP port $http, RTSP port $rtsp; recordings in $demo/recorder/recordings"
    echo "demo: the standalone player of this configuration: XDG_CONFIG_HOME=$XDG_CONFIG_HOME $build/bin/Player"
    status=0
    # The console's process is this subshell's, named in the lock's file before it becomes the console.
    (
        echo "$$ $BASHPID" >"$demo/demo.lock"
        exec "$build/bin/DUD" "$@"
    ) || status=$?
    # A console that was not the demo's own kept the session: it is named, and the recorder it
    # would dial is not ended without a word.
    if ! no_other_console "$namespace"; then
        echo "demo: the demo's console handed over to that console and ended; the demo recorder ends with this start" >&2
        exit 1
    fi
    exit "$status"
}

exec 9>>"$demo/demo.lock"
take_demo_lock || exit 1
echo "$$" >"$demo/demo.lock"
run_demo "$@" 9>&-
