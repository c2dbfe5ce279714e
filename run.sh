#!/usr/bin/env bash
# Installs what is missing, builds an optimised build in build/ and starts the console DUD, which
# starts its background programs itself.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUD_BUILD_TESTS=OFF >/dev/null
cmake --build build --parallel "$(nproc)"

exec build/bin/DUD "$@"
