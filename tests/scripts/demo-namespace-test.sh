#!/usr/bin/env bash
# The demo's namespace follows the user's: "<DUD_NAMESPACE>-demo", "dud-demo" without one, so a
# console of the user's own may run beside it and two users' demos stay apart. Runs a copy of
# demo.sh with a stand-in recorder and console that only record what they were given.
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build/bin"
cp "$source_dir/scripts/demo.sh" "$work/scripts/demo.sh"
cat >"$work/scripts/demo-recorder.sh" <<'STANDIN'
start_demo_recorder() { sleep 60 & recorder=$!; http=1; rtsp=2; }
STANDIN
printf '#!/usr/bin/env bash\nprintf "%%s\\n" "$DUD_NAMESPACE" >"%s/namespace"\n' "$work" >"$work/build/bin/DUD"
chmod +x "$work/scripts/demo.sh" "$work/build/bin/DUD"
failures=0

# expected namespace, then the environment for env -i
check() {
  local expected="$1"
  shift
  rm -f "$work/namespace"
  local out
  out="$(env -i PATH="$PATH" HOME="$work" "$@" "$work/scripts/demo.sh" "$work/build" 2>&1)" ||
    { echo "FAIL: demo.sh failed: $out"; failures=$((failures + 1)); return; }
  local got
  got="$(cat "$work/namespace" 2>/dev/null)"
  [[ "$got" == "$expected" ]] || { echo "FAIL: namespace '$got', expected '$expected' ($*)"; failures=$((failures + 1)); }
}

check dud-demo
check dud-demo DUD_NAMESPACE=
check alice-demo DUD_NAMESPACE=alice
check alice.test-demo DUD_NAMESPACE=alice.test
[[ $failures -eq 0 ]] && echo "all cases passed"
exit $((failures > 0))
