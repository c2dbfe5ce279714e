#!/usr/bin/env bash
# Installs what is missing, builds an optimised build in build/ and starts the console DUD, which
# starts its background programs itself. With --demo the console opens on a demo configuration of
# its own (build/demo/config) with the demo recorder on loopback (scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUD_BUILD_TESTS=OFF >/dev/null
cmake --build build --parallel "$(nproc)"

if [ "${1:-}" = --demo ]; then
    shift
    exec scripts/demo.sh build "$@"
fi
exec build/bin/DUD "$@"
