#!/usr/bin/env bash
# A start of the demo recorder reads the ports its own recorder wrote, never those an earlier start
# left in the log. The new recorder's opening of the log is held back for a few seconds (a read
# lease on the stale log, as a loaded machine might delay it), so a start that looks at the log
# before its recorder has emptied it finds the earlier start's "ready" and ports. The recorder is
# a stand-in that prints its own.
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
recorder=
holder=
trap 'kill $recorder $holder 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/build/bin"
cat >"$work/build/bin/DudDemoRecorder" <<'STANDIN'
#!/usr/bin/env bash
printf 'http 2222\nrtsp 3333\nready\n'
exec sleep 60
STANDIN
chmod +x "$work/build/bin/DudDemoRecorder"
log="$work/recorder.log"
printf 'http 1111\nrtsp 1112\nready\n' >"$log"

# Holds a read lease on the stale log: an open of it for writing waits until the holder, told of
# it, lets go 3 s later.
python3 - "$log" "$work/held" <<'HOLDER' &
import fcntl, os, signal, sys, time
broken = []
signal.signal(signal.SIGIO, lambda *_: broken.append(1))
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_RDLCK)
open(sys.argv[2], "w").close()
for _ in range(300):
    if broken:
        time.sleep(3)
        break
    time.sleep(0.1)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_UNLCK)
HOLDER
holder=$!
for _ in $(seq 100); do [ -e "$work/held" ] && break; sleep 0.1; done
if [ ! -e "$work/held" ]; then
    echo "FAIL: no lease could be taken on the stale log"
    exit 1
fi

. "$source_dir/scripts/demo-recorder.sh"
if ! start_demo_recorder "$work/build" "$work/data" "$work/home" "$log" 2>"$work/errors"; then
    echo "FAIL: the start failed: $(cat "$work/errors")"
    exit 1
fi
if [ "${http:-}" != 2222 ] || [ "${rtsp:-}" != 3333 ]; then
    echo "FAIL: read the ports http=${http:-none} rtsp=${rtsp:-none}, its recorder wrote 2222 and 3333"
    exit 1
fi
echo "PASS"
