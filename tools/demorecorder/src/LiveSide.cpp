#include "LiveSide.h"

#include "LibraryMessage.h"
#include "LoopFeeder.h"
#include "LoopWake.h"
#include "PeerRelay.h"
#include "Pictures.h"
#include "SentNotices.h"
#include "WakeOnce.h"

#include <platform/CancelToken.h>
#include <platform/HandOver.h>
#include <platform/TcpListener.h>
#include <rtspkit/RtspKit.h>

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace dud::demorecorder {

namespace {

constexpr guint kLiveSweepMs = 250;

struct Mount {
    const std::vector<test::EncodedFrame>* video;
    int fps;
    const std::vector<test::EncodedFrame>* sound;
    GMainContext* context;   // the server's, where a stopped feed is started again
    unsigned rtcpIntervalMs;   // 0: the server's default
};

// The shared pipelines kept prepared, each by one prepare of our own, so one is not taken down
// when its last viewer leaves: a viewer coming back at once would find it half gone and be refused.
struct Kept {
    DescriptorRoom* room = nullptr;   // told what the kept pipelines hold
    std::mutex lock;   // guards the four below
    std::set<GstRTSPMedia*> medias;
    std::set<GstRTSPStream*> udp;   // the kept streams a viewer took over UDP: they hold its sockets
    std::map<GstRTSPMedia*, unsigned> lowers;   // the lower transports a kept pipeline was set up over
    std::map<GstRTSPStream*, GstClockTime> lastSent;   // each kept stream's last packet at the last sweep
};

// On the server's loop, while a client's request holds the media prepared.
void keepPrepared(GstRTSPClient*, GstRTSPContext* context, gpointer data) {
    auto* kept = static_cast<Kept*>(data);
    GstRTSPMedia* media = context->media;
    if (!media)
        return;
    std::lock_guard lock(kept->lock);
    const GstRTSPMediaStatus status = gst_rtsp_media_get_status(media);
    // Prepared (suspended too, as one is between DESCRIBE and PLAY): the prepare only counts.
    if (!kept->medias.count(media) &&
        (status == GST_RTSP_MEDIA_STATUS_PREPARED || status == GST_RTSP_MEDIA_STATUS_SUSPENDED) &&
        gst_rtsp_media_prepare(media, nullptr)) {
        kept->medias.insert(GST_RTSP_MEDIA(g_object_ref(media)));
        kept->room->held(DescriptorRoom::kPipeline);
    }
    if (!kept->medias.count(media) || !context->stream || !context->trans)
        return;
    // A stream set up over UDP has its sockets from then on, for as long as it is kept; a pipeline
    // set up over UDP and TCP both, the queues between them.
    const GstRTSPLowerTrans lower = gst_rtsp_stream_transport_get_transport(context->trans)->lower_transport;
    if (lower == GST_RTSP_LOWER_TRANS_UDP && kept->udp.insert(context->stream).second)
        kept->room->held(DescriptorRoom::kUdpStream);
    unsigned& lowers = kept->lowers[media];
    const unsigned both = GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP;
    if ((lowers & both) != both && ((lowers | lower) & both) == both)
        kept->room->held(DescriptorRoom::kMixed);
    lowers |= lower;
}

// What the server's loop learns of a peer's client from its signals: its way toward a session
// (told to the relay, which bounds the peers without one), and the sessions it set up over its
// connection (interleaved), which can send nowhere once the peer is gone and so end with it rather
// than at their time-out. The sessions it made are told by their maker's tag (kMaker), on the
// session alone. Kept with the client; on the server's loop alone.
struct Connection {
    const std::shared_ptr<PeerProgress> progress;
    const size_t id;   // told apart from every other connection of the process
    explicit Connection(std::shared_ptr<PeerProgress> p) : progress(std::move(p)), id(++last) {}
    std::vector<GstRTSPSession*> interleaved;   // references
    std::string asking;   // the credentials of the request being handled
    ~Connection() {
        for (GstRTSPSession* session : interleaved)
            g_object_unref(session);
    }
    static inline size_t last = 0;
};

// Set once, as the library makes a session (onNewSession), and kept with it.
constexpr const char* kMaker = "dud-maker";                   // a session's maker: its Connection's id
constexpr const char* kMadeWith = "dud-made-with";            // the credentials a session was made with

size_t makerOf(GstRTSPSession* session) {
    return GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(session), kMaker));
}

