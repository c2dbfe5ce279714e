#!/usr/bin/env bash
# Builds the playback engine's tests with ThreadSanitizer in a build folder of their own and runs
# them (not part of ./test.sh, to keep it quick): first the shared picture read whole while a
# decoder rewrites it, between two sizes, with its pixels (HalvernTests CShmDecVideo.*), and a
# player's snapshot saved from a picture rewritten meanwhile (QuessenTests *Rewritten*); then,
# among the engine's tests, the slots playing while the caller
# picks another folder and the next set-up playing on from it
# (Presenter.AFolderChosenWhilePlayingIsPlayedFromTheNextSetUp); then the remote playback of the
# console player against test recorders, its receive thread telling the owner's thread, and its
# slot output against readers on another thread (DovrakinRemoteTests); the console player's panes
# drawing on their thread, among them a slot the engine rewrites meanwhile (ConsolePlayerPaneTests
# PaneRender.*), and the console's wall: its tiles drawing on the division's worker, among them a
# picture the decoder rewrites while the tile draws and snapshots it, and a camera chosen or a
# division closed saving the tiles' order, which takes the configuration's lock and a tile's in the
# same order as a camera change does (ConsoleTests Wall.*), and the PTZ pane's worker handing what
# it read to the GUI thread (PtzPane.*); then the remote
# playback client with its receive and send threads and the caller reading beside them
# (TolliverTests), the recording backup through it (VessamonBackupTests), the test recorder's
# own suites (RpbRecorderTests), and the demo recorder's RTSP side with its relay (alone against a
# server played on the test's thread: DemoRecorderRelayTests), its gate and the streams' threads
# sending through it (DemoRecorderRtspTests, DemoRecorderGateTests and the flood
# tests of viewers, the notes of what was sent told on the loop (DemoRecorderFeedTests), and the
# program's own suite, its cameras' pictures painted on several threads at once (DemoRecorderTests);
# the recorder itself built with ThreadSanitizer too, its reports ending it, so its test fails).
# Every suite runs even when one before it reported. Reports that lie
# wholly inside libraries built without ThreadSanitizer are listed, with their reasons, in
# scripts/tsan.supp and scripts/tsan-options.sh.
#   scripts/tsan.sh [build folder] [engine test arguments, e.g. --gtest_filter=Presenter.*]
#   (default folder: build/tsan)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/tsan}
shift || true
flags="-fsanitize=thread -fno-omit-frame-pointer"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUD_SANITIZE=OFF -DDUD_BUILD_TESTS=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$build" --parallel "${DUD_JOBS:-2}" --target HalvernTests QuessenTests CorvanelTests DovrakinRemoteTests TolliverTests \
  VessamonBackupTests RpbRecorderTests ConsolePlayerPaneTests ConsoleTests DudDemoRecorder DemoRecorderRtspTests \
  DemoRecorderGateTests DemoRecorderFloodTests DemoRecorderRelayTests DemoRecorderTests DemoRecorderFeedTests

# shellcheck source=scripts/tsan-options.sh
. "$repo/scripts/tsan-options.sh"
options=$(tsan_options "$repo")
export TSAN_OPTIONS="$options:halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# ASLR layouts newer kernels pick can break the sanitizer's memory map: run without them.
runner=()
if command -v setarch >/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi
failed=0
run() {
  "${runner[@]}" "$@" || { echo "tsan.sh: $(basename "$1") failed" >&2; failed=1; }
}
run "$build/tests-bin/HalvernTests" --gtest_filter='CShmDecVideo.*'
run "$build/tests-bin/QuessenTests" --gtest_filter='*Rewritten*'
run "$build/tests-bin/CorvanelTests" "$@"
run "$build/tests-bin/DovrakinRemoteTests"
run "$build/tests-bin/ConsolePlayerPaneTests" --gtest_filter='PaneRender.*'
run "$build/tests-bin/ConsoleTests" --gtest_filter='Wall.*:PtzPane.*'
run "$build/tests-bin/TolliverTests"
run "$build/tests-bin/VessamonBackupTests"
run "$build/tests-bin/RpbRecorderTests"
run "$build/tests-bin/DemoRecorderGateTests"
run "$build/tests-bin/DemoRecorderRelayTests"
run "$build/tests-bin/DemoRecorderRtspTests"
run "$build/tests-bin/DemoRecorderFeedTests"
run "$build/tests-bin/DemoRecorderTests"
# The flood tests that bound time or memory measure the sanitizer's cost too: the viewers' alone,
# and tunnel heads handed from the HTTP port's sorting thread to the relay's as framed there.
run "$build/tests-bin/DemoRecorderFloodTests" \
  --gtest_filter='*Outlives*:*AnswersEveryRequest*:*HoldsAViewer*:*ListensOnNo*:*TakingTheirTime*:*WithoutASession*:*OnlyAsItReads*:*FramesATunnelsHead*'
exit "$failed"
