#!/usr/bin/env bash
# Builds the fuzz targets of the readers of outside bytes with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) in build/fuzz, and runs each for the given number of seconds
# (60 by default) over a copy of its seed corpus. Installs what it needs, like install-deps.sh.
# Not part of ./test.sh; the test build replays every seed corpus instead.
#
#   scripts/fuzz.sh [seconds] [target...]     (default: every target)
#
# Findings (crash-*, leak-*, timeout-*, oom-*) are left in build/fuzz/findings/<target>/; the
# exit status is non-zero when any target found one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

./scripts/install-deps.sh
# clang, then the sanitizer and libFuzzer runtimes of its version (Debian names them after it).
install() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "fuzz: installing ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
install clang
version="$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)"
install "libclang-rt-${version}-dev"

build=build/fuzz
jobs="${DUD_FUZZ_JOBS:-$(nproc)}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDUD_BUILD_FUZZ=ON -DDUD_BUILD_TESTS=OFF -DDUD_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target DudFuzzTargets

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen

failed=()
while read -r name corpus; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then
    continue
  fi
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds} s"
  # -timeout: one input taking longer is a finding; -rss_limit_mb: so is growing past 2 GB.
  if ! "$build/fuzz-bin/$name" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/" -print_final_stats=1 >"$findings/log.txt" 2>&1; then
    failed+=("$name")
    echo "fuzz: $name FOUND a fault; see $findings/"
  else
    echo "fuzz: $name: nothing found ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$findings/log.txt" | grep -o '[0-9]*$') runs)"
  fi
done <"$build/fuzz-targets.txt"

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: faults found by ${failed[*]}"
  exit 1
fi
echo "fuzz: every target ran ${seconds} s without a finding"
