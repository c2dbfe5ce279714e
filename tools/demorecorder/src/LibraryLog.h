#pragma once
// What the libraries the demo recorder runs on print (GLib and GIO, GStreamer's debug log when
// GST_DEBUG asks for it, Qt) goes to standard error through one RepeatCollapser, the rule our
// diagnostic lines collapse by, so a message a library repeats in a loop costs the log one line and a
// count, not the disk.

namespace dud::demorecorder {

// Once, early in main, before the libraries log.
void collapseLibraryLogs();
// Writes the counts still held back: before the process ends.
void flushLibraryLogs();

} // namespace dud::demorecorder
