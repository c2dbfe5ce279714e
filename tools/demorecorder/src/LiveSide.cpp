#include "LiveSide.h"

#include "LoopFeeder.h"
#include "PeerRelay.h"
#include "Pictures.h"

#include <platform/CancelToken.h>
#include <platform/TcpListener.h>
#include <rtspkit/RtspKit.h>

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace dud::demorecorder {

namespace {

constexpr guint kSweepMs = 250;
constexpr guint kKeepClosedMs = 1000;   // a closed client kept for the library's own close of it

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
    std::mutex lock;   // guards the two below
    std::set<GstRTSPMedia*> medias;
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
        gst_rtsp_media_prepare(media, nullptr))
        kept->medias.insert(GST_RTSP_MEDIA(g_object_ref(media)));
}

// What the server's loop learns of a connection from its client's signals: its way toward a
// session (told to the relay, which bounds the peers without one), whether it has gone, and the
// sessions it set up over itself (interleaved), which can send nowhere once it is gone and so end
// with it rather than at their time-out. Kept with the client, whose last reference may be a
// media's, let go on that media's thread: every touch takes the lock.
struct Connection {
    GMainContext* const context;   // the server's
    const std::shared_ptr<PeerProgress> progress;
    Connection(GMainContext* c, std::shared_ptr<PeerProgress> p) : context(c), progress(std::move(p)) {}
    std::mutex lock;   // guards the two below
    bool gone = false;
    std::vector<GstRTSPSession*> interleaved;   // references
    ~Connection() {
        std::lock_guard hold(lock);
        for (GstRTSPSession* session : interleaved)
            g_object_unref(session);
    }
    bool isGone() {
        std::lock_guard hold(lock);
        return gone;
    }
};

// A DESCRIBE answered: a step toward a session.
void onDescribed(GstRTSPClient*, GstRTSPContext*, gpointer connection) {
    ++static_cast<Connection*>(connection)->progress->answered;
}

void onSetUp(GstRTSPClient*, GstRTSPContext* context, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    ++connection->progress->answered;
    if (context->session)
        connection->progress->session = true;
    if (!context->session || !context->trans ||
        gst_rtsp_stream_transport_get_transport(context->trans)->lower_transport != GST_RTSP_LOWER_TRANS_TCP)
        return;
    std::lock_guard hold(connection->lock);
    std::vector<GstRTSPSession*>& sessions = connection->interleaved;
    if (std::find(sessions.begin(), sessions.end(), context->session) == sessions.end())
        sessions.push_back(GST_RTSP_SESSION(g_object_ref(context->session)));
}

