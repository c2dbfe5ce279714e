#!/usr/bin/env bash
# run.sh without a graphical session: one line naming the missing display, exit code 1, and
# nothing installed or built. With an X display or a Wayland socket it says what it does and how
# long a first build takes, then goes on to the set-up.
# Runs a copy of run.sh beside a stand-in installer that only records that it ran.
set -uo pipefail
run_sh="$1"
work="$(mktemp -d)"
# The runtime folder holds a socket: short whatever TMPDIR is, as the test main makes its own.
runtime="$(mktemp -d /tmp/dudrun.XXXXXX)"
trap 'rm -rf "$work" "$runtime"' EXIT
mkdir -p "$work/scripts"
cp "$run_sh" "$work/run.sh"
printf '#!/usr/bin/env bash\necho INSTALLING\ntouch "%s/installed"\nexit 42\n' "$work" >"$work/scripts/install-deps.sh"
chmod +x "$work/run.sh" "$work/scripts/install-deps.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# case name, expected exit code, then the environment for env -i
check() {
  local name="$1" expected="$2"
  shift 2
  rm -f "$work/installed"
  local out rc
  out="$(env -i PATH="$PATH" HOME="$work" "$@" "$work/run.sh" 2>&1)"
  rc=$?
  [[ $rc -eq $expected ]] || fail "$name: exit code $rc, expected $expected (output: $out)"
  if [[ $expected -eq 1 ]]; then
    [[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ]] || fail "$name: more than one line: $out"
    [[ "$out" == *DISPLAY* && "$out" == *Wayland* ]] || fail "$name: the line does not name the display: $out"
    [[ ! -e "$work/installed" ]] || fail "$name: the set-up ran"
  else
    [[ -e "$work/installed" ]] || fail "$name: the set-up did not run"
    # It says what it does, a first build's length included, before the set-up prints anything.
    [[ "$out" == "run.sh: installs "*"builds it"*"a first build takes a while ("*"INSTALLING"* ]] ||
      fail "$name: run.sh did not say first what it does: $out"
  fi
}

check "nothing" 1 XDG_RUNTIME_DIR="$runtime"
check "no runtime folder" 1
check "empty DISPLAY" 1 DISPLAY= XDG_RUNTIME_DIR="$runtime"
check "Wayland name without its socket" 1 WAYLAND_DISPLAY=wayland-7 XDG_RUNTIME_DIR="$runtime"
touch "$runtime/wayland-0"
check "a plain file is no socket" 1 XDG_RUNTIME_DIR="$runtime"
check "X display" 42 DISPLAY=:99 XDG_RUNTIME_DIR="$runtime"
check "offscreen platform asked for" 42 QT_QPA_PLATFORM=offscreen
if python3 -c "import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])" "$runtime/wayland-3"; then
  check "Wayland socket" 42 WAYLAND_DISPLAY=wayland-3 XDG_RUNTIME_DIR="$runtime"
  check "Wayland socket by path" 42 WAYLAND_DISPLAY="$runtime/wayland-3"
else
  fail "cannot bind a socket at $runtime/wayland-3"
fi
[[ $failures -eq 0 ]] && echo "run.sh display checks passed"
exit $((failures != 0))
