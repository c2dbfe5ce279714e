#pragma once
// A source of a GLib loop, made once, that runs its work on the loop after a wake-up from any
// thread: wake-ups before it runs are one, and one while it runs brings it round again.

#include <glib.h>

#include <functional>

namespace dud::demorecorder {

class LoopWake {
public:
    // Attaches its source to `context` (not owned, outlives this object).
    LoopWake(GMainContext* context, std::function<void()> run);
    ~LoopWake();
    LoopWake(const LoopWake&) = delete;
    LoopWake& operator=(const LoopWake&) = delete;

    // Any thread.
    void wake();

private:
    static gboolean runOnce(gpointer self);
    GSource* source_;
    const std::function<void()> run_;
};

} // namespace dud::demorecorder
