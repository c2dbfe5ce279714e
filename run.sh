#!/usr/bin/env bash
# Installs what is missing, builds an optimised build in build/ and starts the console DUD, which
# starts its background programs itself. With --demo the console opens on a demo configuration of
# its own (build/demo/config) with the demo recorder on loopback (scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")"

# The console is a window: without a graphical session Qt would only abort with its plugin error,
# after the whole build. Say what is missing instead, before anything is installed or built.
has_display() {
  [[ -n "${DISPLAY:-}" ]] && return 0
  local wayland="${WAYLAND_DISPLAY:-wayland-0}"
  [[ "$wayland" != /* ]] && wayland="${XDG_RUNTIME_DIR:-/nonexistent}/$wayland"
  [[ -S "$wayland" ]]
}
case "${QT_QPA_PLATFORM:-}" in
  ""|xcb*|wayland*)
    if ! has_display; then
      echo "run.sh: no graphical session: DISPLAY is not set and there is no Wayland socket; start DUD from a desktop session" >&2
      exit 1
    fi ;;
esac

# Said at once: installing and a first build print little for a while.
then="starts DUD"
[ "${1:-}" = --demo ] && then="starts DUD's demo"
echo "run.sh: installs the packages DUD needs that are missing, builds it in build/, then $then"
echo "run.sh: a first build takes a while (about 9 minutes of processor time: 6 to 7.5 minutes on 3 cores of a busy machine); later ones build only what changed"

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUD_BUILD_TESTS=OFF >/dev/null
cmake --build build --parallel "$(nproc)"

if [ "${1:-}" = --demo ]; then
    shift
    exec scripts/demo.sh build "$@"
fi
exec build/bin/DUD "$@"
