#include "LoopWake.h"

namespace dud::demorecorder {

namespace {

// A source that runs when its ready time is set to now, and then waits for the next setting: the
// setting is cleared before the work runs, so one made meanwhile is not lost.
gboolean dispatchOnce(GSource* source, GSourceFunc callback, gpointer data) {
    g_source_set_ready_time(source, -1);
    return callback ? callback(data) : G_SOURCE_CONTINUE;
}

GSourceFuncs readyTimeFuncs() {
    GSourceFuncs funcs {};
    funcs.dispatch = dispatchOnce;
    return funcs;
}

GSourceFuncs kReadyTimeFuncs = readyTimeFuncs();

} // namespace

LoopWake::LoopWake(GMainContext* context, std::function<void()> run)
    : source_(g_source_new(&kReadyTimeFuncs, sizeof(GSource))), run_(std::move(run)) {
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_callback(source_, runOnce, this, nullptr);
    g_source_attach(source_, context);
}

LoopWake::~LoopWake() {
    g_source_destroy(source_);
    g_source_unref(source_);
}

void LoopWake::wake() {
    g_source_set_ready_time(source_, 0);
}

gboolean LoopWake::runOnce(gpointer self) {
    static_cast<LoopWake*>(self)->run_();
    return G_SOURCE_CONTINUE;
}

} // namespace dud::demorecorder
