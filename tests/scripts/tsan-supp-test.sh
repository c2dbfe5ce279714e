#!/usr/bin/env bash
# ThreadSanitizer's suppressions and options (scripts/tsan.supp, scripts/tsan-options.sh) hide
# only what lies inside the libraries built without it: races of our own beside GLib's main loop,
# planted in a small program built here with ThreadSanitizer whatever the build being tested, are
# still reported with them: a write against a write, and a read against a free.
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
failed=0
for race in write:write_on_idle free:free_on_idle; do
  kind=${race%%:*} callback=${race#*:}
  status=0
  TSAN_OPTIONS="$(tsan_options "$root"):exitcode=66" "${runner[@]}" "$work/planted" "$kind" \
    >"$work/report" 2>&1 || status=$?
  if [[ $status -ne 66 ]] || ! grep -q "WARNING: ThreadSanitizer: " "$work/report" ||
     ! grep -q "$callback" "$work/report"; then
    echo "the $kind race planted beside a GLib callback went unreported (exit $status):"
    cat "$work/report"
    failed=1
  fi
done
[[ $failed -eq 0 ]] || exit 1
echo "reported, as they must be"
