// The demo recorder's RTSP sessions under peers that set one up and fall silent: a session not
// kept alive within the time-out it announces ends, with its connection, whether the peer stayed
// or left; the sessions live at once are bounded; and the product's own RTSP client, which keeps
// its session alive, goes on receiving over TCP, UDP and the HTTP tunnel. Every mix of viewers of
// the video alone and of video and sound is served, a viewer coming back at once after the last
// one left is answered, one coming back to a stream that sat idle gets its pictures and sound at
// once and stamped together, a viewer of the sound alone over UDP hears on beside them, and peers
// that read nothing of what they play are dropped with their sessions.
#include <demorecorder/DemoRecorder.h>
#include <platform/Tick.h>
#include <skelldar/CRtspClient.h>
#include <skelldar/CRtspInfo.h>
#include <testsupport/LoopbackListener.h>
#include <testsupport/WaitFor.h>

#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using dud::platform::monotonicMs;
using dud::test::waitFor;

constexpr int kTimeoutS = 2;          // --rtsp-session-timeout of the recorder whose sessions end
constexpr int kMaxSessions = 128;     // LiveSide::kMaxSessions
using dud::test::kHangMs;
const char* const kAccount = "Authorization: Basic YWRtaW46YWRtaW4=\r\n";   // admin:admin

struct Reply {
    int status = 0;           // 0: no whole reply before the connection closed or the hang bound
    std::string instead;      // then which: "(closed)" by the recorder, or "(timed out)"
    std::string session;      // the Session header's id
    std::string timeout;      // and its time-out, as announced
    std::string rtpInfo;      // the RTP-Info header of a PLAY's answer
};

