#!/usr/bin/env bash
# Demos of two namespaces run at once from one build folder, each on a configuration and recorder
# settings of its own that name its own recorder's ports: the second start does not rewrite the
# first's. The namespace of no DUD_NAMESPACE keeps build/demo/config. Runs a copy of demo.sh with
# the real demo recorder (one camera, a minute of recordings) and a stand-in console that notes
# its configuration and waits to be let go.
#   demo-apart-test.sh SOURCE_DIR DEMO_RECORDER
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
demos=()
finish() {
  touch "$work/go"
  for pid in "${demos[@]}"; do
    # demo.sh ends its recorder as its console ends; one stuck is ended here.
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/scripts" "$work/build/bin"
mkdir -m 0700 "$work/run"
cp "$source_dir/scripts/demo.sh" "$work/scripts/demo.sh"
ln -s "$2" "$work/build/bin/DudDemoRecorder"
# The real start, with fewer cameras and recordings, noting the recorder's data folder.
cat >"$work/scripts/demo-recorder.sh" <<STANDIN
. "$source_dir/scripts/demo-recorder.sh"
eval "real_\$(declare -f start_demo_recorder)"
start_demo_recorder() {
  printf '%s\n' "\$2" >"$work/\$DUD_NAMESPACE.data"
  real_start_demo_recorder "\$@" --cameras 1 --recorded-minutes 1
}
STANDIN
cat >"$work/build/bin/DUD" <<STANDIN
#!/usr/bin/env bash
printf '%s\n' "\$XDG_CONFIG_HOME" >"$work/\$DUD_NAMESPACE.config"
for _ in \$(seq 12000); do [ -e "$work/go" ] && exit 0; sleep 0.1; done
STANDIN
chmod +x "$work/scripts/demo.sh" "$work/build/bin/DUD"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The sanitizers' settings of the run reach the recorder.
sanitizers=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  [ -z "${!name:-}" ] || sanitizers+=("$name=${!name}")
done

# Starts a demo in the background with the environment given (for env -i) and waits until its
# console runs; the demo's output goes to $work/<demo namespace>.out.
start() {
  local ns=$1
  shift
  env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/run" "${sanitizers[@]}" "$@" "$work/scripts/demo.sh" "$work/build" >"$work/$ns.out" 2>&1 &
  demos+=($!)
  # A sanitizer build on a busy machine takes minutes; only a hang takes ten.
  for _ in $(seq 6000); do
    [ -e "$work/$ns.config" ] && return 0
    kill -0 "${demos[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  fail "$ns: the console did not start: $(cat "$work/$ns.out")"
  return 1
}

# The demo of `ns` names its own ports in its configuration and recorder settings.
check() {
  local ns=$1 line http rtsp config data
  line=$(grep -m1 '^demo: recorder on' "$work/$ns.out")
  http=$(sed -n 's/.*HTTP port \([0-9]*\),.*/\1/p' <<<"$line")
  rtsp=$(sed -n 's/.*RTSP port \([0-9]*\);.*/\1/p' <<<"$line")
  [[ -n "$http" && -n "$rtsp" ]] || { fail "$ns: no ports in: $line"; return; }
  config=$(cat "$work/$ns.config")
  data=$(cat "$work/$ns.data")
  grep -q "HttpPort=\"$http\" RtspPort=\"$rtsp\"" "$config/DUD_Data/system.xml" ||
    fail "$ns: the configuration does not name ports $http and $rtsp: $(grep HttpPort "$config/DUD_Data/system.xml")"
  local settings="$data/http/cgi-bin/SyncSetting.cgi?action=SystemXML"
  grep -q "HTTPPort=\"$http\" RTSPPort=\"$rtsp\"" "$settings" ||
    fail "$ns: the recorder settings do not name ports $http and $rtsp: $(grep -o 'HTTPPort="[0-9]*" RTSPPort="[0-9]*"' "$settings")"
}

if start dud-demo && start alice-demo DUD_NAMESPACE=alice; then
  check dud-demo
  check alice-demo
  [ "$(cat "$work/dud-demo.config")" = "$work/build/demo/config" ] ||
    fail "the demo without a namespace has moved its configuration to $(cat "$work/dud-demo.config")"
  [ "$(cat "$work/dud-demo.config")" != "$(cat "$work/alice-demo.config")" ] || fail "the two demos share a configuration"
  [ "$(cat "$work/dud-demo.data")" != "$(cat "$work/alice-demo.data")" ] || fail "the two demos share recorder settings"
fi
[[ $failures -eq 0 ]] && echo "all cases passed"
exit $((failures > 0))
