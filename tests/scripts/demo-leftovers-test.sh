#!/usr/bin/env bash
# A demo started after one whose console was killed ends what that one left running: the programs
# of its build in its namespace (their services would go on dialling a recorder that is gone), and
# nothing else: not a program of the build in another namespace, nor one of the namespace from
# elsewhere. So it does when the build folder is given through a link, and a program that ends
# while the demo looks at it does not end the demo. A watchdog that starts the console again as it
# is ended is ended first and what it started after it; a console of the namespace that stays
# (one from elsewhere) is named and the demo ends with an error before it starts a recorder. Runs
# a copy of demo.sh with a stand-in recorder and console; the leftovers are copies of sleep and,
# where they start other programs, of bash.
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build/bin" "$work/elsewhere" "$work/path"
cp "$source_dir/scripts/demo.sh" "$work/scripts/demo.sh"
cat >"$work/scripts/demo-recorder.sh" <<STANDIN
start_demo_recorder() { touch "$work/recorder-started"; sleep 60 & recorder=\$!; http=1; rtsp=2; }
STANDIN
chmod +x "$work/scripts/demo.sh"
# The console: a copy of bash, so that a console started from the build's folder is one of the
# build's programs; the demo's own reads its commands from /dev/null and ends.
bash_path="$(command -v bash)"
cp "$bash_path" "$work/build/bin/DUD"
cp "$bash_path" "$work/elsewhere/DUD"
mkfifo "$work/never"
# The watchdog: as it is ended, it starts the console again (as the real one may when the
# console's heartbeat is overdue just then) and notes the new console's process id.
cp "$bash_path" "$work/build/bin/Ostrebel"
waits="read -t 300 <>\"$work/never\""
ln -s build "$work/linked-build"
sleep_path="$(command -v sleep)"
for name in DudService DudWatchdog DudEnding; do cp "$sleep_path" "$work/build/bin/$name"; done
cp "$sleep_path" "$work/elsewhere/DudService"

# A readlink that, asked for the program of the process named in $work/ending, answers and then
# ends that process and waits until it is gone: the demo then reads the environment of a process
# that no longer exists.
cat >"$work/path/readlink" <<STANDIN
#!/usr/bin/env bash
out="\$("$(command -v readlink)" "\$@")"
rc=\$?
ending="\$(cat "$work/ending" 2>/dev/null)"
if [ -n "\$ending" ] && [ "\$1" = "/proc/\$ending/exe" ]; then
  kill -KILL "\$ending"
  for _ in \$(seq 200); do [ -e "/proc/\$ending" ] || { touch "$work/ended"; break; }; sleep 0.05; done