// The sessions of the pool that `connection` made, looked up without touching them (a look keeps
// none alive).
size_t sessionsHeld(const Connection& connection, GstRTSPSessionPool* pool) {
    struct Count {
        size_t maker;
        size_t sessions = 0;
    } count {connection.id};
    const auto counted = [](GstRTSPSessionPool*, GstRTSPSession* session, gpointer data) {
        auto* c = static_cast<Count*>(data);
        c->sessions += makerOf(session) == c->maker ? 1 : 0;
        return GST_RTSP_FILTER_KEEP;
    };
    // Only sessions filtered by a reference are listed: none here.
    g_list_free(gst_rtsp_session_pool_filter(pool, counted, &count));
    return count.sessions;
}

// A session answers only to its own: a request naming it carries the credentials it was made with,
// and only the connection that made it sets up streams in it (a UDP session may be carried on to
// another connection); a connection makes at most kMostSessionsPerConnection. The answer of a
// request refused so, empty when the library is to handle it (one naming no live session included:
// the library answers 454 itself).
std::string sessionRefusal(const Connection& connection, GstRTSPSessionPool* pool, const Framed& unit) {
    const std::string_view named = unit.header("Session");
    const bool setup = unit.method == "SETUP";
    const std::string cseq(unit.header("CSeq"));
    if (named.empty())
        return setup && sessionsHeld(connection, pool) >= LiveSide::kMostSessionsPerConnection
                   ? RequestGate::statusAnswer(503, "Service Unavailable", cseq, false)
                   : std::string();
    const std::string id(named.substr(0, named.find(';')));
    GstRTSPSession* session = gst_rtsp_session_pool_find(pool, id.c_str());
    if (!session)
        return {};
    const auto* madeWith = static_cast<const char*>(g_object_get_data(G_OBJECT(session), kMadeWith));
    const bool own = madeWith && unit.header("Authorization") == madeWith && (!setup || makerOf(session) == connection.id);
    g_object_unref(session);
    return own ? std::string() : RequestGate::statusAnswer(454, "Session Not Found", cseq, false);
}

// The library made a session for the request being handled.
void onNewSession(GstRTSPClient*, GstRTSPSession* session, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    g_object_set_data(G_OBJECT(session), kMaker, GSIZE_TO_POINTER(connection->id));
    g_object_set_data_full(G_OBJECT(session), kMadeWith, g_strdup(connection->asking.c_str()), g_free);
}

// A DESCRIBE or SETUP the server is about to answer: a step toward a session. Counted before the
// answer leaves, not at the signal after it, which the library sends once the peer may already have
// its answer (and, on a busy machine, be let go for a newcomer before its next request).
GstRTSPStatusCode onStep(GstRTSPClient*, GstRTSPContext*, gpointer connection) {
    ++static_cast<Connection*>(connection)->progress->answered;
    return GST_RTSP_STS_OK;
}

void onSetUp(GstRTSPClient*, GstRTSPContext* context, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    if (!context->session || !context->trans ||
        gst_rtsp_stream_transport_get_transport(context->trans)->lower_transport != GST_RTSP_LOWER_TRANS_TCP)
        return;
    std::vector<GstRTSPSession*>& sessions = connection->interleaved;
    if (std::find(sessions.begin(), sessions.end(), context->session) == sessions.end())
        sessions.push_back(GST_RTSP_SESSION(g_object_ref(context->session)));
}

// A peer's client on the server's loop.
struct Watched {
    std::shared_ptr<PeerLink> link;
    GstRTSPClient* client;       // a reference
    Connection* connection;      // the client's
    std::shared_ptr<SentNotices::Peer> sent;   // the interleaved units sent to the peer (serve())
};

struct Clients {
    GstRTSPServer* server = nullptr;
    GMainContext* context = nullptr;   // the server's
    std::shared_ptr<PeerLink> arriving;   // the peer whose client the server is being told of
    Kept kept;
    std::unordered_map<const PeerLink*, Watched> watched;   // every peer's client; on the server's loop only
    std::unique_ptr<SentNotices> sent;   // what was sent to each peer, told on the loop
    // Links the relay delivered, taken on the loop one a turn.
    std::unique_ptr<LoopWake> taking;
    WakeOnce<std::shared_ptr<PeerLink>> delivered {[this] { taking->wake(); }};
};

