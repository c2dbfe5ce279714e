// The demo recorder's live sources go on sending after their stream stopped them: the RTSP server
// plugs each new kind of transport into a stream that plays by linking a branch to the stream's
// tee before the branch plays, and a unit pushed meanwhile is refused, which stops the source's
// task while the pipeline plays on. Here such a branch is plugged into a fed source's tee by hand.
#include "LoopFeeder.h"

#include <testsupport/WaitFor.h>

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using dud::test::waitFor;

constexpr int kHangMs = 5000;   // only catches a source that never sends again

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

TEST(LoopFeeder, SendsAgainAfterABranchPluggedIntoItsPlayingStreamStoppedIt) {
    gst_init(nullptr, nullptr);
    const std::vector<dud::test::EncodedFrame> units(4, dud::test::EncodedFrame {std::vector<uint8_t>(80, 0xFF), true});
    Loop loop;
    GstElement* pipeline = gst_parse_launch(
        "appsrc name=sound is-live=true format=time do-timestamp=true caps=audio/x-mulaw,rate=8000,channels=1 ! "
        "tee name=split ! fakesink name=first sync=false async=false",
        nullptr);
    ASSERT_NE(pipeline, nullptr);
    dud::demorecorder::feedLoop(pipeline, "sound", &units, 10'000, loop.context);
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "sound");
    GstElement* first = gst_bin_get_by_name(GST_BIN(pipeline), "first");
    std::atomic<int> sent {0};
    GstPad* firstPad = gst_element_get_static_pad(first, "sink");
    gst_pad_add_probe(firstPad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &sent, nullptr);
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

    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(firstPad);
    gst_object_unref(first);
    gst_object_unref(source);
    gst_object_unref(pipeline);
}

} // namespace
