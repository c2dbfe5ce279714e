#!/usr/bin/env bash
# Shows that the test suite holds on a busy machine: a fresh clone of the current commit runs
# ./test.sh three times beside twice as many busy loops as there are cores, then once restricted
# to two cores. Stops at the first red run.
#   scripts/test-under-load.sh [clone folder]    (default: build/load-check/clone)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
clone=${1:-$repo/build/load-check/clone}

rm -rf "$clone"
mkdir -p "$(dirname "$clone")"
git clone --quiet --no-hardlinks "$repo" "$clone"
git -C "$clone" checkout --quiet "$(git -C "$repo" rev-parse HEAD)"

busy=()
stop_busy() {
  if [ ${#busy[@]} -gt 0 ]; then
    kill "${busy[@]}" 2>/dev/null || true
    wait "${busy[@]}" 2>/dev/null || true
  fi
  busy=()
}
trap stop_busy EXIT

for run in 1 2 3; do
  # Two spinning processes per core, at the same priority as the tests.
  for _ in $(seq $((2 * $(nproc)))); do
    bash -c 'while :; do :; done' &
    busy+=($!)
  done
  echo "== run $run of 3 beside $((2 * $(nproc))) busy loops on $(nproc) cores"
  (cd "$clone" && ./test.sh)
  stop_busy
done

echo "== run on two cores"
(cd "$clone" && taskset -c 0,1 ./test.sh)
echo "== all four runs green"
