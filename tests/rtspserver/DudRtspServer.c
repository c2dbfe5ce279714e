/*
 * A live RTSP source for tests: GStreamer's RTSP server on 127.0.0.1 serving "/stream/CH0" (main
 * stream) and "/stream/SCH0" (sub stream) from test sources, with Basic authorisation. It is a peer
 * we did not write, so what the recorder objects and services receive is what a real server sends.
 *
 *   DudRtspServer [--port N] [--user U --password P] [--video h264|jpeg|mpeg4]
 *                 [--audio pcmu|g726|none] [--size WxH] [--fps N] [--color 0xAARRGGBB]
 *                 [--file PATH [--stamp 1]]
 *
 * With --file, "/stream/CH0" plays the H.264 of that Matroska file instead, as one media shared by
 * every client, so clients connected together receive the same packets (for side-by-side benches).
 * With --stamp 1 as well it prints "SENT <rtp time> <utc us> <bytes> <all bytes>" as the payloader
 * hands over the last packet of each picture: <bytes> is the picture's NAL units but parameter sets
 * and delimiters, <all bytes> all of them, each with a 4-byte start code.
 * Prints "PORT <n>" once it listens (port 0 picks a free one), then "CLIENT" for every connection it
 * accepts (so tests can count attempts), and runs until killed.
 */
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <rtspkit/RtspKit.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* GStreamer's MPEG-4 encoder refuses the time stamps a restarted RTSP pipeline gives it, so the
 * MPEG-4 stream is encoded once by the ffmpeg program into a file that each client's pipeline
 * plays from the start (paced by the server's sinks). */
static gchar* mpeg4_file(int width, int height, int fps, const gchar* color) {
    /* In the runtime folder, which the tests remove with everything else they made. */
    gchar* path = g_strdup_printf("%s/dud-rtsp-%d-%dx%d.mkv", g_get_user_runtime_dir(), (int)getpid(), width, height);
    gchar* source = color ? g_strdup_printf("color=c=0x%s:size=%dx%d:rate=%d", color + 4, width, height, fps)
                          : g_strdup_printf("testsrc=size=%dx%d:rate=%d", width, height, fps);
    gchar* gop = g_strdup_printf("%d", fps);
    const gchar* argv[] = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-t", "30",
                           "-c:v", "mpeg4", "-g", gop, "-b:v", "800k", path, NULL};
    gint status = 1;
    if (!g_spawn_sync(NULL, (gchar**)argv, NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, &status, NULL) ||
        status != 0)
        fprintf(stderr, "ffmpeg could not make %s\n", path);
    g_free(source);
    g_free(gop);
    return path;
}

static gchar* video_branch(const gchar* codec, int width, int height, int fps, const gchar* color) {
    if (g_strcmp0(codec, "mpeg4") == 0) {
        gchar* file = mpeg4_file(width, height, fps, color);
        gchar* branch = g_strdup_printf(
            "filesrc location=%s ! matroskademux ! rtpmp4vpay name=pay0 pt=96 config-interval=1", file);
        g_free(file);
        return branch;
    }
    gchar* source = color
        ? g_strdup_printf("videotestsrc is-live=true pattern=solid-color foreground-color=%s", color)
        : g_strdup("videotestsrc is-live=true pattern=smpte");
    gchar* caps = g_strdup_printf("video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1", width,
                                  height, fps);
    gchar* enc;
    if (g_strcmp0(codec, "jpeg") == 0)
        enc = g_strdup("jpegenc quality=80 ! rtpjpegpay name=pay0 pt=26");
    else
        enc = g_strdup_printf("x264enc tune=zerolatency speed-preset=ultrafast key-int-max=%d bitrate=1024 "
                              "! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=-1",
                              fps);
    gchar* branch = g_strdup_printf("%s ! %s ! %s", source, caps, enc);
    g_free(source);
    g_free(caps);
    g_free(enc);
    return branch;
}

static gchar* audio_branch(const gchar* codec) {
    const gchar* src = "audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,format=S16LE,rate=8000,channels=1";
    if (g_strcmp0(codec, "pcmu") == 0)
        return g_strdup_printf("%s ! mulawenc ! rtppcmupay name=pay1 pt=0", src);
    if (g_strcmp0(codec, "g726") == 0)
        return g_strdup_printf("%s ! avenc_g726 bitrate=32000 ! rtpg726pay name=pay1 pt=97", src);
    return NULL;
}

static void on_media_constructed(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer data);

static void add_mount(GstRTSPServer* server, const gchar* path, const gchar* launch, gboolean shared,
                      gboolean stamp) {
    /* Each client gets its own pipeline: a shared one restarts its encoders with time stamps going
     * backwards when clients come and go, which the MPEG-4 encoder refuses. A file has no encoder. */
    GstRTSPMediaFactory* factory = dud_rtsp_add_mount(server, path, launch, shared);
    if (stamp)
        g_signal_connect(factory, "media-constructed", G_CALLBACK(on_media_constructed), NULL);
}

/* The Annex B bytes of the picture being sent: without and with parameter sets and delimiters. */
static gsize stamp_bytes, stamp_all;

static void stamp_nal(int type, gsize bytes) {
    stamp_all += bytes;
    if (type != 7 && type != 8 && type != 9)
        stamp_bytes += bytes;
}