// One raw RTSP connection to a port, as a peer that speaks only when it chooses.
class Peer {
public:
    // `receiveBuffer` (bytes, 0 for the usual) bounds what the peer's side takes unread.
    explicit Peer(int port, int receiveBuffer = 0) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_port(port) {
        if (m_fd >= 0 && receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            close();
    }
    ~Peer() { close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return m_fd >= 0; }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    std::string url(const std::string& path) const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + path; }
    // Takes all that waits, without waiting: false once the recorder closed the connection.
    bool drain() {
        char chunk[4096];
        ssize_t got = 0;
        while (m_fd >= 0 && (got = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
        }
        return m_fd >= 0 && got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    // Takes at most `bytes` of what waits, without waiting.
    void sip(size_t bytes) {
        std::string taken(bytes, '\0');
        if (m_fd >= 0 && bytes > 0)
            (void)::recv(m_fd, taken.data(), bytes, MSG_DONTWAIT);
    }

    // `account`: the request carries the account's credentials.
    Reply ask(const std::string& method, const std::string& path, const std::string& headers = {}, bool account = true) {
        const std::string request = method + " " + url(path) + " RTSP/1.0\r\nCSeq: " + std::to_string(++m_cseq) +
                                    "\r\n" + (account ? kAccount : "") + headers + "\r\n";
        Reply r;
        r.instead = "(closed)";
        if (m_fd < 0 || ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return r;
        const std::string head = readHead();
        r.instead = m_closed ? "(closed)" : "(timed out)";
        if (head.rfind("RTSP/1.0 ", 0) != 0)
            return r;
        r.status = std::atoi(head.c_str() + 9);
        const std::string body = header(head, "Content-Length");
        std::string ignored;
        if (!body.empty() && !readBytes(size_t(std::atoi(body.c_str())), ignored))
            r.status = 0;
        r.instead = r.status != 0 ? "" : m_closed ? "(closed)" : "(timed out)";
        const std::string session = header(head, "Session");
        r.session = session.substr(0, session.find(';'));
        const size_t timeout = session.find(";timeout=");
        if (timeout != std::string::npos)
            r.timeout = session.substr(timeout + 9);
        r.rtpInfo = header(head, "RTP-Info");
        return r;
    }

    // Whether the recorder closes the connection before `hangMs` passes; what it sent meanwhile is
    // dropped (it has nothing to send a silent peer).
    bool closedByRecorder(int hangMs) {
        const int64_t end = monotonicMs() + hangMs;
        std::string ignored;
        while (!m_closed && monotonicMs() < end)
            readBytes(1, ignored, int(end - monotonicMs()));
        return m_closed;
    }

    // The RTP timestamp of the first packet on each of `channels`, read until each has come or the
    // hang bound passes.
    std::map<int, uint32_t> firstTimestamps(const std::set<int>& channels) {
        std::map<int, uint32_t> first;
        const int64_t end = monotonicMs() + kHangMs;
        while (first.size() < channels.size() && monotonicMs() < end) {
            std::string packet;
            const int channel = skipFrame(int(end - monotonicMs()), &packet);
            if (channel < 0)
                break;
            if (channels.count(channel) && !first.count(channel) && packet.size() >= 8)
                first[channel] = uint32_t(uint8_t(packet[4])) << 24 | uint32_t(uint8_t(packet[5])) << 16 |
                                 uint32_t(uint8_t(packet[6])) << 8 | uint8_t(packet[7]);
        }
        return first;
    }

    // The interleaved channels on which RTP came, read until each of `wanted` has or the hang bound.
    std::set<int> channelsHeard(const std::set<int>& wanted) {
        std::set<int> heard;
        const int64_t end = monotonicMs() + kHangMs;
        while (!std::includes(heard.begin(), heard.end(), wanted.begin(), wanted.end()) && monotonicMs() < end) {
            const int channel = skipFrame(int(end - monotonicMs()));
            if (channel < 0)
                break;
            heard.insert(channel);
        }
        return heard;
    }

private:
    // Reads one interleaved frame ("$", channel, 16-bit length, payload, kept in `payload` when
    // given): its channel, -1 when none came.
    int skipFrame(int hangMs, std::string* payload = nullptr) {
        std::string prefix;
        if (!readBytes(4, prefix, hangMs) || prefix[0] != '$')
            return -1;
        std::string ignored;
        const size_t length = size_t(uint8_t(prefix[2])) << 8 | uint8_t(prefix[3]);
        return readBytes(length, payload ? *payload : ignored, hangMs) ? uint8_t(prefix[1]) : -1;
    }

    std::string readHead() {
        std::string head;
        // Media already playing on this connection may come before the answer.
        for (std::string first; head.empty();) {
            if (!readBytes(1, first))
                return {};
            if (first == "$") {
                std::string rest;
                if (!readBytes(3, rest) || !readBytes(size_t(uint8_t(rest[1])) << 8 | uint8_t(rest[2]), rest))
                    return {};
                first.clear();
                continue;
            }
            head = first;
        }
        while (head.size() < 8192 && (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0))
            if (!readBytes(1, head))
                return {};
        return head;
    }
    bool readBytes(size_t n, std::string& into, int hangMs = kHangMs) {
        const int64_t end = monotonicMs() + hangMs;
        while (m_unread.size() < n) {
            pollfd p {m_fd, POLLIN, 0};
            if (monotonicMs() >= end || ::poll(&p, 1, 100) < 0)
                return false;
            if (p.revents == 0)
                continue;
            char chunk[4096];
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                m_closed = true;
                return false;
            }
            m_unread.append(chunk, size_t(got));
        }
        into.append(m_unread, 0, n);
        m_unread.erase(0, n);
        return true;
    }
    static std::string header(const std::string& head, const std::string& name) {
        const size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos)
            return {};
        const size_t from = at + name.size() + 4;
        return head.substr(from, head.find("\r\n", from) - from);
    }

    int m_fd;
    int m_port;
    int m_cseq = 0;
    bool m_closed = false;
    std::string m_unread;   // received, not yet taken
};

// A silent peer's session: DESCRIBE and SETUP of the first track of `path`, then nothing.
struct Silent {
    std::unique_ptr<Peer> peer;
    Reply setup;
    int64_t setUpAt = 0;
    bool leaves = false;   // the peer closes its connection right away
};

Silent setUpSilently(int port, const std::string& path, bool udp, int index) {
    Silent s;
    s.peer = std::make_unique<Peer>(port);
    if (!s.peer->connected() || s.peer->ask("DESCRIBE", path, "Accept: application/sdp\r\n").status != 200)
        return s;
    const int rtp = 30000 + 2 * index;   // never played, so nothing is ever sent there
    const std::string transport = udp ? "Transport: RTP/AVP;unicast;client_port=" + std::to_string(rtp) + "-" +
                                            std::to_string(rtp + 1) + "\r\n"
                                      : "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
    s.setup = s.peer->ask("SETUP", path + "/stream=0", transport);
    s.setUpAt = monotonicMs();
    return s;
}

// The writer side of one channel as a recorder object binds it, on the sub stream's smaller ring.
struct Watcher {
    CShmEncVideo_DUD video;
    CShmEncAudio_DUD audio;
    CRtspInfo info;
    CRtspClient client;
    Watcher(int camera, const std::string& url, int transport, int tunnelPort)
        : video(0, camera, 1, true), audio(0, camera, 1, true) {
        info.m_pVideoRing = &video;
        info.m_pVideoHeader = video.m_F_p_GetData();
        info.m_pAudioRing = &audio;
        info.m_pAudioHeader = audio.m_F_p_GetData();
        info.m_sUrl = url;
        info.m_nTransport = transport;
        info.m_nTunnelPort = tunnelPort;
    }
    bool streaming() const { return info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }
    // The client's thread stores it as it writes a frame: read with the ring's own atomic load.
    uint64_t lastFrame() const { return video.m_F_n_GetLastFrameTime(); }
};

TEST(DemoRecorderRtsp, EndsSessionsNotKeptAliveWithTheirConnectionsWhileItsOwnClientKeepsReceiving) {
    dud::test::DemoRecorder recorder;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1", "--rtsp-session-timeout",
                                std::to_string(kTimeoutS)}))
        << recorder.error();
    const int port = recorder.rtspPort();

    // The product's client on each transport, keeping its session alive as it receives.
    const struct {
        const char* name;
        int transport;
    } kinds[] = {{"tcp", CRtspInfo::emTrans_TCP}, {"udp", CRtspInfo::emTrans_UDP}, {"http", CRtspInfo::emTrans_HTTP}};
    std::vector<std::unique_ptr<Watcher>> watchers;
    const int64_t watchedFrom = monotonicMs();
    for (const auto& k : kinds) {
        watchers.push_back(std::make_unique<Watcher>(int(watchers.size()),
                                                     "rtsp://admin:admin@127.0.0.1:" + std::to_string(port) + "/stream/SCH0",
                                                     k.transport, recorder.httpPort()));
        watchers.back()->client.m_S_Connect(&watchers.back()->info);
    }
    for (size_t i = 0; i < watchers.size(); ++i)
        ASSERT_TRUE(waitFor([&] { return watchers[i]->streaming(); }, kHangMs)) << kinds[i].name;

    // As many silent sessions as it takes, over TCP and UDP, each second peer leaving at once.
    std::vector<Silent> silent;
    for (int i = 0; i < kMaxSessions; ++i) {
        silent.push_back(setUpSilently(port, i % 2 ? "/stream/CH0" : "/stream/SCH0", i % 4 >= 2, i));
        if (silent.back().setup.status != 200)
            break;
        ASSERT_EQ(silent.back().setup.timeout, std::to_string(kTimeoutS)) << "session " << i;
        if ((silent.back().leaves = i % 3 == 0))
            silent.back().peer->close();
    }
    EXPECT_GE(silent.size(), 16u);

    // Each that stayed is closed by the recorder, not before its time-out.
    const int64_t closedBy = monotonicMs() + kHangMs;
    for (size_t i = 0; i < silent.size(); ++i) {
        if (silent[i].setup.status != 200 || silent[i].leaves)
            continue;
        EXPECT_TRUE(silent[i].peer->closedByRecorder(int(std::max<int64_t>(closedBy - monotonicMs(), 100))))
            << "session " << i << " still open";
        EXPECT_GE(monotonicMs() - silent[i].setUpAt, kTimeoutS * 1000 - 50) << "session " << i;
    }
    // None of the sessions answers any more, whether its peer stayed or left.
    ASSERT_TRUE(waitFor([&] { return monotonicMs() - silent.back().setUpAt > (kTimeoutS + 2) * 1000; }, kHangMs));
    Peer asker(port);
    int gone = 0;
    for (const Silent& s : silent)
        if (s.setup.status == 200)
            gone += asker.ask("GET_PARAMETER", "/stream/CH0", "Session: " + s.setup.session + "\r\n").status == 454;
    int setUp = 0;
    for (const Silent& s : silent)
        setUp += s.setup.status == 200;
    EXPECT_EQ(gone, setUp);

    // A new client is answered, not held behind the silent ones (the hang bound catches that).
    Peer newcomer(port);
    const int64_t asked = monotonicMs();
    EXPECT_EQ(newcomer.ask("DESCRIBE", "/stream/CH0", "Accept: application/sdp\r\n").status, 200);
    EXPECT_LT(monotonicMs() - asked, kHangMs);

    // Meanwhile, and past twice the time-out, the product's client kept receiving on every transport.
    ASSERT_TRUE(waitFor([&] { return monotonicMs() - watchedFrom > 2 * kTimeoutS * 1000; }, kHangMs));
    for (size_t i = 0; i < watchers.size(); ++i) {
        const uint64_t before = watchers[i]->lastFrame();
        EXPECT_TRUE(waitFor([&] { return watchers[i]->lastFrame() > before; }, dud::test::kHangMs)) << kinds[i].name;
        EXPECT_TRUE(watchers[i]->streaming()) << kinds[i].name;
    }
    for (auto& w : watchers)
        w->client.m_S_Disconnect(false);
}

