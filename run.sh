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
echo "run.sh: the console program DUD is not built yet; what is built so far:"
ls -1 build/bin 2>/dev/null || true
ls -1 build/lib 2>/dev/null || true