// The peer is gone: its client sends nothing more, and the sessions it made and set up over its
// connection end (its UDP sessions live out their time-out).
void endClient(Watched& w) {
    // Waits for a send under way: none comes after it, and no stream hears of one after this.
    gst_rtsp_client_set_send_func(w.client, nullptr, nullptr, nullptr);
    if (w.sent)
        w.sent->stop();
    std::vector<GstRTSPSession*> sessions;
    sessions.swap(w.connection->interleaved);
    GstRTSPSessionPool* pool = gst_rtsp_client_get_session_pool(w.client);
    for (GstRTSPSession* session : sessions) {
        if (pool && makerOf(session) == w.connection->id)
            gst_rtsp_session_pool_remove(pool, session);
        g_object_unref(session);
    }
    if (pool)
        g_object_unref(pool);
    gst_rtsp_client_close(w.client);
    g_object_unref(w.client);
}

bool holdsSession(GstRTSPClient* client) {
    GList* sessions = gst_rtsp_client_session_filter(client, nullptr, nullptr);
    const bool any = sessions != nullptr;
    g_list_free_full(sessions, g_object_unref);
    return any;
}

// Tells the relay whether the client holds a session (the one writer of it): one whose last session
// ended (its time-out, or its TEARDOWN) is let go by the relay's rule for the peers without one. On
// the server's loop, after each turn of its requests and at each sweep.
void tellSession(const Watched& w) {
    w.connection->progress->session = holdsSession(w.client);
}

void sweepConnections(Clients& clients) {
    for (auto& [key, w] : clients.watched)
        tellSession(w);
}

// A kept pipeline that failed is let go, so the next viewer gets a new one rather than its error.
void releaseFailed(Kept& kept) {
    std::lock_guard lock(kept.lock);
    for (auto it = kept.medias.begin(); it != kept.medias.end();) {
        if (gst_rtsp_media_get_status(*it) != GST_RTSP_MEDIA_STATUS_ERROR) {
            ++it;
            continue;
        }
        const unsigned both = GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP;
        int held = DescriptorRoom::kPipeline + ((kept.lowers[*it] & both) == both ? DescriptorRoom::kMixed : 0);
        kept.lowers.erase(*it);
        for (guint i = 0; i < gst_rtsp_media_n_streams(*it); ++i)
            held += kept.udp.erase(gst_rtsp_media_get_stream(*it, i)) ? DescriptorRoom::kUdpStream : 0;
        kept.room->held(-held);
        gst_rtsp_media_unprepare(*it);
        g_object_unref(*it);
        it = kept.medias.erase(it);
    }
}

// A prepared media's session manager (its rtpbin), a reference; null when it has none.
GstElement* sessionManagerOf(GstRTSPMedia* media) {
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstObject* pipeline = gst_object_get_parent(GST_OBJECT(bin));
    gst_object_unref(bin);
    if (!pipeline)
        return nullptr;
    GstElement* manager = nullptr;
    GstIterator* elements = gst_bin_iterate_elements(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (!manager && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "rtpbin") == 0)
            manager = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    gst_object_unref(pipeline);
    return manager;
}

bool hasTcpViewer(GstRTSPStream* stream) {
    GList* transports = gst_rtsp_stream_transport_filter(stream, nullptr, nullptr);
    bool tcp = false;
    for (GList* t = transports; t; t = t->next)
        tcp |= gst_rtsp_stream_transport_get_transport(GST_RTSP_STREAM_TRANSPORT(t->data))->lower_transport ==
               GST_RTSP_LOWER_TRANS_TCP;
    g_list_free_full(transports, g_object_unref);
    return tcp;
}

// The element `pad` leads to (its peer's parent), a reference; null when it is not linked.
GstElement* elementAfter(GstPad* pad) {
    GstPad* peer = gst_pad_get_peer(pad);
    if (!peer)
        return nullptr;
    GstElement* element = gst_pad_get_parent_element(peer);
    gst_object_unref(peer);
    return element;
}