TEST(DemoRecorderRtsp, RefusesSessionsPastItsBoundUntilOneEnds) {
    dud::test::DemoRecorder recorder;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1"})) << recorder.error();
    const int port = recorder.rtspPort();
    std::vector<Silent> silent;
    for (int i = 0; i < kMaxSessions; ++i) {
        silent.push_back(setUpSilently(port, "/stream/SCH0", false, i));
        ASSERT_EQ(silent.back().setup.status, 200) << "session " << i;
        // The standard time-out is announced too.
        ASSERT_EQ(silent.back().setup.timeout, "60") << "session " << i;
    }
    // One more is refused; asking is still answered.
    EXPECT_EQ(setUpSilently(port, "/stream/CH0", false, kMaxSessions).setup.status, 503);
    // One ends, and its place is taken again.
    Silent& first = silent.front();
    EXPECT_EQ(first.peer->ask("TEARDOWN", "/stream/SCH0", "Session: " + first.setup.session + "\r\n").status, 200);
    EXPECT_EQ(setUpSilently(port, "/stream/CH0", true, kMaxSessions).setup.status, 200);
}

// A viewer over TCP that sets up `tracks` of `path` (0 the video, 1 the sound) and plays: the
// statuses of its requests in order, the last missing when one fails.
struct Viewer {
    std::unique_ptr<Peer> peer;
    std::vector<int> statuses;
    std::set<int> channels;   // where its RTP comes
    std::string rtpInfo;      // as its PLAY was answered
    std::string session;
};

