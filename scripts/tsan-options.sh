# ThreadSanitizer's run-time options for our TSan runs: scripts/tsan.sh's suites and the test of
# its suppressions (tests/scripts/tsan-supp-test.sh), sourced by both so they run alike.
# No ignore_noninstrumented_modules: it hides every race between an access and a free, ours too
# (the planted read against a free in tsan-supp-test.sh). What the libraries built without
# ThreadSanitizer do under their own locks, which it cannot see, is left out by name in
# scripts/tsan.supp instead.
# G_SLICE=always-malloc: GLib's slice allocator (where GStreamer takes its buffers) hands blocks
# between threads under those same unseen locks, so our code filling a buffer it was just given
# looks raced with the block's last owner; from malloc, each block's reuse is seen.
#   tsan_options <source root>: the value for TSAN_OPTIONS
export G_SLICE=always-malloc
tsan_options() {
  echo "suppressions=$1/scripts/tsan.supp"
}