// The sink where a stream's packets wait for its TCP viewers (a reference; null while it has
// none): behind the tee on the session manager's RTP pad of the stream, through a queue once the
// stream has viewers of more than one kind.
GstAppSink* tcpSinkOf(GstRTSPMedia* media, GstRTSPStream* stream) {
    GstElement* manager = sessionManagerOf(media);
    if (!manager)
        return nullptr;
    gchar* name = g_strdup_printf("send_rtp_src_%u", gst_rtsp_stream_get_index(stream));
    GstPad* rtp = gst_element_get_static_pad(manager, name);
    g_free(name);
    gst_object_unref(manager);
    GstElement* tee = rtp ? elementAfter(rtp) : nullptr;
    if (rtp)
        gst_object_unref(rtp);
    if (!tee)
        return nullptr;
    GstAppSink* found = nullptr;
    GstIterator* pads = gst_element_iterate_src_pads(tee);
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        GstElement* element = elementAfter(GST_PAD(g_value_get_object(&item)));
        if (element && !GST_IS_APP_SINK(element)) {
            GstPad* out = gst_element_get_static_pad(element, "src");
            gst_object_unref(element);
            element = out ? elementAfter(out) : nullptr;
            if (out)
                gst_object_unref(out);
        }
        if (element && GST_IS_APP_SINK(element))
            found = GST_APP_SINK(element);
        else if (element)
            gst_object_unref(element);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
    gst_object_unref(tee);
    return found;
}

// The server sends a stream to its TCP viewers from a sink that holds one packet, emptied by a
// thread of the server's that is woken by each new packet (RTP or RTCP) and by each finished send
// to a viewer, and takes one packet a turn, RTCP first. An RTP packet and an RTCP report that come
// in the same turn leave the RTP packet behind until the next wake; with no TCP viewer there is
// none, as the source's thread now waits behind the full sink and makes no packet: the stream
// stops for good while the pipeline plays on, reaching no UDP viewer either, and the server's
// position of it stays where it stopped. A viewer coming back minutes later was told that old
// position for this stream beside the current one of another, and got its packets only once a
// send to it woke that thread. The longer a stream sits idle, the likelier a report has met a
// packet so. A stream without a TCP viewer whose packets have stopped has that packet taken here.
void takeUnsent(Kept& kept) {
    std::lock_guard lock(kept.lock);
    std::map<GstRTSPStream*, GstClockTime> sent;
    for (GstRTSPMedia* media : kept.medias) {
        for (guint i = 0; i < gst_rtsp_media_n_streams(media); ++i) {
            GstRTSPStream* stream = gst_rtsp_media_get_stream(media, i);
            guint rtptime = 0, seq = 0, rate = 0;
            GstClockTime last = GST_CLOCK_TIME_NONE;
            if (!stream || !gst_rtsp_stream_get_rtpinfo(stream, &rtptime, &seq, &rate, &last) ||
                !GST_CLOCK_TIME_IS_VALID(last))
                continue;
            sent[stream] = last;
            const auto before = kept.lastSent.find(stream);
            if (before == kept.lastSent.end() || before->second != last || hasTcpViewer(stream))
                continue;
            if (GstAppSink* sink = tcpSinkOf(media, stream)) {
                if (GstSample* unsent = gst_app_sink_try_pull_sample(sink, 0))
                    gst_sample_unref(unsent);
                gst_object_unref(sink);
            }
        }
    }
    kept.lastSent.swap(sent);
}

gboolean sweepClients(gpointer data) {
    auto* clients = static_cast<Clients*>(data);
    sweepConnections(*clients);
    releaseFailed(clients->kept);
    takeUnsent(clients->kept);
    return G_SOURCE_CONTINUE;
}

// On the server's loop, as it is told of a peer's client (serve()).
void onClient(GstRTSPServer*, GstRTSPClient* client, gpointer data) {
    auto* clients = static_cast<Clients*>(data);
    if (!clients->arriving)
        return;
    g_signal_connect(client, "describe-request", G_CALLBACK(keepPrepared), &clients->kept);
    g_signal_connect(client, "setup-request", G_CALLBACK(keepPrepared), &clients->kept);
    auto* connection = new Connection(clients->arriving->progress);
    g_object_set_data_full(G_OBJECT(client), "dud-connection", connection,
                           [](gpointer c) { delete static_cast<Connection*>(c); });
    g_signal_connect(client, "pre-describe-request", G_CALLBACK(onStep), connection);
    g_signal_connect(client, "pre-setup-request", G_CALLBACK(onStep), connection);
    g_signal_connect(client, "setup-request", G_CALLBACK(onSetUp), connection);
    g_signal_connect(client, "new-session", G_CALLBACK(onNewSession), connection);
    clients->watched[clients->arriving.get()] =
        Watched {clients->arriving, GST_RTSP_CLIENT(g_object_ref(client)), connection, nullptr};
}

