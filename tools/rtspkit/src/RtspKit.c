#include <rtspkit/RtspKit.h>

GstRTSPServer* dud_rtsp_server_new(int port, const char* user, const char* password) {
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
    return server;
}

/* Without a pool of unicast addresses a UDP session's RTP and RTCP sockets bind every address;
 * with this one they bind 127.0.0.1, as the server does. One pool a server, so its mounts never
 * hand out the same ports; a port another process holds is passed over. */
static GstRTSPAddressPool* loopback_pool(GstRTSPServer* server) {
    GstRTSPAddressPool* pool = g_object_get_data(G_OBJECT(server), "dud-loopback-pool");
    if (pool)
        return pool;
    pool = gst_rtsp_address_pool_new();
    gst_rtsp_address_pool_add_range(pool, "127.0.0.1", "127.0.0.1", 20000, 59999, 0);
    g_object_set_data_full(G_OBJECT(server), "dud-loopback-pool", pool, g_object_unref);
    return pool;
}

GstRTSPMediaFactory* dud_rtsp_add_mount(GstRTSPServer* server, const char* path, const char* launch, gboolean shared) {
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_address_pool(factory, loopback_pool(server));
    gst_rtsp_media_factory_set_launch(factory, launch);
    gst_rtsp_media_factory_set_shared(factory, shared);
    gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP | GST_RTSP_LOWER_TRANS_UDP |
                                                      GST_RTSP_LOWER_TRANS_HTTP);
    GstRTSPPermissions* perms = gst_rtsp_permissions_new();
    gst_rtsp_permissions_add_role(perms, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                  GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, NULL);
    gst_rtsp_media_factory_set_permissions(factory, perms);
    gst_rtsp_permissions_unref(perms);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, path, factory);
    g_object_unref(mounts);
    return factory;
}

/* Each session announces its time-out; the grace is for a keep-alive still on its way. */
static void on_new_session(GstRTSPClient* client, GstRTSPSession* session, gpointer timeout_s) {
    (void)client;
    gst_rtsp_session_set_timeout(session, GPOINTER_TO_UINT(timeout_s));
    g_object_set(session, "timeout-always-visible", TRUE, "extra-timeout", 1u, NULL);
}

/* Post-session time-out 0: a client the server attached itself is closed as soon as its last
 * session is removed (expired); one never attached (the demo recorder's, whose connections its
 * relay holds) has no such close, and is let go by whoever holds its connection. */
static void on_client_connected(GstRTSPServer* server, GstRTSPClient* client, gpointer timeout_s) {
    (void)server;
    g_object_set(client, "post-session-timeout", 0, NULL);
    g_signal_connect(client, "new-session", G_CALLBACK(on_new_session), timeout_s);
}

/* Periodic rather than the pool's own watch: that one only wakes for the sessions it saw when its
 * loop last woke, and the clients' sessions are made on the server's client threads. */
static gboolean clean_up(gpointer pool) {
    gst_rtsp_session_pool_cleanup(GST_RTSP_SESSION_POOL(pool));
    return G_SOURCE_CONTINUE;
}

void dud_rtsp_server_end_sessions(GstRTSPServer* server, GMainContext* context, guint timeout_s, guint max_sessions) {
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server);
    gst_rtsp_session_pool_set_max_sessions(pool, max_sessions);
    g_signal_connect(server, "client-connected", G_CALLBACK(on_client_connected), GUINT_TO_POINTER(timeout_s));
    GSource* cleanup = g_timeout_source_new(1000);
    g_source_set_callback(cleanup, clean_up, pool, g_object_unref);   /* the source keeps the pool */
    g_source_attach(cleanup, context);
    g_source_unref(cleanup);
}
