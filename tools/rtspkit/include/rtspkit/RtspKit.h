#pragma once
/* GStreamer's RTSP server as a recorder's RTSP side, for the test RTSP server and the demo
 * recorder: bound to 127.0.0.1 (the RTP and RTCP sockets of UDP sessions too), Basic authorisation
 * for one account, each mount offered over TCP, UDP and HTTP tunnelling. */
#include <gst/rtsp-server/rtsp-server.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A server on 127.0.0.1:port (0 for a free one, known after attaching) admitting `user` with
 * `password` as the role "viewer". */
GstRTSPServer* dud_rtsp_server_new(int port, const char* user, const char* password);

/* Mounts `launch` (a gst-launch description in parentheses) at `path` for the role "viewer": with
 * `shared` one pipeline serves every client, else each client gets its own. The factory stays the
 * mount points' (returned for connecting its signals). */
GstRTSPMediaFactory* dud_rtsp_add_mount(GstRTSPServer* server, const char* path, const char* launch, gboolean shared);

/* Sessions end: each announces `timeout_s` and is removed when it is not kept alive within it (a
 * second's grace), its connection closed with it; at most `max_sessions` live at once, a SETUP past
 * them answered 503. The clean-up runs each second on `context` (which the caller's loop runs).
 * Before the server takes its first client. */
void dud_rtsp_server_end_sessions(GstRTSPServer* server, GMainContext* context, guint timeout_s, guint max_sessions);

#ifdef __cplusplus
}
#endif