// On the thread that prepares the media, once its session manager has a session per stream.
void setRtcpInterval(GstRTSPMedia* media, gpointer data) {
    const auto* m = static_cast<const Mount*>(data);
    GstElement* manager = sessionManagerOf(media);
    if (!manager)
        return;
    for (guint i = 0; i < gst_rtsp_media_n_streams(media); ++i) {
        GstElement* session = nullptr;
        g_signal_emit_by_name(manager, "get-session", i, &session);
        if (!session)
            continue;
        // A share of the bandwidth as large, so the interval alone bounds them.
        g_object_set(session, "rtcp-min-interval", guint64(m->rtcpIntervalMs) * GST_MSECOND, "rtcp-fraction", 1e9,
                     nullptr);
        gst_object_unref(session);
    }
    gst_object_unref(manager);
}

void onConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
    const auto* m = static_cast<const Mount*>(data);
    if (m->rtcpIntervalMs)
        g_signal_connect(media, "prepared", G_CALLBACK(setRtcpInterval), data);
    GstElement* bin = gst_rtsp_media_get_element(media);
    feedLoop(bin, "video", m->video, 1'000'000 / m->fps, m->context);
    if (m->sound)
        feedLoop(bin, "sound", m->sound, 40'000, m->context);
    gst_object_unref(bin);
}

// Tells the streams of `client` that interleaved data left for its peer (the library's own
// connection would tell them as it wrote it): a stream sends its next packet only then. Once per
// unit, in the order sent, on the server's loop, where the client's streams are looked up.
void tellSent(GstRTSPClient* client, const std::vector<guint8>& channels) {
    for (const guint8 channel : channels)
        if (GstRTSPStreamTransport* transport = gst_rtsp_client_get_stream_transport(client, channel))
            gst_rtsp_stream_transport_message_sent(transport);
}

// Where a client's send function sends. Made and let go on the loop and read on the streams'
// threads, handed between them under the library's own lock, which the race detector does not
// see: each side marks the hand-over for it.
struct SendTarget {
    SendTarget(std::shared_ptr<PeerLink> l, std::shared_ptr<SentNotices::Peer> s) : link(std::move(l)), sent(std::move(s)) {
        platform::handOver(this);
    }
    ~SendTarget() { platform::takeOver(this); }
    SendTarget(const SendTarget&) = delete;
    SendTarget& operator=(const SendTarget&) = delete;
    const std::shared_ptr<PeerLink> link;
    const std::shared_ptr<SentNotices::Peer> sent;
};

// What the library sends a peer, from the server's loop or a stream's sending thread, goes to the
// relay; never a failure, which would have the library close the client on a context no one runs.
gboolean sendToPeer(GstRTSPClient*, GstRTSPMessage* message, gboolean close, gpointer data) {
    std::shared_ptr<PeerLink> link;
    SentNotices::Peer* sent = nullptr;   // the target's, which outlives this call
    {
        const platform::HandOverTurn turn(data);
        link = static_cast<SendTarget*>(data)->link;
        sent = static_cast<SendTarget*>(data)->sent.get();
    }
    const bool interleaved = gst_rtsp_message_get_type(message) == GST_RTSP_MESSAGE_DATA;
    link->send(peerBytes(message), interleaved, close);
    guint8 channel = 0;
    if (interleaved && gst_rtsp_message_parse_data(message, &channel) == GST_RTSP_OK)
        sent->note(channel);
    return TRUE;
}

// A connection for the library's client of a peer, carrying the peer's address (a UDP viewer's
// destination) and no descriptor: the library reads and writes nothing through it. Made from a
// loopback socket closed at once; null when none could be made.
GstRTSPConnection* connectionFor(const PeerLink& link, GSocket*& socket) {
    socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, nullptr);
    if (!socket)
        return nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GstRTSPConnection* connection = nullptr;
    if (!g_socket_bind(socket, address, FALSE, nullptr) ||
        gst_rtsp_connection_create_from_socket(socket, link.ip.c_str(), guint16(link.port), nullptr, &connection) != GST_RTSP_OK)
        connection = nullptr;
    g_object_unref(address);
    g_object_unref(loopback);
    return connection;
}

