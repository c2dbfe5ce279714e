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
finish() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run DUD_NAMESPACE=shot$$
export QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
data=$XDG_CONFIG_HOME/DUD_Data
mkdir -p "$data" "$XDG_CONFIG_HOME/DUD" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