void onClosed(GstRTSPClient* client, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    std::vector<GstRTSPSession*> sessions;
    {
        std::lock_guard hold(connection->lock);
        connection->gone = true;
        sessions.swap(connection->interleaved);
    }
    // Unlocked: removing a session may call back into this connection's handlers.
    GstRTSPSessionPool* pool = gst_rtsp_client_get_session_pool(client);
    for (GstRTSPSession* session : sessions) {
        if (pool)
            gst_rtsp_session_pool_remove(pool, session);
        g_object_unref(session);
    }
    if (pool)
        g_object_unref(pool);
    // A client whose sending failed is closed by an idle source of the library's on the server's
    // loop that holds no reference to it, queued by the sending thread just after its send
    // returned, which may be after this: the client is kept on that loop for a while, behind
    // every idle source, so it is not freed under that close. Let go as the source goes, run or
    // not (the loop ending first).
    GSource* later = g_timeout_source_new(kKeepClosedMs);
    g_source_set_priority(later, G_PRIORITY_LOW);
    g_source_set_callback(later, [](gpointer) { return G_SOURCE_REMOVE; }, g_object_ref(client), g_object_unref);
    g_source_attach(later, connection->context);
    g_source_unref(later);
    // Its descriptor is let go at once all the same: the library closes the connection only with
    // the client, and here (its close under way) it cannot be closed.
    GSource* now = g_idle_source_new();
    g_source_set_priority(now, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        now,
        [](gpointer c) {
            gst_rtsp_client_close(GST_RTSP_CLIENT(c));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(client), g_object_unref);
    g_source_attach(now, connection->context);
    g_source_unref(now);
}

struct Watched {
    GstRTSPClient* client;     // a reference
    Connection* connection;    // the client's
};

struct Clients {
    GMainContext* context = nullptr;   // the server's
    std::shared_ptr<PeerProgress> arriving;   // the progress of the peer being taken over
    Kept kept;
    std::vector<Watched> watched;   // every client not yet gone, oldest first; on the server's loop only
};

bool holdsSession(GstRTSPClient* client) {
    GList* sessions = gst_rtsp_client_session_filter(client, nullptr, nullptr);
    const bool any = sessions != nullptr;
    g_list_free_full(sessions, g_object_unref);
    return any;
}

// Lets go of the clients that are gone and tells the relay which of the others hold a session.
// On the server's loop, which serves every client.
void sweepConnections(Clients& clients) {
    std::vector<Watched>& watched = clients.watched;
    // Its client (which keeps `connection`) is let go only once it is out of the list.
    const auto gone = std::stable_partition(watched.begin(), watched.end(),
                                            [](const Watched& w) { return !w.connection->isGone(); });
    std::vector<GstRTSPClient*> letGo;
    for (auto it = gone; it != watched.end(); ++it)
        letGo.push_back(it->client);
    watched.erase(gone, watched.end());
    for (GstRTSPClient* client : letGo)
        g_object_unref(client);
    for (const Watched& w : watched)
        w.connection->progress->session = holdsSession(w.client);
}

// A kept pipeline that failed is let go, so the next viewer gets a new one rather than its error.
void releaseFailed(Kept& kept) {
    std::lock_guard lock(kept.lock);
    for (auto it = kept.medias.begin(); it != kept.medias.end();) {
        if (gst_rtsp_media_get_status(*it) != GST_RTSP_MEDIA_STATUS_ERROR) {
            ++it;
            continue;
        }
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

// On the server's loop, as the server takes a connection.
void onClient(GstRTSPServer*, GstRTSPClient* client, gpointer data) {
    auto* clients = static_cast<Clients*>(data);
    g_signal_connect(client, "describe-request", G_CALLBACK(keepPrepared), &clients->kept);
    g_signal_connect(client, "setup-request", G_CALLBACK(keepPrepared), &clients->kept);

    // The peer being taken over (takeOne); none for a client the server made some other way.
    std::shared_ptr<PeerProgress> progress = clients->arriving ? clients->arriving : std::make_shared<PeerProgress>();
    auto* connection = new Connection(clients->context, std::move(progress));
    g_object_set_data_full(G_OBJECT(client), "dud-connection", connection,
                           [](gpointer c) { delete static_cast<Connection*>(c); });
    g_signal_connect(client, "describe-request", G_CALLBACK(onDescribed), connection);
    g_signal_connect(client, "setup-request", G_CALLBACK(onSetUp), connection);
    g_signal_connect(client, "closed", G_CALLBACK(onClosed), connection);
    clients->watched.push_back({GST_RTSP_CLIENT(g_object_ref(client)), connection});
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

// The library's ends of the peers' connections (PeerRelay), oldest first, until the server's loop
// takes them over.
struct Arrival {
    int fd;
    std::string ip;
    int port;
    std::shared_ptr<PeerProgress> progress;
};

struct Arrivals {
    GstRTSPServer* server = nullptr;
    Clients* clients = nullptr;
    GMainContext* context = nullptr;
    std::mutex lock;        // guards the two below: the relay adds, the loop takes
    std::deque<Arrival> waiting;
    bool taking = false;    // a source of the loop is set to take them
};

// The server takes the socket, whether it can serve it or not. The server, having no client
// threads, attaches the client to the context of the source this runs in: the client is read,
// answered and closed on the server's loop alone.
void transfer(GstRTSPServer* server, Clients& clients, const Arrival& arrival) {
    // Closed by the relay meanwhile (idle): the library need not hear of it.
    if (arrival.progress->gone) {
        ::close(arrival.fd);
        return;
    }
    GError* error = nullptr;
    GSocket* socket = g_socket_new_from_fd(arrival.fd, &error);
    if (!socket) {
        g_error_free(error);
        ::close(arrival.fd);
        return;
    }
    clients.arriving = arrival.progress;
    gst_rtsp_server_transfer_connection(server, socket, arrival.ip.c_str(), arrival.port, nullptr);
    clients.arriving.reset();
}

// Takes one arrival over per turn of the loop, in turn with the clients it serves: a newcomer's
// request is read a turn after it came, not after every connection waiting behind it.
gboolean takeOne(gpointer data) {
    auto* arrivals = static_cast<Arrivals*>(data);
    Arrival arrival {-1, {}, 0, nullptr};
    bool more = false;
    {
        std::lock_guard hold(arrivals->lock);
        if (!arrivals->waiting.empty()) {
            arrival = std::move(arrivals->waiting.front());
            arrivals->waiting.pop_front();
        }
        more = !arrivals->waiting.empty();
        arrivals->taking = more;
    }
    if (arrival.fd >= 0)
        transfer(arrivals->server, *arrivals->clients, arrival);
    return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// On the relay's thread.
void arrive(Arrivals& arrivals, Arrival arrival) {
    std::lock_guard hold(arrivals.lock);
    // The loop may fall behind the relay: those the relay closed meanwhile hold no descriptor here.
    std::erase_if(arrivals.waiting, [](const Arrival& a) {
        if (a.progress->gone)
            ::close(a.fd);
        return a.progress->gone.load();
    });
    arrivals.waiting.push_back(std::move(arrival));
    if (arrivals.taking)
        return;
    arrivals.taking = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, takeOne, &arrivals, nullptr);
    g_source_attach(source, arrivals.context);
    g_source_unref(source);
}

} // namespace

struct LiveSide::Impl {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GstRTSPServer* server = nullptr;
    std::vector<std::unique_ptr<Mount>> mounts;
    Clients clients;
    Arrivals arrivals;
    // Its own reserve is the least: a newcomer it takes that would leave less than this side's
    // reserve free (`room`) is told so (503) rather than closed unanswered.
    platform::TcpListener listener;
    // Only asked whether a newcomer leaves this side's reserve free beside the two descriptors of
    // its connection to the library (PeerRelay).
    const platform::TcpListener room {LiveSide::kReserveDescriptors + 2};
    void take(int fd, bool http);
    // Every peer is read through it before the server sees its bytes.
    std::unique_ptr<PeerRelay> relay;
    platform::CancelToken stop;
    std::thread thread;        // GStreamer's loop
    std::thread acceptThread;  // the port's accepting
};

LiveSide::LiveSide(const std::vector<CameraLoops>& cameras, int port, const std::string& user,
                   const std::string& password, unsigned sessionTimeoutS, unsigned rtcpIntervalMs)
    : m_impl(std::make_unique<Impl>()) {
    gst_init(nullptr, nullptr);
    m_impl->server = dud_rtsp_server_new(port, user.c_str(), password.c_str());
    m_impl->arrivals.server = m_impl->server;
    m_impl->arrivals.context = m_impl->context;
    m_impl->clients.context = m_impl->context;
    m_impl->arrivals.clients = &m_impl->clients;
    gchar* basic = gst_rtsp_auth_make_basic(user.c_str(), password.c_str());
    m_impl->relay = std::make_unique<PeerRelay>(std::string("Basic ") + basic,
                                                [&arrivals = m_impl->arrivals](int fd, const std::string& ip, int peerPort,
                                                                                std::shared_ptr<PeerProgress> progress) {
                                                    arrive(arrivals, {fd, ip, peerPort, std::move(progress)});
                                                });
    g_free(basic);
    // Every client on the loop that closes it, none on a thread of the server's
    // own: a client closed from another thread than the one reading it has its streams pulled
    // from under that read, which then spins for good on a stream that is gone, and every other
    // client on that thread goes unanswered.
    GstRTSPThreadPool* threads = gst_rtsp_server_get_thread_pool(m_impl->server);
    gst_rtsp_thread_pool_set_max_threads(threads, 0);
    g_object_unref(threads);
    // Silent peers would otherwise hold their sessions, and connections, for good.
    dud_rtsp_server_end_sessions(m_impl->server, m_impl->context, sessionTimeoutS, kMaxSessions);
    g_signal_connect(m_impl->server, "client-connected", G_CALLBACK(onClient), &m_impl->clients);
    GSource* sweep = g_timeout_source_new(kSweepMs);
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
                impl.take(fd, false);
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
    for (const Arrival& arrival : m_impl->arrivals.waiting)
        ::close(arrival.fd);
    for (const Watched& w : m_impl->clients.watched)
        g_object_unref(w.client);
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

void LiveSide::adopt(int fd) {
    m_impl->take(fd, true);
}

void LiveSide::Impl::take(int fd, bool http) {
    // Every peer leaves the reserve free, with what it costs beside its own descriptor, or hears 503.
    if (!room.leavesReserve(fd)) {
        relay->add(fd, true, http);
        return;
    }
    // A peer that takes nothing of what is sent (its window shut) is dropped, with its sessions.
    const unsigned stalledMs = kStalledPeerMs;
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &stalledMs, sizeof stalledMs);
    relay->add(fd);
}

} // namespace dud::demorecorder