// The library's client of a peer, set up as the server would set up its own; false when it could
// not be made (the peer then hears 503).
bool serve(Clients& clients, const std::shared_ptr<PeerLink>& link) {
    GSocket* socket = nullptr;
    GstRTSPConnection* connection = connectionFor(*link, socket);
    if (!connection) {
        if (socket)
            g_object_unref(socket);
        link->send(RequestGate::unavailableAnswer(false), false, true);
        return false;
    }
    GstRTSPClient* client = gst_rtsp_client_new();
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(clients.server);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(clients.server);
    GstRTSPAuth* auth = gst_rtsp_server_get_auth(clients.server);
    GstRTSPThreadPool* threads = gst_rtsp_server_get_thread_pool(clients.server);
    gst_rtsp_client_set_session_pool(client, pool);
    gst_rtsp_client_set_mount_points(client, mounts);
    gst_rtsp_client_set_auth(client, auth);
    gst_rtsp_client_set_thread_pool(client, threads);
    for (gpointer object : {gpointer(pool), gpointer(mounts), gpointer(auth), gpointer(threads)})
        if (object)
            g_object_unref(object);
    gst_rtsp_client_set_connection(client, connection);   // reads the socket's own address
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    // The client outlives the notices: endClient stops them before it lets the client go.
    auto sent = clients.sent->peer([client](const std::vector<guint8>& channels) { tellSent(client, channels); });
    gst_rtsp_client_set_send_func(client, sendToPeer, new SendTarget {link, sent},
                                  [](gpointer target) { delete static_cast<SendTarget*>(target); });
    clients.arriving = link;
    g_signal_emit_by_name(clients.server, "client-connected", client);
    clients.arriving.reset();
    if (const auto found = clients.watched.find(link.get()); found != clients.watched.end())
        found->second.sent = std::move(sent);
    g_object_unref(client);   // watched holds it
    return true;
}

// Hands the library what was framed of one peer a turn, in turn with everything else the loop
// serves, and lets go of the clients of peers that are gone.
void takeOne(Clients* clients) {
    const std::vector<std::shared_ptr<PeerLink>> taken = clients->delivered.take(1);
    if (taken.empty())
        return;
    const std::shared_ptr<PeerLink>& link = taken.front();
    bool gone = false;
    const std::vector<Framed> units = link->take(gone);
    auto found = clients->watched.find(link.get());
    if (found == clients->watched.end() && !units.empty() && !gone && serve(*clients, link))
        found = clients->watched.find(link.get());
    if (found != clients->watched.end()) {
        GstRTSPClient* client = found->second.client;
        Connection& connection = *found->second.connection;
        GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(clients->server);
        // In order: what the relay answered here goes in its turn among the library's answers.
        for (const Framed& unit : units) {
            if (unit.answeredHere()) {
                link->send(unit.answer, false, unit.close);
                continue;
            }
            if (unit.channel < 0) {
                if (const std::string refusal = sessionRefusal(connection, pool, unit); !refusal.empty()) {
                    link->send(refusal, false, false);
                    continue;
                }
                connection.asking = unit.header("Authorization");
            }
            GstRTSPMessage* message = libraryMessage(unit);
            gst_rtsp_client_handle_message(client, message);
            gst_rtsp_message_free(message);
        }
        g_object_unref(pool);
        tellSession(found->second);
        if (gone) {
            endClient(found->second);
            clients->watched.erase(found);
        }
    }
}

} // namespace

struct LiveSide::Impl {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GstRTSPServer* server = nullptr;
    std::vector<std::unique_ptr<Mount>> mounts;
    Clients clients;
    // Its own reserve is the least: a newcomer it takes that would leave less than the process's
    // reserve free (`room`) is told so (503) rather than closed unanswered.
    platform::TcpListener listener;
    DescriptorRoom* room = nullptr;
    void take(int fd, std::optional<HeadLines> head = {});
    // Every peer is read through it before the server sees its bytes.
    std::unique_ptr<PeerRelay> relay;
    platform::CancelToken stop;
    std::thread thread;        // GStreamer's loop
    std::thread acceptThread;  // the port's accepting
};