Viewer view(int port, const std::string& path, const std::vector<int>& tracks) {
    Viewer v;
    v.peer = std::make_unique<Peer>(port);
    v.statuses.push_back(v.peer->ask("DESCRIBE", path, "Accept: application/sdp\r\n").status);
    std::string session;
    for (const int track : tracks) {
        if (v.statuses.back() != 200)
            return v;
        const std::string channels = std::to_string(2 * track) + "-" + std::to_string(2 * track + 1);
        const Reply r = v.peer->ask("SETUP", path + "/stream=" + std::to_string(track),
                                    "Transport: RTP/AVP/TCP;unicast;interleaved=" + channels + "\r\n" +
                                        (session.empty() ? "" : "Session: " + session + "\r\n"));
        v.statuses.push_back(r.status);
        session = v.session = r.session;
        v.channels.insert(2 * track);
    }
    if (v.statuses.back() == 200) {
        const Reply play = v.peer->ask("PLAY", path, "Session: " + session + "\r\nRange: npt=0-\r\n");
        v.statuses.push_back(play.status);
        v.rtpInfo = play.rtpInfo;
    }
    return v;
}

// The rtptime RTP-Info gives `track` (its "stream=<track>" entry), nullopt when it names none.
std::optional<uint32_t> rtpTimeOf(const std::string& rtpInfo, int track) {
    const size_t at = rtpInfo.find("stream=" + std::to_string(track) + ";");
    if (at == std::string::npos)
        return std::nullopt;
    const size_t time = rtpInfo.find("rtptime=", at);
    if (time == std::string::npos || time > rtpInfo.find(',', at))
        return std::nullopt;
    return uint32_t(std::strtoul(rtpInfo.c_str() + time + 8, nullptr, 10));
}

TEST(DemoRecorderRtsp, ServesEveryMixOfViewersOfTheVideoAloneAndOfVideoAndSound) {
    dud::test::DemoRecorder recorder;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1"})) << recorder.error();
    const int port = recorder.rtspPort();
    const std::vector<int> video {0}, both {0, 1};
    const struct {
        const char* name;
        const char* path;   // of camera 0, which has sound
        std::vector<std::vector<int>> viewers;
    } mixes[] = {
        {"the video alone first", "/stream/CH0", {video, video, both, video, both}},
        {"video and sound first", "/stream/SCH0", {both, video, video, both}},
    };
    for (const auto& mix : mixes) {
        std::vector<Viewer> viewers;
        for (const std::vector<int>& tracks : mix.viewers) {
            viewers.push_back(view(port, mix.path, tracks));
            const size_t i = viewers.size() - 1;
            EXPECT_EQ(viewers[i].statuses, std::vector<int>(tracks.size() + 2, 200)) << mix.name << ", viewer " << i;
        }
        // Each hears every stream it set up, the first ones still (RTCP may come on the odd
        // channels beside them).
        for (size_t i = 0; i < viewers.size(); ++i) {
            const std::set<int> heard = viewers[i].peer->channelsHeard(viewers[i].channels);
            EXPECT_TRUE(std::includes(heard.begin(), heard.end(), viewers[i].channels.begin(), viewers[i].channels.end()))
                << mix.name << ", viewer " << i << " heard " << ::testing::PrintToString(heard);
        }
    }
}

