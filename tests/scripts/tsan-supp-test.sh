#!/usr/bin/env bash
# ThreadSanitizer's suppressions and options (scripts/tsan.supp, scripts/tsan-options.sh) hide
# only what lies inside the libraries built without it: a race between a thread and a callback
# GLib dispatches, planted in a small program built here with ThreadSanitizer whatever the build
# being tested, is still reported with them.
#   tsan-supp-test.sh <source root> [C compiler]
set -euo pipefail
root=$1
cc=${2:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck disable=SC2046  # pkg-config's flags are words
"$cc" -fsanitize=thread -fno-omit-frame-pointer -g -O1 "$root/tests/scripts/tsan-planted-race.c" \
  $(pkg-config --cflags --libs glib-2.0) -o "$work/planted"
runner=()
if command -v setarch >/dev/null; then
  runner=(setarch "$(uname -m)" -R)   # as scripts/tsan.sh runs
fi
# shellcheck source=scripts/tsan-options.sh
. "$root/scripts/tsan-options.sh"
status=0
TSAN_OPTIONS="$(tsan_options "$root"):exitcode=66" "${runner[@]}" "$work/planted" >"$work/report" 2>&1 ||
  status=$?
if [[ $status -ne 66 ]] || ! grep -q "WARNING: ThreadSanitizer: data race" "$work/report" ||
   ! grep -q "on_idle" "$work/report"; then
  echo "the race planted between a thread and a GLib callback went unreported (exit $status):"
  cat "$work/report"
  exit 1
fi
echo "reported, as it must be"
