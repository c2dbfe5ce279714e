#!/usr/bin/env bash
# Installs what is missing, builds the tests (and the benchmarks, which are not run here, so a change
# that breaks one fails) with AddressSanitizer and UndefinedBehaviorSanitizer
# in build/asan, a warning in our files failing the build, and runs every test through CTest.
# Exits non-zero on any failure. Arguments go to CTest. Each suite runs in an order of its own
# and more than once, so that a case that leaves the process otherwise than it found it shows,
# with GoogleTest's own variables, which every suite's process reads:
#   GTEST_SHUFFLE=1 GTEST_REPEAT=3 GTEST_RANDOM_SEED=<seed> ./test.sh
# (the seed of a failed run is printed at its start, "Randomizing tests' orders with a seed of").
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUD_SANITIZE=ON -DDUD_WERROR=ON -DDUD_BUILD_TESTS=ON \
  -DDUD_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# No strict_string_checks: libxkbcommon (Qt's X11 keyboard set-up) strndup()s counted text that is
# not NUL-terminated, which that check reports although strndup stops at the count.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:abort_on_error=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