LiveSide::LiveSide(const std::vector<CameraLoops>& cameras, int port, const std::string& user,
                   const std::string& password, unsigned sessionTimeoutS, unsigned rtcpIntervalMs,
                   PeerRelay::Bounds relayBounds, DescriptorRoom& room)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->room = &room;
    m_impl->clients.kept.room = &room;
    gst_init(nullptr, nullptr);
    m_impl->server = dud_rtsp_server_new(port, user.c_str(), password.c_str());
    m_impl->clients.server = m_impl->server;
    m_impl->clients.context = m_impl->context;
    m_impl->clients.sent = std::make_unique<SentNotices>(m_impl->context);
    m_impl->clients.taking = std::make_unique<LoopWake>(m_impl->context, [clients = &m_impl->clients] { takeOne(clients); });
    gchar* basic = gst_rtsp_auth_make_basic(user.c_str(), password.c_str());
    m_impl->relay = std::make_unique<PeerRelay>(
        std::string("Basic ") + basic,
        [&clients = m_impl->clients](const std::shared_ptr<PeerLink>& link) { clients.delivered.push(link); }, relayBounds);
    g_free(basic);
    // The media are prepared on the loop too, none on a thread of the server's own.
    GstRTSPThreadPool* threads = gst_rtsp_server_get_thread_pool(m_impl->server);
    gst_rtsp_thread_pool_set_max_threads(threads, 0);
    g_object_unref(threads);
    // Silent peers would otherwise hold their sessions, and connections, for good.
    dud_rtsp_server_end_sessions(m_impl->server, m_impl->context, sessionTimeoutS, kMaxSessions);
    g_signal_connect(m_impl->server, "client-connected", G_CALLBACK(onClient), &m_impl->clients);
    GSource* sweep = g_timeout_source_new(kLiveSweepMs);
    g_source_set_callback(sweep, sweepClients, &m_impl->clients, nullptr);
    g_source_attach(sweep, m_impl->context);
    g_source_unref(sweep);
    const char* video = "appsrc name=video is-live=true format=time do-timestamp=true "
                        "caps=video/x-h264,stream-format=byte-stream,alignment=au ! h264parse ! "
                        "rtph264pay name=pay0 pt=96 config-interval=-1";
    // A viewer may set up the video alone: the sound's payloader then has nowhere to go, which
    // the tee takes in its stride instead of failing the shared pipeline for every later viewer.
    const char* sound = "appsrc name=sound is-live=true format=time do-timestamp=true "
                        "caps=audio/x-mulaw,rate=8000,channels=1 ! tee allow-not-linked=true ! "
                        "rtppcmupay name=pay1 pt=0";
    for (size_t c = 0; c < cameras.size(); ++c) {
        for (int sub = 0; sub < 2; ++sub) {
            auto mount = std::make_unique<Mount>(
                Mount {sub ? &cameras[c].sub : &cameras[c].main, sub ? kSubQuality.fps : kMainQuality.fps, cameras[c].sound,
                      m_impl->context, rtcpIntervalMs});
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
    // The port is ours, not the server's: its accepting keeps the descriptor reserve (Impl::take).
    if (!m_impl->relay->isValid() || !m_impl->listener.listen(INADDR_LOOPBACK, uint16_t(port)))
        return;
    m_impl->thread = std::thread([loop = m_impl->loop] {
        platform::setThreadName("DemoRtspLoop");
        g_main_loop_run(loop);
    });
    m_impl->acceptThread = std::thread([this] {
        platform::setThreadName("DemoRtspAccept");
        Impl& impl = *m_impl;
        while (!impl.stop.isCancelled()) {
            const int fd = impl.listener.accept(impl.stop.fd());
            if (fd >= 0)
                impl.take(fd);
            else if (!impl.stop.isCancelled())
                impl.stop.waitFor(100);   // not a shortage of descriptors (the listener waits those out)
        }
    });
}

LiveSide::~LiveSide() {
    if (m_impl->acceptThread.joinable()) {
        m_impl->stop.cancel();
        m_impl->acceptThread.join();
    }
    m_impl->relay.reset();
    if (m_impl->thread.joinable()) {
        g_main_loop_quit(m_impl->loop);
        m_impl->thread.join();
    }
    for (auto& [key, w] : m_impl->clients.watched)
        endClient(w);
    m_impl->clients.watched.clear();
    for (GstRTSPMedia* media : m_impl->clients.kept.medias) {
        gst_rtsp_media_unprepare(media);
        g_object_unref(media);
    }
    g_object_unref(m_impl->server);
    g_main_loop_unref(m_impl->loop);
    g_main_context_unref(m_impl->context);
}

int LiveSide::port() const {
    return m_impl->listener.port();
}

void LiveSide::adopt(int fd, HeadLines head) {
    m_impl->take(fd, std::move(head));
}

void LiveSide::Impl::take(int fd, std::optional<HeadLines> head) {
    // Every peer leaves the reserve free, or hears 503.
    relay->add(fd, !room->leavesReserve(), std::move(head));
}

} // namespace dud::demorecorder
