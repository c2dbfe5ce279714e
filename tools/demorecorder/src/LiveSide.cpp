#include "LiveSide.h"

#include "Pictures.h"

#include <rtspkit/RtspKit.h>

#include <gst/app/gstappsrc.h>

#include <thread>

namespace dud::demorecorder {

namespace {

// One appsrc's place in its loop; pushes the next unit when it is due.
struct Feeder {
    const std::vector<test::EncodedFrame>* units;
    gint64 periodUs;
    size_t next = 0;
    gint64 startUs = 0;
};

void feed(GstAppSrc* source, guint, gpointer data) {
    auto* f = static_cast<Feeder*>(data);
    if (f->units->empty())
        return;
    if (f->startUs == 0)
        f->startUs = g_get_monotonic_time();
    // Live: each unit leaves at its time, so clients see the loop's own pace.
    const gint64 due = f->startUs + gint64(f->next) * f->periodUs;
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

void attach(GstElement* bin, const char* name, const std::vector<test::EncodedFrame>* units, gint64 periodUs) {
    GstElement* source = gst_bin_get_by_name(GST_BIN(bin), name);
    if (!source)
        return;
    auto* f = new Feeder {units, periodUs};
    GstAppSrcCallbacks callbacks {};
    callbacks.need_data = feed;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, f, [](gpointer d) { delete static_cast<Feeder*>(d); });
    gst_object_unref(source);
}

struct Mount {
    const std::vector<test::EncodedFrame>* video;
    int fps;
    const std::vector<test::EncodedFrame>* sound;
};

void onConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
    const auto* m = static_cast<const Mount*>(data);
    GstElement* bin = gst_rtsp_media_get_element(media);
    attach(bin, "video", m->video, 1'000'000 / m->fps);
    if (m->sound)
        attach(bin, "sound", m->sound, 40'000);
    gst_object_unref(bin);
}

} // namespace

struct LiveSide::Impl {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GstRTSPServer* server = nullptr;
    std::vector<std::unique_ptr<Mount>> mounts;
    int port = 0;
    std::thread thread;
};

LiveSide::LiveSide(const std::vector<CameraLoops>& cameras, int port, const std::string& user,
                   const std::string& password)
    : m_impl(std::make_unique<Impl>()) {
    gst_init(nullptr, nullptr);
    m_impl->server = dud_rtsp_server_new(port, user.c_str(), password.c_str());
    const char* video = "appsrc name=video is-live=true format=time do-timestamp=true "
                        "caps=video/x-h264,stream-format=byte-stream,alignment=au ! h264parse ! "
                        "rtph264pay name=pay0 pt=96 config-interval=-1";
    const char* sound = "appsrc name=sound is-live=true format=time do-timestamp=true "
                        "caps=audio/x-mulaw,rate=8000,channels=1 ! rtppcmupay name=pay1 pt=0";
    for (size_t c = 0; c < cameras.size(); ++c) {
        for (int sub = 0; sub < 2; ++sub) {
            auto mount = std::make_unique<Mount>(
                Mount {sub ? &cameras[c].sub : &cameras[c].main, sub ? kSubQuality.fps : kMainQuality.fps, cameras[c].sound});
            gchar* launch = mount->sound ? g_strdup_printf("( %s %s )", video, sound) : g_strdup_printf("( %s )", video);
            gchar* path = g_strdup_printf("/stream/%sCH%zu", sub ? "S" : "", c);
            // One pipeline per mount whoever watches: the loops cost nothing more per client.
            GstRTSPMediaFactory* factory = dud_rtsp_add_mount(m_impl->server, path, launch, TRUE);
            g_signal_connect(factory, "media-configure", G_CALLBACK(onConfigure), mount.get());
            m_impl->mounts.push_back(std::move(mount));
            g_free(launch);
            g_free(path);
        }
    }
    if (gst_rtsp_server_attach(m_impl->server, m_impl->context) == 0)
        return;
    m_impl->port = gst_rtsp_server_get_bound_port(m_impl->server);
    m_impl->thread = std::thread([loop = m_impl->loop] { g_main_loop_run(loop); });
}

LiveSide::~LiveSide() {
    if (m_impl->thread.joinable()) {
        g_main_loop_quit(m_impl->loop);
        m_impl->thread.join();
    }
    g_object_unref(m_impl->server);
    g_main_loop_unref(m_impl->loop);
    g_main_context_unref(m_impl->context);
}

int LiveSide::port() const {
    return m_impl->port;
}

} // namespace dud::demorecorder
