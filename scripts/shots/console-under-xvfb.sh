# Sourced by the console screenshot scripts (set -euo pipefail, in the repository's root, with the
# script's arguments): re-runs the script on a private 1280 x 800 Xvfb, then gives it a private
# configuration folder, runtime folder and namespace, and ends the processes it lists in `pids`
# (and removes its scratch folder `work`) when it exits. Sets root, build, work and data.
root=$PWD
build=$(cd "${1:-build/asan}" && pwd)
if [ -z "${DUD_SHOT_INNER:-}" ]; then
    exec env DUD_SHOT_INNER=1 tests/support/scripts/xvfb-run.sh 1280x800x24 "$0" "$build"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/dud-shot.XXXXXX")
pids=()
# The processes of this run's namespace other than this shell: the console's services and
# whatever the watchdog started again are not in `pids`.
namespace_pids() {
    grep -lxz "DUD_NAMESPACE=$DUD_NAMESPACE" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx "$$" || true
}
finish() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    # The watchdog first, so it starts nothing again; then the rest end as asked, or are killed.
    for p in $(namespace_pids); do
        [ "$(cat /proc/$p/comm 2>/dev/null)" = Ostrebel ] && kill "$p" 2>/dev/null || true
    done
    sleep 1
    for p in $(namespace_pids); do kill "$p" 2>/dev/null || true; done
    for _ in $(seq 10); do [ -z "$(namespace_pids)" ] && break; sleep 0.5; done
    for p in $(namespace_pids); do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run DUD_NAMESPACE=shot$$
export QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
data=$XDG_CONFIG_HOME/DUD_Data
mkdir -p "$data" "$XDG_CONFIG_HOME/DUD" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
