#!/usr/bin/env bash
# One demo start at a time: a second start while the first starts its recorder or runs its console
# ends nothing, starts nothing and names the first; the first keeps running and ends as it would.
# The lock that tells it is held by the start's shell alone: neither its console, nor the services
# that console started, nor its recorder hold it. A start right after the first's console was
# killed waits for the first to end, ends what that console left and comes up whole. Runs a copy
# of demo.sh with a stand-in recorder (a copy of sleep) and a console that is a copy of bash,
# given a script that starts a service (a copy of sleep) and waits to be let go. A start that finds
# the lock held while its file still names an earlier demo names none of that demo's processes.
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
pids=()
finish() {
  touch "$work"/go.{a,b,c,d,e,f,g,h,s,t} "$work/go"
  rm -f "$work/hold"
  kill "${pids[@]}" 2>/dev/null
  sleep 0.5
  kill -KILL "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/scripts" "$work/build/bin"
cp "$source_dir/scripts/demo.sh" "$work/scripts/demo.sh"
# The recorder notes its process; while $work/hold exists its start does not return.
cat >"$work/scripts/demo-recorder.sh" <<STANDIN
start_demo_recorder() {
  "$work/build/bin/DudDemoRecorder" 300 >/dev/null 2>&1 &
  recorder=\$!
  echo "\$recorder" >>"$work/recorders"
  while [ -e "$work/hold" ]; do sleep 0.05; done
  http=1; rtsp=2
}
STANDIN
chmod +x "$work/scripts/demo.sh"
cp "$(command -v bash)" "$work/build/bin/DUD"
sleep_path="$(command -v sleep)"
cp "$sleep_path" "$work/build/bin/DudDemoRecorder"
cp "$sleep_path" "$work/build/bin/DudService"
# The console ($0 is its start's tag): notes its process and its service's, then waits for go.<tag>.
console_script='echo $$ >"$WORK/console.$0"
"$WORK/build/bin/DudService" 300 >/dev/null 2>&1 &
echo $! >"$WORK/service.$0"
until [ -e "$WORK/go.$0" ]; do sleep 0.1; done'
console_script=${console_script//\$WORK/$work}
# A namespace of this run's own: demos that other tests start at the same time never meet it.
user_ns="onestart$$"
ns="$user_ns-demo"
lock="$(cd "$work" && pwd -P)/build/demo/$ns/demo.lock"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
# Waits for a file (only a hang takes a minute).
await() { for _ in $(seq 600); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }
# Waits for a process to end (only a hang takes a minute).
await_end() { for _ in $(seq 600); do gone "$1" && return 0; sleep 0.1; done; return 1; }

# Starts demo.sh in the background for the start `tag`; its process id lands in started.
start() {
  local tag=$1
  env -i PATH="$PATH" HOME="$work" DUD_NAMESPACE="$user_ns" "$work/scripts/demo.sh" "$work/build" \
    -c "$console_script" "$tag" >"$work/out.$tag" 2>&1 </dev/null &
  started=$!
  pids+=("$started")
}
# Sets rc to the demo start `pid`'s exit status once it has ended, or to "hangs".
await_status() {
  rc=0
  await_end "$1" || { rc=hangs; return; }
  wait "$1" || rc=$?
}
# Ends the service the console of the start `tag` started, which outlives the console.
end_service() {
  local service
  service=$(cat "$work/service.$1")
  kill "$service" 2>/dev/null
  await_end "$service" || fail "the service of start $1 does not end"
}
# Whether a process holds a descriptor on the demo's lock file.
holds_lock() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" != "$lock" ] || return 0
  done
  return 1
}
holds_no_lock() { ! holds_lock "$2" || fail "$1 (process $2) holds the demo's lock"; }

# case: a second start while the first starts its recorder (phase "recorder") or runs its console
# (phase "console"), with tags for the first and second starts.
check_second_start() {
  local phase=$1 first=$2 second=$3 demo recorder console= service= rc out
  rm -f "$work/recorders"
  [ "$phase" = console ] || touch "$work/hold"
  start "$first"
  demo=$started
  await "$work/recorders" || { fail "$phase: the first start did not start its recorder: $(cat "$work/out.$first")"; return; }
  recorder=$(head -n1 "$work/recorders")
  pids+=("$recorder")
  if [ "$phase" = console ]; then
    await "$work/service.$first" || { fail "$phase: the first start's console did not come up: $(cat "$work/out.$first")"; return; }
    console=$(cat "$work/console.$first")
    service=$(cat "$work/service.$first")
    pids+=("$console" "$service")
  fi
  start "$second"
  await_status "$started"
  out=$(cat "$work/out.$second")
  [ "$rc" != 0 ] && [ "$rc" != hangs ] || fail "$phase: the second start did not refuse (status $rc): $out"
  [[ "$out" == *"(process $demo"* ]] || fail "$phase: the second start did not name the first: $out"
  [ -z "$console" ] || [[ "$out" == *"its console $console)"* ]] || fail "$phase: the second start did not name the first's console: $out"
  [[ "$out" != *ending* ]] || fail "$phase: the second start ended programs: $out"
  [ "$(wc -l <"$work/recorders")" = 1 ] || fail "$phase: the second start started a recorder: $out"
  [ ! -e "$work/console.$second" ] || fail "$phase: the second start started a console: $out"
  gone "$demo" && fail "$phase: the first start ended: $(cat "$work/out.$first")"
  gone "$recorder" && fail "$phase: the first start's recorder was ended"
  [ -z "$console" ] || ! gone "$console" || fail "$phase: the first start's console was ended"
  [ -z "$service" ] || ! gone "$service" || fail "$phase: the first start's console's service was ended"
  holds_lock "$demo" || fail "$phase: the first start does not hold the demo's lock"
  holds_no_lock "$phase: the recorder" "$recorder"
  [ -z "$console" ] || holds_no_lock "$phase: the console" "$console"
  [ -z "$service" ] || holds_no_lock "$phase: the console's service" "$service"
  # The first goes on: its console comes up and, let go, it ends its recorder and succeeds.
  rm -f "$work/hold"
  await "$work/service.$first" || { fail "$phase: the first start's console did not come up after the second start: $(cat "$work/out.$first")"; return; }
  pids+=("$(cat "$work/console.$first")" "$(cat "$work/service.$first")")
  touch "$work/go.$first"
  await_status "$demo"
  [ "$rc" = 0 ] || fail "$phase: the first start ended with status $rc: $(cat "$work/out.$first")"
  gone "$recorder" || fail "$phase: the first start's recorder outlived it"
  end_service "$first"
}

# The first start's console killed, then a new start at once: the new start ends the service the
# killed console left, starts its recorder and console, and the first start's recorder has ended.
check_killed_console() {
  local round=$1 first=$2 second=$3 demo console service recorder rc out
  rm -f "$work/recorders"
  start "$first"
  demo=$started
  await "$work/service.$first" || { fail "kill $round: the first start's console did not come up: $(cat "$work/out.$first")"; return; }
  console=$(cat "$work/console.$first")
  service=$(cat "$work/service.$first")
  recorder=$(head -n1 "$work/recorders")
  pids+=("$console" "$service" "$recorder")
  kill -KILL "$console"
  start "$second"
  if ! await "$work/service.$second"; then
    fail "kill $round: the new start did not come up: $(cat "$work/out.$second")"
    return
  fi
  pids+=("$(cat "$work/console.$second")" "$(cat "$work/service.$second")")
  out=$(cat "$work/out.$second")
  gone "$service" || fail "kill $round: the killed console's service still runs: $out"
  gone "$recorder" || fail "kill $round: the first start's recorder still runs"
  gone "$demo" || fail "kill $round: the first start still runs"
  [[ "$out" == *"ending 1 program(s) an earlier demo left running"* ]] || fail "kill $round: the new start did not say what it ended: $out"
  [ "$(wc -l <"$work/recorders")" = 2 ] || fail "kill $round: the new start did not start its recorder: $out"
  touch "$work/go.$second"
  await_status "$started"
  [ "$rc" = 0 ] || fail "kill $round: the new start ended with status $rc: $out"
  end_service "$second"
}

# case: a second start while the lock's holder has not yet written its name, the file still holding
# the text `what` of an earlier demo ("dead": a start and console that have ended, "live": programs
# that run but hold no lock); the test holds the lock itself. The start refuses at once, saying a
# demo is starting, and names none of the processes the stale text names.
check_stale_name() {
  local what=$1 tag=$2 text holder rc out pid
  local -a named=()
  mkdir -p "$(dirname "$lock")"
  case $what in
    dead)
      true & named+=("$!"); wait "$!"
      true & named+=("$!"); wait "$!"
      ;;
    live)
      "$sleep_path" 300 & named+=("$!"); pids+=("$!")
      "$sleep_path" 300 & named+=("$!"); pids+=("$!")
      ;;
  esac
  for text in "${named[*]}" "${named[0]}"; do
    rm -f "$work/held.$tag"
    flock "$lock" -c "echo '$text' >'$lock'; echo held >'$work/held.$tag'; until [ -e '$work/go.$tag' ]; do sleep 0.1; done" &
    holder=$!
    pids+=("$holder")
    await "$work/held.$tag" || { fail "stale $what: the test could not take the lock"; return; }
    start "$tag"
    await_status "$started"
    out=$(cat "$work/out.$tag")
    [ "$rc" = 1 ] || fail "stale $what \"$text\": the start did not refuse (status $rc): $out"
    [[ "$out" == *"is starting"* ]] || fail "stale $what \"$text\": the start did not say a demo is starting: $out"
    for pid in "${named[@]}"; do
      [[ "$out" != *"$pid"* ]] || fail "stale $what \"$text\": the start named process $pid of the stale text: $out"
    done
    [ ! -e "$work/recorders" ] || [ "$(wc -l <"$work/recorders")" = 0 ] || fail "stale $what: the start started a recorder: $out"
    touch "$work/go.$tag"
    await_end "$holder" || fail "stale $what: the test's lock holder does not end"
    rm -f "$work/go.$tag"
  done
}

rm -f "$work/recorders"
check_stale_name dead s
check_stale_name live t
check_second_start console a b
check_second_start recorder c d
check_killed_console 1 e f
check_killed_console 2 g h
[[ $failures -eq 0 ]] && echo "all cases passed"
exit $((failures > 0))