TEST(DemoRecorderRtsp, AnswersAViewerComingBackAtOnceAfterTheLastOneLeft) {
    dud::test::DemoRecorder recorder;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1"})) << recorder.error();
    const int port = recorder.rtspPort();
    for (const char* path : {"/stream/SCH0", "/stream/CH0"}) {
        std::vector<int> statuses;
        for (int i = 0; i < 20; ++i) {
            Viewer only = view(port, path, {0});
            ASSERT_EQ(only.statuses, std::vector<int>(3, 200)) << path << ", try " << i;
            only.peer->close();
            Peer next(port);
            statuses.push_back(next.ask("DESCRIBE", path, "Accept: application/sdp\r\n").status);
        }
        EXPECT_EQ(statuses, std::vector<int>(20, 200)) << path;
    }
}

TEST(DemoRecorderRtsp, AViewerComingBackToAStreamThatSatIdleGetsItsPicturesAndSoundAtOnceAndTogether) {
    dud::test::DemoRecorder recorder;
    // Its streams' RTCP reports come often: seconds idle meet as many as minutes of the usual ones.
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1", "--rtcp-interval-ms", "200"}))
        << recorder.error();
    const int port = recorder.rtspPort();
    const std::vector<int> both {0, 1};
    for (const char* path : {"/stream/CH0", "/stream/SCH0"}) {
        const Viewer first = view(port, path, both);
        ASSERT_EQ(first.statuses, std::vector<int>(4, 200)) << path;
    }
    constexpr int kIdleMs = 4000;
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));

    for (const char* path : {"/stream/CH0", "/stream/SCH0"}) {
        Viewer back = view(port, path, both);
        ASSERT_EQ(back.statuses, std::vector<int>(4, 200)) << path;
        const std::map<int, uint32_t> first = back.peer->firstTimestamps(back.channels);
        // Where in the stream each track's first packet is, by the rtptime RTP-Info gave it.
        std::map<int, double> at;
        for (const int track : both) {
            const std::optional<uint32_t> start = rtpTimeOf(back.rtpInfo, track);
            ASSERT_TRUE(start) << path << " track " << track << ": " << back.rtpInfo;
            const auto packet = first.find(2 * track);
            ASSERT_NE(packet, first.end()) << path << ": nothing of track " << track;
            at[track] = double(int32_t(packet->second - *start)) / (track == 0 ? 90000 : 8000);
        }
        EXPECT_LT(at[0], 2.0) << path << ": first pictures " << at[0] << " s into the stream";
        EXPECT_LT(std::abs(at[0] - at[1]), 1.0) << path << ": pictures at " << at[0] << " s, sound at " << at[1] << " s";
    }
}

