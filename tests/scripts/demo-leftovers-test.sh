#!/usr/bin/env bash
# A demo started after one whose console was killed ends what that one left running: the programs
# of its build in its namespace (their services would go on dialling a recorder that is gone), and
# nothing else: not a program of the build in another namespace, nor one of the namespace from
# elsewhere. So it does when the build folder is given through a link, and a program that ends
# while the demo looks at it does not end the demo. Runs a copy of demo.sh with a stand-in
# recorder and console; the leftovers are copies of sleep.
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build/bin" "$work/elsewhere" "$work/path"
cp "$source_dir/scripts/demo.sh" "$work/scripts/demo.sh"
cat >"$work/scripts/demo-recorder.sh" <<'STANDIN'
start_demo_recorder() { sleep 60 & recorder=$!; http=1; rtsp=2; }
STANDIN
printf '#!/usr/bin/env bash\n' >"$work/build/bin/DUD"
chmod +x "$work/scripts/demo.sh" "$work/build/bin/DUD"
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
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts `program` in namespace `ns` (orphaned, so that whoever ends it need not wait for this
# script to reap it); prints its process id.
leave() {
  local ns=$1 program=$2
  env DUD_NAMESPACE="$ns" bash -c '"$0" 300 >/dev/null 2>&1 & echo $!' "$program"
}
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# case name, the build folder as given to demo.sh, then "ending" for a leftover that ends while
# the demo looks at it
check() {
  local name=$1 build=$2 ending=${3:-}
  local service watchdog other elsewhere out
  rm -f "$work/ending" "$work/ended"
  service=$(leave dud-demo "$work/build/bin/DudService")
  watchdog=$(leave dud-demo "$work/build/bin/DudWatchdog")
  other=$(leave other-demo "$work/build/bin/DudService")
  elsewhere=$(leave dud-demo "$work/elsewhere/DudService")
  pids+=("$service" "$watchdog" "$other" "$elsewhere")
  local path=$PATH
  if [ -n "$ending" ]; then
    leave dud-demo "$work/build/bin/DudEnding" >"$work/ending"
    pids+=("$(cat "$work/ending")")
    path=$work/path:$PATH
  fi
  out="$(env -i PATH="$path" HOME="$work" "$work/scripts/demo.sh" "$build" 2>&1)" || fail "$name: demo.sh failed: $out"
  gone "$service" || fail "$name: the namespace's service of the build still runs"
  gone "$watchdog" || fail "$name: the namespace's watchdog of the build still runs"
  gone "$other" && fail "$name: a program of the build in another namespace was ended"
  gone "$elsewhere" && fail "$name: a program of the namespace from elsewhere was ended"
  [[ "$out" == *"ending 2 program(s)"* ]] || fail "$name: demo.sh did not say what it ended: $out"
  [ -z "$ending" ] || [ -e "$work/ended" ] || fail "$name: the leftover meant to end while looked at did not end"
  kill "$other" "$elsewhere" 2>/dev/null
}

check "the build folder" "$work/build"
check "the build folder through a link" "$work/linked-build"
check "a leftover that ends while looked at" "$work/build" ending
[[ $failures -eq 0 ]] && echo "all cases passed"
exit $((failures > 0))
