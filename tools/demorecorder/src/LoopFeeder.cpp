#include "LoopFeeder.h"

#include <platform/HandOver.h>

#include <gst/app/gstappsrc.h>

namespace dud::demorecorder {

namespace {

constexpr gint64 kBehindUs = 1'000'000;

// One appsrc's place in its loop; pushes the next unit when it is due. Touched on the appsrc's
// streaming thread only, once made and until it is let go.
struct Feeder {
    const std::vector<test::EncodedFrame>* units;
    gint64 periodUs;
    size_t next = 0;
    gint64 startUs = 0;
};

void feed(GstAppSrc* source, guint, gpointer data) {
    auto* f = static_cast<Feeder*>(data);
    // GStreamer orders the feeds, the making and the letting go under locks of its own that
    // ThreadSanitizer does not see: each marks its hand-over.
    const platform::HandOverTurn turn(f);
    if (f->units->empty())
        return;
    if (f->startUs == 0)
        f->startUs = g_get_monotonic_time();
    // Live: each unit leaves at its time, so clients see the loop's own pace.
    gint64 due = f->startUs + gint64(f->next) * f->periodUs;
    // A pipeline kept paused with nobody watching resumes at the loop's pace, not in a burst.
    if (g_get_monotonic_time() - due > kBehindUs) {
        f->startUs = g_get_monotonic_time() - gint64(f->next) * f->periodUs;
        due = g_get_monotonic_time();
    }
    const gint64 wait = due - g_get_monotonic_time();
    if (wait > 0)
        g_usleep(gulong(wait));
    const test::EncodedFrame& unit = (*f->units)[f->next % f->units->size()];
    GstBuffer* buffer = gst_buffer_new_memdup(unit.bytes.data(), unit.bytes.size());
    GST_BUFFER_DURATION(buffer) = GstClockTime(f->periodUs) * GST_USECOND;
    if (!unit.key)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    ++f->next;
    gst_app_src_push_buffer(source, buffer);
}

// A live source's task stops for good at the first push that a flushing pad downstream refuses;
// only a flush or the source's own PAUSED to PLAYING starts it again. The RTSP server makes such a
// pad whenever it plugs a new kind of transport (UDP beside TCP, say) into a stream that plays: it
// links a new queue to the stream's tee before it sets the queue playing, and a unit pushed
// meanwhile (the feed sleeps upstream, so the tee looks idle) is refused. The pipeline plays on
// for the other stream, kept playing by viewers that wait for the stopped one too, so that state
// change never comes and the stream reaches no viewer. Its task is started again here instead:
// only a task paused by such a refusal, not one an end of stream or an error stopped.
gboolean restartStopped(gpointer data) {
    auto* source = static_cast<GstElement*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
    if (!source)
        return G_SOURCE_REMOVE;
    GST_OBJECT_LOCK(source);
    const bool playing = GST_STATE(source) == GST_STATE_PLAYING && GST_STATE_PENDING(source) == GST_STATE_VOID_PENDING;
    GST_OBJECT_UNLOCK(source);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (pad) {
        // Under the pad's lock, as the pad itself starts, pauses and stops its task and is marked
        // flushing before a state change stops it: a task being stopped is not started here, and
        // a refusal of the source's own pad (its flush) is not taken for one downstream.
        GST_OBJECT_LOCK(pad);
        GstTask* task = GST_PAD_TASK(pad);
        if (playing && task && !GST_PAD_IS_FLUSHING(pad) && pad->ABI.abi.last_flowret == GST_FLOW_FLUSHING &&
            gst_task_get_state(task) == GST_TASK_PAUSED)
            gst_task_start(task);
        GST_OBJECT_UNLOCK(pad);
        gst_object_unref(pad);
    }
    gst_object_unref(source);
    return G_SOURCE_CONTINUE;
}

} // namespace

void feedLoop(GstElement* bin, const char* name, const std::vector<test::EncodedFrame>* units, gint64 periodUs,
              GMainContext* context) {
    GstElement* source = gst_bin_get_by_name(GST_BIN(bin), name);
    if (!source)
        return;
    auto* f = new Feeder {units, periodUs};
    platform::handOver(f);
    GstAppSrcCallbacks callbacks {};
    callbacks.need_data = feed;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, f, [](gpointer d) {
        platform::takeOver(d);
        delete static_cast<Feeder*>(d);
    });

    // Weakly: the check must not keep a pipeline that its media let go.
    auto* watched = g_new0(GWeakRef, 1);
    g_weak_ref_init(watched, source);
    GSource* check = g_timeout_source_new(kFeedCheckMs);
    g_source_set_callback(check, restartStopped, watched, [](gpointer w) {
        g_weak_ref_clear(static_cast<GWeakRef*>(w));
        g_free(w);
    });
    g_source_attach(check, context);
    g_source_unref(check);
    gst_object_unref(source);
}

} // namespace dud::demorecorder