TEST(DemoRecorderRtsp, ASoundOnlyUdpViewerHearsOnAndLeavesThePicturesToOthers) {
    dud::test::DemoRecorder recorder;
    // RTCP reports often, as in AViewerComingBackToAStreamThatSatIdle...
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1", "--rtcp-interval-ms", "100"}))
        << recorder.error();
    const int port = recorder.rtspPort();
    ASSERT_EQ(view(port, "/stream/CH0", {0, 1}).statuses, std::vector<int>(4, 200));
    std::this_thread::sleep_for(std::chrono::seconds(2));   // the stream idle a while

    // The sound alone over UDP, to a socket of ours (its RTCP port is left unbound).
    int rtp = 0;
    const int udp = dud::test::boundLoopback(SOCK_DGRAM, rtp);
    ASSERT_GE(udp, 0);
    Peer listener(port);
    ASSERT_EQ(listener.ask("DESCRIBE", "/stream/CH0", "Accept: application/sdp\r\n").status, 200);
    const Reply setup = listener.ask("SETUP", "/stream/CH0/stream=1",
                                     "Transport: RTP/AVP;unicast;client_port=" + std::to_string(rtp) + "-" +
                                         std::to_string(rtp + 1) + "\r\n");
    ASSERT_EQ(setup.status, 200);
    ASSERT_EQ(listener.ask("PLAY", "/stream/CH0", "Session: " + setup.session + "\r\n").status, 200);

    // Its sound goes on: no silence of seconds while it listens.
    constexpr int kListenMs = 5000;
    const int64_t from = monotonicMs();
    int64_t lastHeard = from, longestSilence = 0;
    int heard = 0;
    while (monotonicMs() - from < kListenMs) {
        pollfd p {udp, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char packet[2048];
            if (::recv(udp, packet, sizeof packet, 0) > 0)
                ++heard;
            longestSilence = std::max(longestSilence, monotonicMs() - lastHeard);
            lastHeard = monotonicMs();
        }
    }
    longestSilence = std::max(longestSilence, monotonicMs() - lastHeard);
    ::close(udp);
    EXPECT_GT(heard, 0);
    EXPECT_LT(longestSilence, 2000) << heard << " packets";

    // Meanwhile the pictures reach a viewer over TCP, from the stream's start.
    Viewer pictures = view(port, "/stream/CH0", {0});
    ASSERT_EQ(pictures.statuses, std::vector<int>(3, 200));
    const std::map<int, uint32_t> first = pictures.peer->firstTimestamps(pictures.channels);
    const std::optional<uint32_t> start = rtpTimeOf(pictures.rtpInfo, 0);
    ASSERT_TRUE(start) << pictures.rtpInfo;
    ASSERT_TRUE(first.count(0)) << "no pictures";
    EXPECT_LT(double(int32_t(first.at(0) - *start)) / 90000, 2.0);
}

