// The demo recorder's live sources go on sending after their stream stopped them: the RTSP server
// plugs each new kind of transport into a stream that plays by linking a branch to the stream's
// tee before the branch plays, and a unit pushed meanwhile is refused, which stops the source's
// task while the pipeline plays on. Here such a branch is plugged into a fed source's tee by hand.
// A source that its end of stream or an error downstream stopped is not started again.
#include "LoopFeeder.h"

#include <testsupport/WaitFor.h>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using dud::test::waitFor;

using dud::test::kHangMs;

// A loop run on a thread of its own, as the server's.
struct Loop {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::thread thread {[this] { g_main_loop_run(loop); }};
    ~Loop() {
        g_main_loop_quit(loop);
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
};

GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer count) {
    ++*static_cast<std::atomic<int>*>(count);
    return GST_PAD_PROBE_OK;
}

GstTaskState taskOf(GstElement* element) {
    GstPad* pad = gst_element_get_static_pad(element, "src");
    const GstTaskState state = gst_pad_get_task_state(pad);
    gst_object_unref(pad);
    return state;
}

// A fed sound source before `rest` (a description whose last element is named "last"), on a loop
// of its own, counting the units that reach "last".
struct Fed {
    Loop loop;
    GstElement* pipeline;
    GstElement* source = nullptr;
    GstPad* lastPad = nullptr;
    std::atomic<int> sent {0};

    explicit Fed(const std::string& rest)
        : pipeline(gst_parse_launch(("appsrc name=sound is-live=true format=time do-timestamp=true "
                                     "caps=audio/x-mulaw,rate=8000,channels=1 ! " + rest).c_str(),
                                    nullptr)) {
        if (!pipeline)
            return;
        static const std::vector<dud::test::EncodedFrame> units(
            4, dud::test::EncodedFrame {std::vector<uint8_t>(80, 0xFF), true});
        dud::demorecorder::feedLoop(pipeline, "sound", &units, 10'000, loop.context);
        source = gst_bin_get_by_name(GST_BIN(pipeline), "sound");
        GstElement* last = gst_bin_get_by_name(GST_BIN(pipeline), "last");
        lastPad = gst_element_get_static_pad(last, "sink");
        gst_object_unref(last);
        gst_pad_add_probe(lastPad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &sent, nullptr);
    }
    ~Fed() {
        if (!pipeline)
            return;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(lastPad);
        gst_object_unref(source);
        gst_object_unref(pipeline);
    }
};

TEST(LoopFeeder, SendsAgainAfterABranchPluggedIntoItsPlayingStreamStoppedIt) {
    gst_init(nullptr, nullptr);
    Fed fed("tee name=split ! fakesink name=last sync=false async=false");
    ASSERT_NE(fed.pipeline, nullptr);
    GstElement* pipeline = fed.pipeline;
    GstElement* source = fed.source;
    std::atomic<int>& sent = fed.sent;
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    EXPECT_TRUE(waitFor([&] { return sent > 3; }, kHangMs)) << sent;

    // A branch linked to the tee while it is not yet playing: the next unit is refused.
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* late = gst_element_factory_make("fakesink", nullptr);
    g_object_set(late, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), queue, late, nullptr);
    ASSERT_TRUE(gst_element_link(queue, late));
    GstElement* split = gst_bin_get_by_name(GST_BIN(pipeline), "split");
    ASSERT_TRUE(gst_element_link_pads(split, "src_%u", queue, "sink"));
    gst_object_unref(split);
    EXPECT_TRUE(waitFor([&] { return taskOf(source) == GST_TASK_PAUSED; }, kHangMs));
    gst_element_sync_state_with_parent(late);
    gst_element_sync_state_with_parent(queue);

    // Once the branch plays, both branches are sent to again.
    const int before = sent;
    EXPECT_TRUE(waitFor([&] { return sent > before + 3; }, kHangMs)) << "the source sends no more";
}

GstPadProbeReturn refuse(GstPad*, GstPadProbeInfo* info, gpointer) {
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
}

TEST(LoopFeeder, LeavesAFeedThatAnEndOfStreamOrAnErrorStoppedStopped) {
    gst_init(nullptr, nullptr);
    const struct {
        const char* name;
        bool error;   // else the source's stream ends
    } causes[] = {{"an error downstream", true}, {"its end of stream", false}};
    for (const auto& cause : causes) {
        Fed fed("fakesink name=last sync=false async=false");
        ASSERT_NE(fed.pipeline, nullptr);
        if (cause.error)
            gst_pad_add_probe(fed.lastPad, GST_PAD_PROBE_TYPE_BUFFER, refuse, nullptr, nullptr);
        ASSERT_NE(gst_element_set_state(fed.pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        ASSERT_TRUE(waitFor([&] { return fed.sent > 0; }, kHangMs)) << cause.name;
        if (!cause.error)
            gst_app_src_end_of_stream(GST_APP_SRC(fed.source));
        ASSERT_TRUE(waitFor([&] { return taskOf(fed.source) == GST_TASK_PAUSED; }, kHangMs)) << cause.name;

        // The task runs holding its pad's stream lock: held here, a task started again stays started.
        GstPad* pad = gst_element_get_static_pad(fed.source, "src");
        GST_PAD_STREAM_LOCK(pad);
        const bool startedAgain =
            waitFor([&] { return taskOf(fed.source) != GST_TASK_PAUSED; }, 4 * int(dud::demorecorder::kFeedCheckMs));
        GST_PAD_STREAM_UNLOCK(pad);
        gst_object_unref(pad);
        EXPECT_FALSE(startedAgain) << cause.name;
    }
}

} // namespace
