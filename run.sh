#!/usr/bin/env bash
# Installs what is missing, builds an optimised build in build/ and starts the console.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUD_BUILD_TESTS=OFF >/dev/null
cmake --build build --parallel "$(nproc)"

if [ -x build/bin/DUD ]; then
  exec build/bin/DUD "$@"
fi

# No console yet: start the background programs it would start, in its order, until Ctrl+C.
echo "run.sh: the console program DUD is not built yet; starting the background programs instead:"
pids=()
stop() {
  # The watchdog first, so it does not start the others again.
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  exit 0
}
trap stop INT TERM
for program in Gallimont Rivenholt Ostrebel; do
  if [ -x "build/bin/$program" ]; then
    "build/bin/$program" </dev/null &
    pids+=("$!")
    echo "  $program (pid $!)"
  fi
done
echo "Press Ctrl+C to stop them."
wait
