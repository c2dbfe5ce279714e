# ThreadSanitizer's run-time options for our TSan runs: scripts/tsan.sh's suites and the test of
# its suppressions (tests/scripts/tsan-supp-test.sh), sourced by both so they run alike.
# ignore_noninstrumented_modules: the memory a library built without ThreadSanitizer touches
# through the calls ThreadSanitizer intercepts (malloc, free, memcpy, its own pthread locks), as
# GLib and GStreamer do on their streaming threads, is not checked: ThreadSanitizer sees none of
# their futex locks, so every such touch of memory handed between their threads looks raced. The
# accesses of our own code, in callbacks those libraries make too, are checked in full.
# G_SLICE=always-malloc: GLib's slice allocator (where GStreamer takes its buffers) hands blocks
# between threads under those same unseen locks, so our code filling a buffer it was just given
# looks raced with the block's last owner; from malloc, each block's reuse is seen.
#   tsan_options <source root>: the value for TSAN_OPTIONS
export G_SLICE=always-malloc
tsan_options() {
  echo "suppressions=$1/scripts/tsan.supp:ignore_noninstrumented_modules=1"
}