// One rule for a peer that takes too little, whether it takes nothing or a little now and then: the
// greedy peers take all they are sent while they set up every session there is and until the next
// SETUP is refused, held all that time; then they take too little, and are let go with their sessions.
TEST(DemoRecorderRtsp, DropsAPeerThatTakesTooLittleOfWhatItPlaysAndFreesItsSessions) {
    const struct {
        const char* name;
        size_t sip;     // bytes it takes every `everyMs`
        int64_t everyMs;
    } kinds[] = {{"reads nothing", 0, 500}, {"takes 4 KB every 2 s", 4096, 2000}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        dud::test::DemoRecorder recorder;
        ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1"})) << recorder.error();
        const int port = recorder.rtspPort();
        // Peers with little room to receive, each playing a few sessions over its connection, take
        // every session there is; a peer whose sessions are all set up is read to the end of what
        // it was sent, on a thread of its own, however long the rest take.
        constexpr int kSessionsEach = 8;
        std::vector<std::unique_ptr<Peer>> greedy;
        std::vector<std::string> sessions;
        std::atomic<size_t> setUp {0};   // the first peers, whose sessions are set up
        std::atomic<bool> reading {true};
        std::atomic<int> closed {0};     // of them, closed by the recorder while read
        std::thread reader([&] {
            std::vector<bool> open(kMaxSessions / kSessionsEach, true);
            while (reading) {
                for (size_t i = 0; i < setUp; ++i)
                    if (open[i] && !greedy[i]->drain()) {
                        open[i] = false;
                        ++closed;
                    }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto stopReading = [&] {
            reading = false;
            reader.join();
        };
        greedy.reserve(kMaxSessions / kSessionsEach);
        for (int i = 0; i < kMaxSessions; ++i) {
            if (i % kSessionsEach == 0) {
                setUp = greedy.size();
                greedy.push_back(std::make_unique<Peer>(port, 4096));
            }
            const std::string path = i % 2 ? "/stream/CH0" : "/stream/SCH0";
            const std::string channels =
                std::to_string(2 * (i % kSessionsEach)) + "-" + std::to_string(2 * (i % kSessionsEach) + 1);
            const Reply setup = greedy.back()->ask("SETUP", path + "/stream=0",
                                                   "Transport: RTP/AVP/TCP;unicast;interleaved=" + channels + "\r\n");
            const Reply play = setup.status == 200 ? greedy.back()->ask("PLAY", path, "Session: " + setup.session + "\r\n")
                                                   : Reply {};
            if (setup.status != 200 || play.status != 200)
                stopReading();
            ASSERT_EQ(setup.status, 200) << "session " << i << " " << setup.instead;
            ASSERT_EQ(play.status, 200) << "session " << i << " " << play.instead;
            sessions.push_back(setup.session);
        }
        setUp = greedy.size();
        // Every one is held as the next SETUP is asked, and refused.
        const Silent next = setUpSilently(port, "/stream/CH0", false, 0);
        const int closedMeanwhile = closed;
        stopReading();
        EXPECT_EQ(closedMeanwhile, 0) << "greedy peers closed while they took all they were sent";
        EXPECT_EQ(next.setup.status, 503) << next.setup.instead;
        const int64_t stoppedReading = monotonicMs();
        int64_t sippedMs = stoppedReading;
        const auto sip = [&] {
            for (; monotonicMs() - sippedMs >= kind.everyMs; sippedMs += kind.everyMs)
                for (const std::unique_ptr<Peer>& peer : greedy)
                    peer->sip(kind.sip);
        };

        // Dropped once it has taken too little for a while: a new viewer is set up again.
        int status = 0;
        while (status != 200 && monotonicMs() - stoppedReading < 60'000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            sip();
            status = setUpSilently(port, "/stream/CH0", false, 0).setup.status;
        }
        EXPECT_EQ(status, 200) << "still refused " << monotonicMs() - stoppedReading << " ms after the peers slowed down";
        // Their sessions go, all of them, as each peer is dropped in turn.
        Peer asker(port);
        int gone = 0;
        EXPECT_TRUE(waitFor(
            [&] {
                sip();
                gone = 0;
                for (const std::string& session : sessions)
                    gone += asker.ask("GET_PARAMETER", "/stream/CH0", "Session: " + session + "\r\n").status == 454;
                return gone == kMaxSessions;
            },
            kHangMs))
            << gone << " of " << kMaxSessions << " gone";
        // And each greedy peer was let go.
        for (size_t i = 0; i < greedy.size(); ++i)
            EXPECT_TRUE(greedy[i]->closedByRecorder(kHangMs)) << "greedy peer " << i;
    }
}

// Every request shows the credentials, and a session answers only to its own: without them a
// request naming a playing viewer's session is refused, with them only the connection that made a
// session sets up streams in it; a UDP session may be carried on to another connection, and lives
// on when a connection that tried to set up in it leaves.
TEST(DemoRecorderRtsp, AnswersEveryRequestWithoutCredentialsWith401AndASessionOnlyToItsOwn) {
    dud::test::DemoRecorder recorder;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1"})) << recorder.error();
    const int port = recorder.rtspPort();
    Viewer viewer = view(port, "/stream/SCH0", {0});
    ASSERT_EQ(viewer.statuses, std::vector<int>(3, 200));
    const std::string named = "Session: " + viewer.session + "\r\n";

    Peer other(port);
    const struct {
        const char* method;
        std::string path, headers;
    } requests[] = {
        {"OPTIONS", "/stream/SCH0", ""},
        {"GET_PARAMETER", "/stream/SCH0", named},
        {"SET_PARAMETER", "/stream/SCH0", named},
        {"PAUSE", "/stream/SCH0", named},
        {"SETUP", "/stream/SCH0/stream=1", named + "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"},
        {"PLAY", "/stream/SCH0", named},
        {"TEARDOWN", "/stream/SCH0", named},
    };
    for (const auto& r : requests)
        EXPECT_EQ(other.ask(r.method, r.path, r.headers, false).status, 401) << r.method << " without credentials";
    // With them, another connection sets up nothing in the viewer's session.
    EXPECT_EQ(other.ask("SETUP", "/stream/SCH0/stream=1", named + "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n").status,
              454);
    other.close();
    // The viewer plays on, its session whole.
    EXPECT_EQ(viewer.peer->ask("GET_PARAMETER", "/stream/SCH0", named).status, 200);
    const std::set<int> heard = viewer.peer->channelsHeard({0});
    EXPECT_EQ(heard.count(0), 1u) << ::testing::PrintToString(heard);

    // A UDP session: another connection that tries to set up in it over TCP and leaves leaves it be,
    // and one that names it with the credentials keeps it alive.
    Silent udp = setUpSilently(port, "/stream/CH0", true, 0);
    ASSERT_EQ(udp.setup.status, 200);
    const std::string udpNamed = "Session: " + udp.setup.session + "\r\n";
    {
        Peer intruder(port);
        EXPECT_EQ(intruder.ask("SETUP", "/stream/CH0/stream=0", udpNamed + "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n").status,
                  454);
    }
    Peer carrier(port);
    EXPECT_EQ(carrier.ask("GET_PARAMETER", "/stream/CH0", udpNamed).status, 200);
    EXPECT_EQ(udp.peer->ask("GET_PARAMETER", "/stream/CH0", udpNamed).status, 200);
}

TEST(DemoRecorderRtsp, BoundsTheSessionsOneConnectionMakes) {
    constexpr int kMostPerConnection = 16;   // LiveSide::kMostSessionsPerConnection
    dud::test::DemoRecorder recorder;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1"})) << recorder.error();
    const int port = recorder.rtspPort();
    Peer greedy(port);
    std::vector<std::string> sessions;
    for (int i = 0; i < kMostPerConnection; ++i) {
        const Reply r = greedy.ask("SETUP", "/stream/SCH0/stream=0",
                                   "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(2 * i) + "-" +
                                       std::to_string(2 * i + 1) + "\r\n");
        ASSERT_EQ(r.status, 200) << "session " << i;
        sessions.push_back(r.session);
    }
    const std::string transport = "Transport: RTP/AVP/TCP;unicast;interleaved=100-101\r\n";
    EXPECT_EQ(greedy.ask("SETUP", "/stream/SCH0/stream=0", transport).status, 503);
    // It still sets up more streams in a session of its own; another connection gets its own.
    EXPECT_EQ(greedy.ask("SETUP", "/stream/SCH0/stream=1", "Session: " + sessions.front() + "\r\n" + transport).status, 200);
    Peer next(port);
    EXPECT_EQ(next.ask("SETUP", "/stream/SCH0/stream=0", transport).status, 200);
}

// The sessions a connection made are counted without touching them: one that goes on asking for
// sessions keeps none of those it made before alive (each ends at its time-out, as any session no
// request names).
TEST(DemoRecorderRtsp, CountsTheSessionsAConnectionMadeWithoutKeepingThemAlive) {
    dud::test::DemoRecorder recorder;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1", "--rtsp-session-timeout",
                                std::to_string(kTimeoutS)}))
        << recorder.error();
    Peer maker(recorder.rtspPort());
    const auto setUp = [&maker](int channel) {
        return maker.ask("SETUP", "/stream/SCH0/stream=0",
                         "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(channel) + "-" +
                             std::to_string(channel + 1) + "\r\n");
    };
    const Reply first = setUp(0);
    ASSERT_EQ(first.status, 200);
    const int64_t madeAt = monotonicMs();
    // A new session every half second (each SETUP counts the connection's sessions), until the first
    // is well past its time-out, its grace and the sweep of ended sessions.
    for (int channel = 2; monotonicMs() - madeAt < (kTimeoutS + 5) * 1000; channel += 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(setUp(channel).status, 200) << "session " << channel / 2;
    }
    EXPECT_EQ(maker.ask("GET_PARAMETER", "/stream/SCH0", "Session: " + first.session + "\r\n").status, 454);
}