fi
printf '%s\n' "\$out"
exit \$rc
STANDIN
chmod +x "$work/path/readlink"
# A namespace of this run's own (the demo's is "<DUD_NAMESPACE>-demo"): demos that other tests
# start at the same time never meet its leftovers.
user_ns="leftovers$$"
ns="$user_ns-demo"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts `program` in namespace `ns` (orphaned, so that whoever ends it need not wait for this
# script to reap it); prints its process id.
leave() {
  local ns=$1 program=$2
  env DUD_NAMESPACE="$ns" bash -c '"$0" 300 >/dev/null 2>&1 & echo $!' "$program"
}
# A console of the build (or from `folder`) waiting in namespace `ns`; prints its process id.
leave_console() {
  local ns=$1 folder=${2:-$work/build/bin}
  env DUD_NAMESPACE="$ns" "$folder/DUD" -c "$waits" >/dev/null 2>&1 &
  echo $!
}
leave_watchdog() {
  env DUD_NAMESPACE="$ns" "$work/build/bin/Ostrebel" -c "trap '\"$work/build/bin/DUD\" -c \"\$0\" >/dev/null 2>&1 & echo \$! >\"$work/restarted\"; exit 0' TERM; while :; do $waits; done" "$waits" >/dev/null 2>&1 &
  echo $!
}
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# case name, the build folder as given to demo.sh, then "ending" for a leftover that ends while
# the demo looks at it
check() {
  local name=$1 build=$2 ending=${3:-}
  local service watchdog other elsewhere out
  rm -f "$work/ending" "$work/ended"
  service=$(leave "$ns" "$work/build/bin/DudService")
  watchdog=$(leave "$ns" "$work/build/bin/DudWatchdog")
  other=$(leave "other$$-demo" "$work/build/bin/DudService")
  elsewhere=$(leave "$ns" "$work/elsewhere/DudService")
  pids+=("$service" "$watchdog" "$other" "$elsewhere")
  local path=$PATH
  if [ -n "$ending" ]; then
    leave "$ns" "$work/build/bin/DudEnding" >"$work/ending"
    pids+=("$(cat "$work/ending")")
    path=$work/path:$PATH
  fi
  out="$(env -i PATH="$path" HOME="$work" DUD_NAMESPACE="$user_ns" "$work/scripts/demo.sh" "$build" 2>&1 </dev/null)" || fail "$name: demo.sh failed: $out"
  gone "$service" || fail "$name: the namespace's service of the build still runs"
  gone "$watchdog" || fail "$name: the namespace's watchdog of the build still runs"
  gone "$other" && fail "$name: a program of the build in another namespace was ended"
  gone "$elsewhere" && fail "$name: a program of the namespace from elsewhere was ended"
  [[ "$out" == *"ending 2 program(s)"* ]] || fail "$name: demo.sh did not say what it ended: $out"
  [ -z "$ending" ] || [ -e "$work/ended" ] || fail "$name: the leftover meant to end while looked at did not end"
  kill "$other" "$elsewhere" 2>/dev/null
}

# A watchdog that starts the console again as it is ended: the console it started is ended too,
# and the demo starts its recorder.
check_watchdog() {
  local watchdog service restarted out
  rm -f "$work/restarted" "$work/recorder-started"
  watchdog=$(leave_watchdog)
  service=$(leave "$ns" "$work/build/bin/DudService")
  pids+=("$watchdog" "$service")
  # The watchdog has set its trap once it waits.
  for _ in $(seq 100); do [[ "$(cat "/proc/$watchdog/wchan" 2>/dev/null)" == *pipe* ]] && break; sleep 0.05; done
  out="$(env -i PATH="$PATH" HOME="$work" DUD_NAMESPACE="$user_ns" "$work/scripts/demo.sh" "$work/build" 2>&1 </dev/null)" || fail "watchdog: demo.sh failed: $out"
  restarted=$(cat "$work/restarted" 2>/dev/null)
  [ -n "$restarted" ] || fail "watchdog: the watchdog did not start a console as it was ended: $out"
  [ -z "$restarted" ] || pids+=("$restarted")
  gone "$watchdog" || fail "watchdog: the watchdog still runs"
  gone "$service" || fail "watchdog: the service still runs"
  [ -z "$restarted" ] || gone "$restarted" || fail "watchdog: the console the watchdog started as it was ended still runs: $out"
  [ -e "$work/recorder-started" ] || fail "watchdog: the demo did not start its recorder: $out"
}

# A console of the namespace that is not the build's stays: the demo names it and fails before it
# starts a recorder (its console would hand over to that one and leave it without a recorder).
check_console_stays() {
  local console out rc=0
  rm -f "$work/recorder-started"
  console=$(leave_console "$ns" "$work/elsewhere")
  pids+=("$console")
  out="$(env -i PATH="$PATH" HOME="$work" DUD_NAMESPACE="$user_ns" "$work/scripts/demo.sh" "$work/build" 2>&1 </dev/null)" || rc=$?
  [ "$rc" -ne 0 ] || fail "console stays: demo.sh succeeded beside a console of its namespace: $out"
  [[ "$out" == *"a console of $ns is running (process $console"* ]] || fail "console stays: demo.sh did not name the console: $out"
  [ ! -e "$work/recorder-started" ] || fail "console stays: the demo started a recorder beside that console"
  gone "$console" && fail "console stays: the console from elsewhere was ended"
  kill "$console" 2>/dev/null
}

check "the build folder" "$work/build"
check "the build folder through a link" "$work/linked-build"
check "a leftover that ends while looked at" "$work/build" ending
check_watchdog
check_console_stays
[[ $failures -eq 0 ]] && echo "all cases passed"
exit $((failures > 0))
