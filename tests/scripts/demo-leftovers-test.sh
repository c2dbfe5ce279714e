#!/usr/bin/env bash
# A demo started after one whose console was killed ends what that one left running: the programs
# of its build in its namespace (their services would go on dialling a recorder that is gone), and
# nothing else: not a program of the build in another namespace, nor one of the namespace from
# elsewhere. Runs a copy of demo.sh with a stand-in recorder and console; the leftovers are copies
# of sleep.
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build/bin" "$work/elsewhere"
cp "$source_dir/scripts/demo.sh" "$work/scripts/demo.sh"
cat >"$work/scripts/demo-recorder.sh" <<'STANDIN'
start_demo_recorder() { sleep 60 & recorder=$!; http=1; rtsp=2; }
STANDIN
printf '#!/usr/bin/env bash\n' >"$work/build/bin/DUD"
chmod +x "$work/scripts/demo.sh" "$work/build/bin/DUD"
sleep_path="$(command -v sleep)"
for name in DudService DudWatchdog; do cp "$sleep_path" "$work/build/bin/$name"; done
cp "$sleep_path" "$work/elsewhere/DudService"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts `program` in namespace `ns` (orphaned, so that whoever ends it need not wait for this
# script to reap it); appends its process id to pids.
leave() {
  local ns=$1 program=$2
  pids+=("$(env DUD_NAMESPACE="$ns" bash -c '"$0" 300 >/dev/null 2>&1 & echo $!' "$program")")
}

leave dud-demo "$work/build/bin/DudService"
leave dud-demo "$work/build/bin/DudWatchdog"
leave other-demo "$work/build/bin/DudService"
leave dud-demo "$work/elsewhere/DudService"
out="$(env -i PATH="$PATH" HOME="$work" "$work/scripts/demo.sh" "$work/build" 2>&1)" || fail "demo.sh failed: $out"

gone() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
gone "${pids[0]}" || fail "the namespace's service of the build still runs"
gone "${pids[1]}" || fail "the namespace's watchdog of the build still runs"
gone "${pids[2]}" && fail "a program of the build in another namespace was ended"
gone "${pids[3]}" && fail "a program of the namespace from elsewhere was ended"
[[ "$out" == *"ending 2 program(s)"* ]] || fail "demo.sh did not say what it ended: $out"
[[ $failures -eq 0 ]] && echo "all cases passed"
exit $((failures > 0))