static void stamp_packet(GstBuffer* buffer) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const guint8* d = map.data;
    gsize n = map.size;
    if (n > 12) {
        gsize at = 12 + 4 * (d[0] & 0x0F);
        if ((d[0] & 0x10) && at + 4 <= n)
            at += 4 + 4 * (((gsize)d[at + 2] << 8) | d[at + 3]);
        if (d[0] & 0x20)
            n -= d[n - 1] < n ? d[n - 1] : 0;
        if (at < n) {
            const guint8* p = d + at;
            const gsize len = n - at;
            const int type = p[0] & 0x1F;
            if (type >= 1 && type <= 23) {
                stamp_nal(type, 4 + len);
            } else if (type == 24) {   /* STAP-A */
                for (gsize k = 1; k + 2 <= len;) {
                    const gsize l = ((gsize)p[k] << 8) | p[k + 1];
                    if (k + 2 < len)
                        stamp_nal(p[k + 2] & 0x1F, 4 + l);
                    k += 2 + l;
                }
            } else if (type == 28 && len > 2) {   /* FU-A */
                stamp_nal(p[1] & 0x1F, (p[1] & 0x80 ? 5 : 0) + len - 2);
            }
            if (d[1] & 0x80) {
                const guint32 ts = ((guint32)d[4] << 24) | ((guint32)d[5] << 16) | ((guint32)d[6] << 8) | d[7];
                printf("SENT %u %" G_GINT64_FORMAT " %" G_GSIZE_FORMAT " %" G_GSIZE_FORMAT "\n", ts,
                       g_get_real_time(), stamp_bytes, stamp_all);
                fflush(stdout);
                stamp_bytes = stamp_all = 0;
            }
        }
    }
    gst_buffer_unmap(buffer, &map);
}

static gboolean stamp_each(GstBuffer** buffer, guint index, gpointer data) {
    (void)index;
    (void)data;
    stamp_packet(*buffer);
    return TRUE;
}

static GstPadProbeReturn on_payloaded(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    (void)pad;
    (void)data;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        stamp_packet(GST_PAD_PROBE_INFO_BUFFER(info));
    else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        gst_buffer_list_foreach(GST_PAD_PROBE_INFO_BUFFER_LIST(info), stamp_each, NULL);
    return GST_PAD_PROBE_OK;
}

static void on_media_constructed(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer data) {
    (void)factory;
    (void)data;
    GstElement* element = gst_rtsp_media_get_element(media);
    GstElement* pay = gst_bin_get_by_name(GST_BIN(element), "pay0");
    if (pay) {
        GstPad* src = gst_element_get_static_pad(pay, "src");
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST, on_payloaded, NULL, NULL);
        gst_object_unref(src);
        gst_object_unref(pay);
    }
    gst_object_unref(element);
}

static void on_client_connected(GstRTSPServer* server, GstRTSPClient* client, gpointer data) {
    (void)server;
    (void)client;
    (void)data;
    printf("CLIENT\n");
    fflush(stdout);
}

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    int port = 0, width = 320, height = 240, fps = 25;
    const gchar* user = "admin";
    const gchar* password = "admin";
    const gchar* video = "h264";
    const gchar* audio = "pcmu";
    const gchar* color = NULL;
    const gchar* file = NULL;
    gboolean stamp = FALSE;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* k = argv[i];
        const char* v = argv[i + 1];
        if (!strcmp(k, "--port")) port = atoi(v);
        else if (!strcmp(k, "--user")) user = v;
        else if (!strcmp(k, "--password")) password = v;
        else if (!strcmp(k, "--video")) video = v;
        else if (!strcmp(k, "--audio")) audio = v;
        else if (!strcmp(k, "--size")) sscanf(v, "%dx%d", &width, &height);
        else if (!strcmp(k, "--fps")) fps = atoi(v);
        else if (!strcmp(k, "--color")) color = v;
        else if (!strcmp(k, "--file")) file = v;
        else if (!strcmp(k, "--stamp")) stamp = atoi(v) != 0;
        else {
            fprintf(stderr, "unknown option %s\n", k);
            return 2;
        }
    }

    GstRTSPServer* server = dud_rtsp_server_new(port, user, password);
    for (int sub = 0; sub < 2; ++sub) {
        const gboolean shared = file && !sub;
        /* identity syncs each picture to the clock before the payloader, so the payloader hands a
         * picture over when it is sent (and --stamp says when that is). */
        gchar* v = shared ? g_strdup_printf("filesrc location=\"%s\" ! matroskademux ! h264parse ! "
                                            "identity sync=true ! rtph264pay name=pay0 pt=96 config-interval=-1",
                                            file)
                          : video_branch(video, sub ? width / 2 : width, sub ? height / 2 : height, fps, color);
        gchar* a = shared ? NULL : audio_branch(audio);
        gchar* launch = a ? g_strdup_printf("( %s %s )", v, a) : g_strdup_printf("( %s )", v);
        add_mount(server, sub ? "/stream/SCH0" : "/stream/CH0", launch, shared, shared && stamp);
        g_free(v);
        g_free(a);
        g_free(launch);
    }

    g_signal_connect(server, "client-connected", G_CALLBACK(on_client_connected), NULL);
    if (gst_rtsp_server_attach(server, NULL) == 0) {
        fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    printf("PORT %d\n", gst_rtsp_server_get_bound_port(server));
    fflush(stdout);
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
}