// A 64-tile wall whose viewers start together, all at once or 20 ms between their requests: each
// request is answered, and each viewer gets its session.
TEST(DemoRecorderRtsp, StartsAWholeWallOfViewersAtOnce) {
    constexpr int kTiles = 64;
    dud::test::DemoRecorder recorder;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1"})) << recorder.error();
    const int port = recorder.rtspPort();
    for (const int gapMs : {0, 20}) {
        std::vector<std::vector<int>> statuses(kTiles);
        std::vector<std::unique_ptr<Peer>> peers(kTiles);
        std::latch together(kTiles);
        std::vector<std::thread> tiles;
        for (int t = 0; t < kTiles; ++t) {
            tiles.emplace_back([&, t] {
                auto& peer = peers[size_t(t)];
                peer = std::make_unique<Peer>(port);
                together.arrive_and_wait();
                const auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(gapMs)); };
                std::vector<int>& got = statuses[size_t(t)];
                got.push_back(peer->ask("OPTIONS", "/stream/SCH0").status);
                pause();
                got.push_back(peer->ask("DESCRIBE", "/stream/SCH0", "Accept: application/sdp\r\n").status);
                pause();
                const Reply setup = peer->ask("SETUP", "/stream/SCH0/stream=0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
                got.push_back(setup.status);
                pause();
                got.push_back(peer->ask("PLAY", "/stream/SCH0", "Session: " + setup.session + "\r\n").status);
            });
        }
        for (std::thread& t : tiles)
            t.join();
        int sessions = 0;
        for (int t = 0; t < kTiles; ++t) {
            EXPECT_EQ(statuses[size_t(t)], std::vector<int>(4, 200)) << gapMs << " ms apart, tile " << t;
            sessions += statuses[size_t(t)].size() == 4 && statuses[size_t(t)][2] == 200;
        }
        EXPECT_EQ(sessions, kTiles) << gapMs << " ms apart";
        // The wall goes, its sessions with it, before the next.
        peers.clear();
        Peer asker(port);
        EXPECT_TRUE(waitFor([&] { return asker.ask("OPTIONS", "/stream/SCH0").status == 200; }, kHangMs));
    }
}

} // namespace
