/*
 * A live RTSP source for tests: GStreamer's RTSP server on 127.0.0.1 serving "/stream/CH0" (main
 * stream) and "/stream/SCH0" (sub stream) from test sources, with Basic authorisation. It is a peer
 * we did not write, so what the recorder objects and services receive is what a real server sends.
 *
 *   DudRtspServer [--port N] [--user U --password P] [--video h264|jpeg|mpeg4]
 *                 [--audio pcmu|g726|none] [--size WxH] [--fps N] [--color 0xAARRGGBB]
 *
 * Prints "PORT <n>" once it listens (port 0 picks a free one), then "CLIENT" for every connection it
 * accepts (so tests can count attempts), and runs until killed.
 */
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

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

static void add_mount(GstRTSPMountPoints* mounts, const gchar* path, const gchar* launch) {
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch);
    /* Each client gets its own pipeline: a shared one restarts its encoders with time stamps going
     * backwards when clients come and go, which the MPEG-4 encoder refuses. */
    gst_rtsp_media_factory_set_shared(factory, FALSE);
    gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP | GST_RTSP_LOWER_TRANS_UDP |
                                                      GST_RTSP_LOWER_TRANS_HTTP);
    GstRTSPPermissions* perms = gst_rtsp_permissions_new();
    gst_rtsp_permissions_add_role(perms, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                  GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, NULL);
    gst_rtsp_media_factory_set_permissions(factory, perms);
    gst_rtsp_permissions_unref(perms);
    gst_rtsp_mount_points_add_factory(mounts, path, factory);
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
        else {
            fprintf(stderr, "unknown option %s\n", k);
            return 2;
        }
    }

    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gchar* service = g_strdup_printf("%d", port);
    gst_rtsp_server_set_service(server, service);
    g_free(service);

    GstRTSPAuth* auth = gst_rtsp_auth_new();
    GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", NULL);
    gchar* basic = gst_rtsp_auth_make_basic(user, password);
    gst_rtsp_auth_add_basic(auth, basic, token);
    g_free(basic);
    gst_rtsp_token_unref(token);
    gst_rtsp_server_set_auth(server, auth);
    g_object_unref(auth);

    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    for (int sub = 0; sub < 2; ++sub) {
        gchar* v = video_branch(video, sub ? width / 2 : width, sub ? height / 2 : height, fps, color);
        gchar* a = audio_branch(audio);
        gchar* launch = a ? g_strdup_printf("( %s %s )", v, a) : g_strdup_printf("( %s )", v);
        add_mount(mounts, sub ? "/stream/SCH0" : "/stream/CH0", launch);
        g_free(v);
        g_free(a);
        g_free(launch);
    }
    g_object_unref(mounts);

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
