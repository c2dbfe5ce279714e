// The demo recorder program against the clients the product uses: its documents and what a
// setup sheet posts, its live streams over RTSP by TCP, by UDP and tunnelled through its HTTP
// port (libavformat, as the RTSP client), and its recordings over the remote playback protocol
// on the same HTTP port (the playback endpoint), the console configuration it writes; and the
// program under hostile peers: requests for files outside its documents, out of descriptors,
// idle RTSP peers, idle, half-sent and slow requests, uploads over its bounds and uploads that
// meet, playback connections that only keep alive, the addresses its sockets bind, a real client
// through a tunnel beside a crowd of peers without a session, and where its password comes from.
#include <demorecorder/DemoRecorder.h>
#include <drumlet/RecordFormats.h>
#include <oskavel/MyFunc.h>
#include <platform/TcpListener.h>
#include <platform/Tick.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>
#include <tolliver/CRPBProc.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using dud::test::kHangMs;

namespace {

// The demo's account (admin:admin), which its HTTP port asks of every request.
const std::string kAccount = "Authorization: Basic YWRtaW46YWRtaW4=\r\n";

// 127.0.0.1:`port`.
sockaddr_in loopback(int port) {
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// One HTTP exchange on `port`; the whole reply (the server closes on "Connection: close").
std::string httpExchange(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopback(port);
    std::string reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, size_t(n));
    }
    ::close(fd);
    return reply;
}

std::string httpGet(int port, const std::string& target) {
    return httpExchange(port, "GET /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "Connection: close\r\n\r\n");
}

// Opens the stream at `url` over `transport` and reads until a key picture came; while it is
// open, `during` runs. The media types of the stream, empty when no key picture came.
std::set<AVMediaType> watch(const std::string& url, const char* transport,
                            const std::function<void()>& during = {}) {
    AVFormatContext* ctx = nullptr;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", transport, 0);
    av_dict_set(&opts, "timeout", "20000000", 0);
    std::set<AVMediaType> types;
    if (avformat_open_input(&ctx, url.c_str(), nullptr, &opts) == 0) {
        AVPacket* packet = av_packet_alloc();
        bool key = false;
        for (int i = 0; i < 500 && !key && av_read_frame(ctx, packet) >= 0; ++i) {
            const AVMediaType type = ctx->streams[packet->stream_index]->codecpar->codec_type;
            key = type == AVMEDIA_TYPE_VIDEO && (packet->flags & AV_PKT_FLAG_KEY) && packet->size > 0;
            av_packet_unref(packet);
        }
        if (key) {
            for (unsigned s = 0; s < ctx->nb_streams; ++s)
                types.insert(ctx->streams[s]->codecpar->codec_type);
            if (during)
                during();
        }
        av_packet_free(&packet);
        avformat_close_input(&ctx);
    }
    av_dict_free(&opts);
    return types;
}

// The recording periods of the last ten minutes up to `now` (ms) over a remote playback
// connection to `port`, as the playback endpoint asks; false when no answer came.
bool askPeriods(int port, uint64_t now, std::string& periods) {
    MyLib::CRPBProc client;
    if (client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", port, 5000, 0) != 1)
        return false;
    std::string mask = "11";
    MyDef::st_PB_SearchInfo search {now - 10 * 60'000, now + 60'000, mask.data(), 0xFFFF};
    client.m_S_RequestRecPeriodsList(&search);
    char* data = nullptr;
    int length = 0;
    const bool answered = client.m_F_b_GetDirectData(&data, &length);
    if (answered)
        periods.assign(data ? data : "", data ? size_t(length) : 0);
    client.m_S_Uninit();
    return answered;
}

class DemoRecorder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        recorder = new dud::test::DemoRecorder;
        // Two cameras, the first with sound, and recordings of the last three minutes; a console
        // configuration written under the usual umask, in a home made as scripts/demo.sh makes it.
        consoleHome = dud::test::tempDir() + "/demo-console-home";
        std::filesystem::create_directories(consoleHome);
        const mode_t usual = ::umask(022);
        const bool started =
            recorder->start({"--cameras", "2", "--recorded-minutes", "3", "--console-config", consoleHome});
        ::umask(usual);
        ASSERT_TRUE(started) << recorder->error();
        httpPort = recorder->httpPort();
        rtspPort = recorder->rtspPort();
    }
    static void TearDownTestSuite() {
        delete recorder;
        recorder = nullptr;
    }

    static std::string exchange(const std::string& request) { return httpExchange(httpPort, request); }
    static std::string get(const std::string& target) { return httpGet(httpPort, target); }

    static inline dud::test::DemoRecorder* recorder = nullptr;
    static inline int httpPort = 0;
    static inline int rtspPort = 0;
    static inline std::string consoleHome;
};

TEST_F(DemoRecorder, ServesTheDocumentsForItsCamerasAndKeepsWhatIsPosted) {
    const std::string info = get("cgi-bin/param.cgi?action=systeminfo");
    EXPECT_NE(info.find("200 OK"), std::string::npos);
    EXPECT_NE(info.find("MaxCam=\"2\""), std::string::npos) << info;
    const std::string cameras = get("cgi-bin/DUD.cgi?action=CamXml");
    EXPECT_NE(cameras.find("Count=\"2\""), std::string::npos) << cameras;
    EXPECT_NE(cameras.find("<Cam001 Name=\"Reception\""), std::string::npos) << cameras;
    EXPECT_NE(get("cgi-bin/param.cgi?action=list&camera=1&group=preset").find("Name002=\"Window\""), std::string::npos);
    EXPECT_NE(get("cgi-bin/ptz.cgi?move=up&camera=1&speed=3").find("\r\n\r\nOK"), std::string::npos);
    EXPECT_NE(get("cgi-bin/config.cgi?action=list&group=motion&camera=1").find("Aisle"), std::string::npos);

    const std::string posted = "<root><Camera count=\"1\"><Cam000 Name=\"Renamed\"/></Camera></root>";
    const std::string reply = exchange("POST /cgi-bin/SyncSetting.cgi?action=UpdateCamera HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + ""
                                       "Connection: close\r\nContent-Length: " + std::to_string(posted.size()) +
                                       "\r\n\r\n" + posted);
    EXPECT_NE(reply.find("200 OK"), std::string::npos) << reply;
    EXPECT_NE(get("cgi-bin/SyncSetting.cgi?action=CameraXML").find(posted), std::string::npos);
}

TEST_F(DemoRecorder, StreamsEveryQualityOverTcpUdpAndThroughTheHttpPort) {
    const std::string rtsp = "rtsp://admin:admin@127.0.0.1:" + std::to_string(rtspPort);
    const std::string tunnel = "rtsp://admin:admin@127.0.0.1:" + std::to_string(httpPort);
    const std::set<AVMediaType> withSound {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO};
    const std::set<AVMediaType> silent {AVMEDIA_TYPE_VIDEO};
    const struct {
        std::string url;
        const char* transport;
        std::set<AVMediaType> types;
    } cases[] = {
        {rtsp + "/stream/CH0", "tcp", withSound},
        {rtsp + "/stream/SCH1", "udp", silent},
        {tunnel + "/stream/CH1", "http", silent},
        {tunnel + "/stream/SCH0", "http", withSound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(watch(c.url, c.transport), c.types) << c.url << " over " << c.transport;
    // A wrong password is refused.
    EXPECT_TRUE(watch("rtsp://admin:wrong@127.0.0.1:" + std::to_string(rtspPort) + "/stream/CH0", "tcp").empty());
}

TEST_F(DemoRecorder, PlaysItsRecordingsBackThroughTheHttpPort) {
    const uint64_t now = MyLib::g_F_n_GetCurTm();
    std::string periods;
    ASSERT_TRUE(askPeriods(httpPort, now, periods));
    const char* data = periods.data();
    const int length = int(periods.size());
    // One period a camera, each of 19 bytes: the camera, its kind, then its start and end.
    std::set<int> cameras;
    for (int at = 0; at + 19 <= length; at += 19) {
        const auto* p = reinterpret_cast<const uint8_t*>(data) + at;
        cameras.insert(dud::drumlet::getU16(p));
        EXPECT_GE(dud::drumlet::getU64(p + 3), now - 4 * 60'000);
        EXPECT_LE(dud::drumlet::getU64(p + 3), now);
    }
    EXPECT_EQ(cameras, (std::set<int> {0, 1}));
}

// ---- under hostile peers

using dud::platform::monotonicMs;
using dud::test::openDescriptors;
using dud::test::waitFor;

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool sendAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// What a peer hears until the recorder closes (or resets) its connection, and after how long;
// `hangMs` only catches a recorder that never closes.
struct Ending {
    std::string bytes;
    bool closed = false;
    int64_t afterMs = 0;
};

Ending readUntilClosed(int fd, int64_t sinceMs, int hangMs = kHangMs) {
    Ending e;
    char buffer[4096];
    while (monotonicMs() - sinceMs < hangMs) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            e.bytes.append(buffer, size_t(n));
            continue;
        }
        e.closed = true;
        break;
    }
    e.afterMs = monotonicMs() - sinceMs;
    return e;
}

// What the HTTP port answers `target` (sent as it is), read until it closes (a folder's stream
// once its hold has passed) or `untilMs` pass.
std::string answerTo(int port, const std::string& target, int untilMs = kHangMs) {
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    const int64_t since = monotonicMs();
    sendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "Connection: close\r\n\r\n");
    const Ending e = readUntilClosed(fd, since, untilMs);
    ::close(fd);
    return e.bytes;
}

TEST_F(DemoRecorder, AnswersOnlyWithTheFilesBelowItsDocumentFolder) {
    // Beside the document folder: a file of the recorder's user, a link out to it, a folder
    // linked out, and a query's file and a "*" file linked out.
    const std::string data = std::filesystem::canonical(recorder->dataFolder()).string();
    const std::string documents = data + "/http";
    const std::string secret = data + "/secret.txt";
    std::ofstream(secret) << "not-a-document";
    std::filesystem::create_symlink(secret, documents + "/linked.txt");
    std::filesystem::create_symlink(data, documents + "/outside");
    std::filesystem::create_symlink(secret, documents + "/cgi-bin/param.cgi?action=linked");
    std::filesystem::create_symlink(secret, documents + "/cgi-bin/linked*");
    const std::string inside = data.substr(1);   // the data folder without its leading slash
    const struct {
        std::string target;
        const char* mark;   // what the outside file holds
    } outside[] = {
        {"//etc/passwd", "root:"},
        {"///etc/passwd", "root:"},
        {"//proc/self/environ", "PATH="},
        {"//" + secret, "not-a-document"},
        {"/%2F" + inside + "/secret.txt", "not-a-document"},
        {"/%2f%2f" + inside + "/secret.txt", "not-a-document"},
        {"/../secret.txt", "not-a-document"},
        {"/./../secret.txt", "not-a-document"},
        {"/cgi-bin/../../secret.txt", "not-a-document"},
        {"/cgi-bin/%2e%2e/%2e%2e/secret.txt", "not-a-document"},
        {"/%2e%2e%2fsecret.txt", "not-a-document"},
        {"/linked.txt", "not-a-document"},
        {"/outside/secret.txt", "not-a-document"},
        {"/outside", "not-a-document"},
        {"/cgi-bin/param.cgi?action=linked", "not-a-document"},
        {"/cgi-bin/linked?camera=1", "not-a-document"},
        {"/cgi-bin/param.cgi?/../../secret.txt", "not-a-document"},
        {"/cgi-bin/param.cgi?//" + inside + "/secret.txt", "not-a-document"},
    };
    for (const auto& c : outside) {
        const std::string reply = answerTo(httpPort, c.target);
        EXPECT_EQ(reply.rfind("HTTP/1.1 404 ", 0), 0u) << c.target << ": " << reply.substr(0, 200);
        EXPECT_EQ(reply.find(c.mark), std::string::npos) << c.target;
    }
    // Its own documents still answer, through a link that stays inside too; a query that names
    // no document below the folder is dropped.
    std::filesystem::create_symlink(documents + "/cgi-bin/SearchIPC.cgi", documents + "/search.xml");
    for (const char* target : {"/cgi-bin/SearchIPC.cgi", "/search.xml", "/cgi-bin/SearchIPC.cgi?/../../secret.txt"}) {
        const std::string reply = answerTo(httpPort, target);
        EXPECT_NE(reply.find("<IPC "), std::string::npos) << target;
        EXPECT_EQ(reply.find("not-a-document"), std::string::npos) << target;
    }
}

TEST_F(DemoRecorder, WritesTheConsoleConfigurationForItsUserAlone) {
    const std::filesystem::path data = std::filesystem::path(consoleHome) / "DUD_Data";
    for (const char* file : {"system.xml", "Map.xml", "demo-floor.bmp", "Embedded/N001/Camera.xml"})
        EXPECT_TRUE(std::filesystem::is_regular_file(data / file)) << file;
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(consoleHome)) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
        const mode_t expected = S_ISDIR(st.st_mode) ? 0700 : 0600;
        EXPECT_EQ(st.st_mode & 0777, expected) << entry.path();
        ++seen;
    }
    EXPECT_GE(seen, 7);
}

// The process's IPv4 and IPv6 TCP and UDP sockets: their table ("tcp", "udp6", ...) and local
// address as the kernel lists it ("0100007F:1F90" is 127.0.0.1:8080).
std::vector<std::pair<std::string, std::string>> socketsOf(pid_t pid) {
    std::set<std::string> inodes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<std::pair<std::string, std::string>> found;
    for (const char* table : {"tcp", "udp", "tcp6", "udp6"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line);   // the header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (inodes.count(inode))
                found.emplace_back(table, local);
        }
    }
    return found;
}

// Idle connections are closed after 1.5 s, requests must be whole within 4 s, a playback
// connection that asks for nothing is closed after 2 s.
constexpr int kIdleMs = 1500;
constexpr int kRequestMs = 4000;
constexpr int kPlaybackIdleMs = 2000;
// The HTTP side's upload bounds (NvrHttp.h).
constexpr size_t kMaxUpload = 1u << 20;
constexpr size_t kUploadBudget = 16u << 20;

class DemoRecorderUnderHostilePeers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1", "--http-timeouts",
                                    std::to_string(kIdleMs) + "," + std::to_string(kRequestMs), "--playback-idle-ms",
                                    std::to_string(kPlaybackIdleMs)}))
            << recorder.error();
        pid = recorder.process().pid();
        http = recorder.httpPort();
    }
    bool alive() { return recorder.process().waitExit(0) == -1; }
    std::string post(const std::string& target, size_t length) {
        return httpExchange(http, "POST /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "Connection: close\r\n"
                              "Content-Length: " + std::to_string(length) + "\r\n\r\n" + std::string(length, 'u'));
    }

    dud::test::DemoRecorder recorder;
    pid_t pid = 0;
    int http = 0;
};

TEST_F(DemoRecorderUnderHostilePeers, ServesAgainAfterItsPeersUsedUpItsDescriptors) {
    // Room for a few dozen connections beyond what it holds, then many more peers than that.
    rlimit usual {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlim_t room = rlim_t(openDescriptors(pid) + dud::platform::TcpListener::kReserveDescriptors + 24);
    const rlimit tight {room, usual.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0) << std::strerror(errno);
    std::vector<int> peers;
    for (int i = 0; i < 300; ++i) {
        const int fd = connectTo(http);
        ASSERT_GE(fd, 0) << "peer " << i;
        peers.push_back(fd);
    }
    EXPECT_TRUE(waitFor([&] { return openDescriptors(pid) >= int(room) - dud::platform::TcpListener::kReserveDescriptors - 2; }, kHangMs))
        << openDescriptors(pid) << " of " << room;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(alive()) << "the recorder ended while its descriptors ran out";
    for (const int fd : peers)
        ::close(fd);
    // Descriptors come back as the peers go: documents first, then, with its usual room, the
    // live streams too.
    EXPECT_TRUE(waitFor([&] { return httpGet(http, "cgi-bin/param.cgi?action=systeminfo").find("200 OK") != std::string::npos; },
                        30'000));
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &usual, nullptr), 0);
    EXPECT_FALSE(watch("rtsp://admin:admin@127.0.0.1:" + std::to_string(recorder.rtspPort()) + "/stream/CH0", "tcp").empty());
    EXPECT_TRUE(alive());
}

TEST_F(DemoRecorderUnderHostilePeers, ClosesIdleAndHalfSentRequestsAfterItsTimeOuts) {
    const std::string request = "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "\r\n";
    const struct {
        const char* name;
        std::string bytes;
        bool answered;
        int closedAfterMs;   // at the earliest
    } cases[] = {
        {"nothing sent", "", false, kIdleMs},
        {"one request answered, then nothing", request, true, kIdleMs},
        {"half a request head", request.substr(0, 40), false, kRequestMs},
        {"half an upload",
         "POST /cgi-bin/upload.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "Content-Length: 1000\r\n\r\n0123456789",
         false, kRequestMs},
    };
    std::vector<int> fds;
    std::vector<int64_t> since;
    for (const auto& c : cases) {
        since.push_back(monotonicMs());
        fds.push_back(connectTo(http));
        ASSERT_GE(fds.back(), 0) << c.name;
        ASSERT_TRUE(sendAll(fds.back(), c.bytes)) << c.name;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Ending e = readUntilClosed(fds[i], since[i]);
        ::close(fds[i]);
        EXPECT_TRUE(e.closed) << cases[i].name << ": still open after " << e.afterMs << " ms";
        EXPECT_GE(e.afterMs, cases[i].closedAfterMs - 50) << cases[i].name;
        EXPECT_EQ(e.bytes.find("200 OK") != std::string::npos, cases[i].answered) << cases[i].name << ": " << e.bytes;
    }
}

TEST_F(DemoRecorderUnderHostilePeers, RefusesUploadsOverItsBoundWithoutHoldingThem) {
    // 40 uploads of 15 MB at once: each refused on its head, none of their bytes held.
    constexpr int kUploads = 40;
    constexpr size_t kLength = 15u << 20;
    const long before = dud::test::residentKb(pid);
    std::vector<std::string> replies(kUploads);
    std::vector<std::thread> senders;
    for (int i = 0; i < kUploads; ++i)
        senders.emplace_back([&, i] {
            const int fd = connectTo(http);
            if (fd < 0)
                return;
            const int64_t since = monotonicMs();
            if (sendAll(fd, "POST /cgi-bin/upload.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "Content-Length: " +
                                std::to_string(kLength) + "\r\n\r\n")) {
                const std::string chunk(64u << 10, 'u');
                for (size_t sent = 0; sent < kLength && sendAll(fd, chunk);)
                    sent += chunk.size();
            }
            replies[size_t(i)] = readUntilClosed(fd, since, 60'000).bytes;
            ::close(fd);
        });
    for (std::thread& t : senders)
        t.join();
    const long after = dud::test::residentKb(pid);
    for (int i = 0; i < kUploads; ++i)
        EXPECT_EQ(replies[size_t(i)].rfind("HTTP/1.1 413 ", 0), 0u) << "upload " << i << ": " << replies[size_t(i)];
    EXPECT_LT(after - before, 64 * 1024) << "kB held after refusing " << kUploads << " uploads of " << kLength << " bytes";
    // An upload of the bound itself is taken (and answered: no document is there).
    EXPECT_EQ(post("cgi-bin/upload.cgi", kMaxUpload).rfind("HTTP/1.1 404 ", 0), 0u);
    EXPECT_EQ(post("cgi-bin/upload.cgi", kMaxUpload + 1).rfind("HTTP/1.1 413 ", 0), 0u);
    // A client still sending the body after the refusal (as a busy one is) reads the refusal.
    const int fd = connectTo(http);
    ASSERT_GE(fd, 0);
    const int64_t since = monotonicMs();
    ASSERT_TRUE(sendAll(fd, "POST /cgi-bin/upload.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "Content-Length: " +
                                std::to_string(kMaxUpload + 1) + "\r\n\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string chunk(64u << 10, 'u');
    bool bodySent = true;
    for (size_t sent = 0; sent < kMaxUpload + 1 && bodySent; sent += chunk.size()) {
        bodySent = sendAll(fd, chunk);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(bodySent) << "the connection was reset under the client";
    const Ending refusal = readUntilClosed(fd, since);
    ::close(fd);
    EXPECT_EQ(refusal.bytes.rfind("HTTP/1.1 413 ", 0), 0u) << "read: \"" << refusal.bytes << "\"";
}

TEST_F(DemoRecorderUnderHostilePeers, HoldsNoMoreUploadBytesAtOnceThanItsBudget) {
    // Uploads of the largest size taken that never finish: as many as the budget holds wait for
    // their bodies (until the request time-out), the others are refused at once.
    constexpr int kUploads = int(kUploadBudget / kMaxUpload) + 4;
    std::vector<int> fds;
    const int64_t since = monotonicMs();
    for (int i = 0; i < kUploads; ++i) {
        fds.push_back(connectTo(http));
        ASSERT_GE(fds.back(), 0);
        ASSERT_TRUE(sendAll(fds.back(), "POST /cgi-bin/upload.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount +
                                            "Content-Length: " + std::to_string(kMaxUpload) + "\r\n\r\nu"));
    }
    int refused = 0, timedOut = 0;
    for (const int fd : fds) {
        const Ending e = readUntilClosed(fd, since);
        ::close(fd);
        EXPECT_TRUE(e.closed);
        refused += e.bytes.rfind("HTTP/1.1 503 ", 0) == 0;
        timedOut += e.bytes.empty() && e.afterMs >= kRequestMs - 50;
    }
    EXPECT_EQ(refused, kUploads - int(kUploadBudget / kMaxUpload));
    EXPECT_EQ(timedOut, int(kUploadBudget / kMaxUpload));
    // Their share is given back with them.
    EXPECT_EQ(post("cgi-bin/upload.cgi", kMaxUpload).rfind("HTTP/1.1 404 ", 0), 0u);
}

TEST_F(DemoRecorderUnderHostilePeers, KeepsOneWholeDocumentWhenUploadsOfItMeet) {
    // Rounds of uploads of one settings document at the same moment, each body its own.
    constexpr int kRounds = 4, kUploads = 12;
    const std::string folder = recorder.dataFolder() + "/http/cgi-bin";
    std::set<std::string> bodies;
    for (int round = 0; round < kRounds && alive(); ++round) {
        std::vector<std::string> replies(kUploads);
        std::vector<std::thread> senders;
        for (int i = 0; i < kUploads; ++i) {
            const std::string body = "<root>" + std::string(64u << 10, char('a' + i)) + std::to_string(round) + "</root>";
            bodies.insert(body);
            senders.emplace_back([&, i, body] {
                replies[size_t(i)] = httpExchange(http, "POST /cgi-bin/SyncSetting.cgi?action=UpdateSchedule HTTP/1.1\r\n"
                                                        "Host: 127.0.0.1\r\nConnection: close\r\n" + kAccount + "Content-Length: " +
                                                            std::to_string(body.size()) + "\r\n\r\n" + body);
            });
        }
        for (std::thread& t : senders)
            t.join();
        for (int i = 0; i < kUploads; ++i)
            EXPECT_EQ(replies[size_t(i)].rfind("HTTP/1.1 200 ", 0), 0u) << "round " << round << ", upload " << i;
    }
    ASSERT_TRUE(alive()) << "the recorder ended under uploads that met";
    const std::string kept = httpGet(http, "cgi-bin/SyncSetting.cgi?action=ScheduleXML");
    const size_t start = kept.find("\r\n\r\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(bodies.count(kept.substr(start + 4)), 1u) << "the document is none of the bodies posted";

    // A write that fails (a folder stands where the document goes) is answered with an error.
    const std::string email = folder + "/SyncSetting.cgi?action=EMailXML";
    std::filesystem::remove(email);
    std::filesystem::create_directories(email + "/in-the-way");
    EXPECT_EQ(post("cgi-bin/SyncSetting.cgi?action=UpdateEMail", 100).rfind("HTTP/1.1 500 ", 0), 0u);
    EXPECT_TRUE(alive()) << "the recorder ended on a failed write";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path() << " was left";
}

TEST_F(DemoRecorderUnderHostilePeers, ClosesARequestAtItsBoundCountedFromItsFirstByte) {
    // The head comes slowly over most of the bound, then the body a byte at a time: the close
    // comes one bound after the first byte, not one bound after the head.
    const std::string head = "POST /cgi-bin/upload.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "Content-Length: 1000\r\n\r\n";
    constexpr int kPieces = 12, kPieceMs = 250;   // the head takes 3 s of the 4 s bound
    const int fd = connectTo(http);
    ASSERT_GE(fd, 0);
    const int64_t since = monotonicMs();
    const size_t piece = head.size() / kPieces + 1;
    int64_t headMs = 0;   // when the head's last piece went
    for (size_t at = 0; at < head.size(); at += piece) {
        std::this_thread::sleep_for(std::chrono::milliseconds(at == 0 ? 0 : kPieceMs));
        headMs = monotonicMs() - since;
        ASSERT_TRUE(sendAll(fd, head.substr(at, piece)));
    }
    bool closed = false;
    while (!closed && monotonicMs() - since < kHangMs) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, kPieceMs) > 0) {
            char c;
            closed = ::recv(fd, &c, 1, 0) <= 0;
        } else {
            ::send(fd, "u", 1, MSG_NOSIGNAL);
        }
    }
    const int64_t afterMs = monotonicMs() - since;
    ::close(fd);
    ASSERT_TRUE(closed) << "still open after " << afterMs << " ms";
    EXPECT_GE(afterMs, kRequestMs - 50);
    // A bound counted again from the head's end would close it a whole bound after that.
    EXPECT_LT(afterMs, headMs + kRequestMs - 500) << "the head took " << headMs << " ms";
}

TEST_F(DemoRecorderUnderHostilePeers, KeepsServingWhileIdlePeersFloodItsRtspPort) {
    // Room for what it holds, 64 idle peers and the RTSP port's reserve (32), and a little more:
    // past it a newcomer takes an idle peer's place, and idle peers kept for good would use it all.
    rlimit usual {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlim_t limit = rlim_t(openDescriptors(pid) + 64 + 32 + 24);
    const rlimit tight {limit, usual.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0) << std::strerror(errno);

    // A new idle peer every 20 ms until the end of the checks, each kept until the recorder lets
    // it go (the oldest 300 at most), so the flood lasts however slowly the recorder accepts.
    std::atomic<int> opened {0}, letGo {0};
    std::jthread flood([&](std::stop_token stop) {
        std::vector<pollfd> peers;
        while (!stop.stop_requested()) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd >= 0) {
                const sockaddr_in addr = loopback(recorder.rtspPort());
                ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
                peers.push_back({fd, POLLIN, 0});
                ++opened;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (::poll(peers.data(), peers.size(), 0) > 0) {
                std::erase_if(peers, [&](const pollfd& p) {
                    if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                        return false;
                    ::close(p.fd);
                    ++letGo;
                    return true;
                });
            }
            while (peers.size() > 300) {
                ::close(peers.front().fd);
                peers.erase(peers.begin());
            }
        }
        for (const pollfd& p : peers)
            ::close(p.fd);
    });
    // Past the most it keeps waiting, so it has begun letting the oldest go.
    EXPECT_TRUE(waitFor([&] { return opened > 100 && letGo > 0; }, 30'000)) << opened << " peers, " << letGo << " let go";

    // Meanwhile it does not spin (a tenth of a core is the aim; half a core only catches a spin)...
    const double cpuBefore = dud::test::cpuSeconds(pid);
    const int64_t wallBefore = monotonicMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const double cpu = dud::test::cpuSeconds(pid) - cpuBefore;
    const double wall = double(monotonicMs() - wallBefore) / 1000.0;
    EXPECT_LT(cpu, 0.5 * wall) << cpu << " s of CPU in " << wall << " s";

    // ... and its HTTP port answers documents, tunnelled RTSP and remote playback. The document
    // closes when whole; the bound only catches a port shut out for good.
    const std::string info = answerTo(http, "/cgi-bin/param.cgi?action=systeminfo", 30'000);
    EXPECT_EQ(info.rfind("HTTP/1.1 200 ", 0), 0u) << info.substr(0, 200);
    EXPECT_FALSE(watch("rtsp://admin:admin@127.0.0.1:" + std::to_string(http) + "/stream/CH0", "http").empty());
    std::string periods;
    EXPECT_TRUE(askPeriods(http, MyLib::g_F_n_GetCurTm(), periods));
    EXPECT_TRUE(alive());

    // ... and so does its RTSP port, the flood still on.
    EXPECT_FALSE(watch("rtsp://admin:admin@127.0.0.1:" + std::to_string(recorder.rtspPort()) + "/stream/CH0", "tcp").empty());
    EXPECT_TRUE(alive());
    EXPECT_GT(opened, 200) << "the flood was cut short";

    // Once the idle peers are gone, the RTSP port serves as before.
    flood.request_stop();
    EXPECT_TRUE(waitFor([&] {
        return !watch("rtsp://admin:admin@127.0.0.1:" + std::to_string(recorder.rtspPort()) + "/stream/CH0", "tcp").empty();
    }, 30'000, 500));
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &usual, nullptr), 0);
}

TEST_F(DemoRecorderUnderHostilePeers, ClosesPlaybackConnectionsThatOnlyKeepAliveSoARealClientGetsIn) {
    // Every place taken by a client that sends keep-alives (every 300 ms) and asks for nothing.
    const int places = MyLib::CRPBProc::kMaxServerConnections;
    std::vector<std::unique_ptr<MyLib::CRPBProc>> idle;
    std::vector<int64_t> connectedAt, lostAt(size_t(places), 0);
    for (int i = 0; i < places; ++i) {
        idle.push_back(std::make_unique<MyLib::CRPBProc>());
        idle.back()->m_S_SetTimeouts(300, 120'000);
        connectedAt.push_back(monotonicMs());
        ASSERT_EQ(idle.back()->m_F_n_ConnectTo(nullptr, i, "127.0.0.1", http, 5000, 0), 1);
    }
    EXPECT_TRUE(waitFor([&] {
        bool all = true;
        for (int i = 0; i < places; ++i) {
            if (lostAt[size_t(i)] == 0 && !idle[size_t(i)]->m_F_b_CheckSocketValid())
                lostAt[size_t(i)] = monotonicMs();
            all = all && lostAt[size_t(i)] != 0;
        }
        return all;
    }, 30'000));
    for (int i = 0; i < places; ++i) {
        if (lostAt[size_t(i)] != 0) {
            EXPECT_GE(lostAt[size_t(i)] - connectedAt[size_t(i)], kPlaybackIdleMs - 50) << "connection " << i;
        }
    }
    // Their places are free: a client that asks is answered.
    EXPECT_TRUE(waitFor([&] {
        std::string periods;
        return askPeriods(http, MyLib::g_F_n_GetCurTm(), periods) && periods.size() >= 19;
    }, 15'000));
    for (auto& c : idle)
        c->m_S_Uninit();
}

TEST_F(DemoRecorderUnderHostilePeers, BindsEverySocketToLoopback) {
    // While a UDP session runs, its RTP and RTCP sockets are the recorder's too.
    std::vector<std::pair<std::string, std::string>> sockets;
    const std::set<AVMediaType> types =
        watch("rtsp://admin:admin@127.0.0.1:" + std::to_string(recorder.rtspPort()) + "/stream/CH0", "udp",
              [&] { sockets = socketsOf(pid); });
    ASSERT_FALSE(types.empty());
    int udp = 0, tcp = 0;
    for (const auto& [table, local] : sockets) {
        EXPECT_EQ(local.rfind("0100007F:", 0), 0u) << table << " socket on " << local;
        udp += table == "udp";
        tcp += table == "tcp";
    }
    // RTP and RTCP for each stream of the session; the two listening ports and the session's own.
    EXPECT_GE(udp, 2 * int(types.size()));
    EXPECT_GE(tcp, 3);
}

// Opens every stream of `urls` over `transport`, one after another, each held until all have shown
// a key picture; then `during` runs with all of them open. Whether every one showed video.
bool watchAll(const std::vector<std::string>& urls, const char* transport, const std::function<void()>& during,
              size_t from = 0) {
    if (from == urls.size()) {
        during();
        return true;
    }
    bool rest = false;
    const bool played = watch(urls[from], transport, [&] { rest = watchAll(urls, transport, during, from + 1); })
                            .count(AVMEDIA_TYPE_VIDEO);
    EXPECT_TRUE(played) << urls[from] << " over " << transport;
    return played && rest;
}

// The limit a start of `cameras` under `limit` descriptors names as the one it needs (0 when it
// started, or named none), its exit code in `code`.
int neededUnder(int limit, int& code, std::string& log, const std::string& cameras = "1") {
    dud::test::DemoRecorder recorder;
    recorder.limitDescriptors(limit);
    const bool started = recorder.start({"--cameras", cameras, "--recorded-minutes", "1"}, {}, true);
    code = started ? -1 : recorder.process().waitExit();
    std::ifstream in(recorder.logFile());
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string mark = "ulimit -n ";
    const size_t at = log.find(mark);
    return started || at == std::string::npos ? 0 : std::atoi(log.c_str() + at + mark.size());
}

// Under a descriptor limit too low to serve one viewer it starts not at all and names the limit it
// needs; at that limit it serves its camera's viewer and three more at once, each through a tunnel
// (two peers), and tells a peer past what fits 503. It inherits a descriptor numbered above that
// limit, which takes no room under it.
TEST(DemoRecorderDescriptorFloor, IsRefusedBelowItNamingItAndServesOneViewerAtIt) {
    const int above = ::fcntl(STDERR_FILENO, F_DUPFD, 256);   // inherited: F_DUPFD sets no close-on-exec
    ASSERT_GE(above, 256) << std::strerror(errno);
    const std::unique_ptr<const int, void (*)(const int*)> closeAbove(&above, [](const int* fd) { ::close(*fd); });
    int code = 0;
    std::string log;
    const int needed = neededUnder(16, code, log);
    EXPECT_EQ(code, 1) << log;
    ASSERT_GT(needed, 16) << "no limit named: " << log;
    ASSERT_LT(needed, above);
    // What it holds at start varies little from start to start: one below is refused as well.
    int belowCode = 0;
    const int neededAgain = neededUnder(needed - 1, belowCode, log);
    EXPECT_EQ(belowCode, 1) << log;
    EXPECT_GE(neededAgain, needed - 1);

    dud::test::DemoRecorder recorder;
    recorder.limitDescriptors(needed);
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1"})) << recorder.error();
    std::string past;
    const std::vector<std::string> viewers(4, "rtsp://admin:admin@127.0.0.1:" + std::to_string(recorder.httpPort()) + "/stream/CH0");
    EXPECT_TRUE(watchAll(viewers, "http", [&] {
        past = httpExchange(recorder.rtspPort(), "OPTIONS rtsp://127.0.0.1/ RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    })) << "not every viewer served at the limit it named";
    EXPECT_EQ(past.rfind("RTSP/1.0 503 ", 0), 0u) << past;
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "it ended";
}

// At the limit it names, every camera can be watched once, one viewer after another, over each
// transport: the pipelines it keeps prepared then hold what that limit counted for them, one with
// sound and one without, at either quality.
TEST(DemoRecorderDescriptorFloor, ServesEveryCameraOnceOverEachTransportAtIt) {
    int code = 0;
    std::string log;
    const int needed = neededUnder(16, code, log, "2");
    ASSERT_GT(needed, 16) << "no limit named: " << log;
    dud::test::DemoRecorder recorder;
    recorder.limitDescriptors(needed);
    ASSERT_TRUE(recorder.start({"--cameras", "2", "--recorded-minutes", "1"})) << recorder.error();
    // Its TCP sockets: the listening ports, and the peers it has not yet let go.
    const auto tcp = [pid = recorder.process().pid()] {
        const auto sockets = socketsOf(pid);
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& s) { return s.first == "tcp"; });
    };
    const auto listening = tcp();
    for (const char* stream : {"CH0", "CH1", "SCH0", "SCH1"}) {
        for (const char* transport : {"tcp", "udp", "http"}) {
            // One after another: the last viewer's connections are let go first.
            EXPECT_TRUE(waitFor([&] { return tcp() == listening; }, 30'000)) << tcp() << " TCP sockets, " << listening << " listening";
            const int port = std::string(transport) == "http" ? recorder.httpPort() : recorder.rtspPort();
            const std::string url = "rtsp://admin:admin@127.0.0.1:" + std::to_string(port) + "/stream/" + stream;
            EXPECT_TRUE(watch(url, transport).count(AVMEDIA_TYPE_VIDEO)) << stream << " over " << transport << " at " << needed;
        }
    }
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "it ended";
}

// At the limit it names, the demo's own console's wall plays: every camera at once over TCP, then
// over UDP, then through the tunnel, with three more viewers coming and going beside it (each
// watching a camera's other quality over each transport in turn). Every stream of both qualities
// then was watched over UDP and TCP both: what its pipelines hold beyond what it held at ready is
// what the floor counted for them, measured in the process.
TEST(DemoRecorderDescriptorFloor, ServesEveryCameraAtOnceWithThreeMoreViewersOverEachTransportAtIt) {
    constexpr int kCameras = 2;
    constexpr int kMoreViewers = 3;
    int code = 0;
    std::string log;
    const int needed = neededUnder(16, code, log, std::to_string(kCameras));
    ASSERT_GT(needed, 16) << "no limit named: " << log;
    const std::string pipelinesMark = "pipelines up to ";
    const size_t pipelinesAt = log.find(pipelinesMark);
    ASSERT_NE(pipelinesAt, std::string::npos) << log;
    const int pipelines = std::atoi(log.c_str() + pipelinesAt + pipelinesMark.size());
    dud::test::DemoRecorder recorder;
    recorder.limitDescriptors(needed);
    ASSERT_TRUE(recorder.start({"--cameras", std::to_string(kCameras), "--recorded-minutes", "1"})) << recorder.error();
    const pid_t pid = recorder.process().pid();
    const int ready = openDescriptors(pid);
    const auto tcp = [pid] {
        const auto sockets = socketsOf(pid);
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& s) { return s.first == "tcp"; });
    };
    const auto listening = tcp();
    const auto url = [&](const char* transport, const std::string& stream) {
        const int port = std::string(transport) == "http" ? recorder.httpPort() : recorder.rtspPort();
        return "rtsp://admin:admin@127.0.0.1:" + std::to_string(port) + "/stream/" + stream;
    };
    for (const char* transport : {"tcp", "udp", "http"}) {
        SCOPED_TRACE(transport);
        // The last wall's connections are let go first.
        EXPECT_TRUE(waitFor([&] { return tcp() == listening; }, 30'000)) << tcp() << " TCP sockets, " << listening << " listening";
        std::vector<std::string> wall;
        for (int c = 0; c < kCameras; ++c)
            wall.push_back(url(transport, "CH" + std::to_string(c)));
        const bool played = watchAll(wall, transport, [&] {
            std::vector<std::jthread> more;
            for (int v = 0; v < kMoreViewers; ++v)
                more.emplace_back([&, v] {
                    for (const char* each : {"tcp", "udp", "http"}) {
                        const std::string stream = "SCH" + std::to_string(v % kCameras);
                        EXPECT_TRUE(watch(url(each, stream), each).count(AVMEDIA_TYPE_VIDEO))
                            << "viewer " << v << ": " << stream << " over " << each << " beside the wall";
                    }
                });
        });
        EXPECT_TRUE(played) << "the wall over " << transport << " at " << needed;
    }
    EXPECT_TRUE(waitFor([&] { return tcp() == listening && openDescriptors(pid) - ready == pipelines; }, 30'000))
        << openDescriptors(pid) << " held, " << ready << " at ready, the floor counting " << pipelines
        << " for the pipelines";
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "it ended";
}

// The whole answer `fd` hears next: its head and the body its Content-Length names; what came
// before the connection ended or hung for 30 s otherwise.
std::string answerOn(int fd) {
    std::string bytes;
    char buffer[4096];
    pollfd p {fd, POLLIN, 0};
    for (;;) {
        const size_t head = bytes.find("\r\n\r\n");
        if (head != std::string::npos) {
            const size_t named = bytes.find("Content-Length: ");
            const size_t length = named < head ? size_t(std::atol(bytes.c_str() + named + 16)) : 0;
            if (bytes.size() >= head + 4 + length)
                return bytes;
        }
        if (::poll(&p, 1, 30'000) <= 0)
            return bytes;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, size_t(n));
    }
}

// A tunnel's POST half is no newcomer. Beside a crowd of peers without a session, each a step
// further toward one than a tunnel's fresh GET half (a DESCRIBE answered) and as many as leave the
// bound on such peers room for that GET half alone, a real client plays through the tunnel, and no
// peer of the crowd is let go for it.
TEST(DemoRecorderTunnel, PlaysARealClientBesideACrowdOfPeersWithoutASession) {
    constexpr int kCrowd = 95;   // the relay's bound on peers without a session (96), but one
    dud::test::DemoRecorder recorder;
    // A quiet peer is let go after a minute rather than 3 s: the crowd only has to stay.
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1", "--rtsp-relay-ms", "60000,1000"}))
        << recorder.error();
    const std::string describe = "DESCRIBE rtsp://127.0.0.1:" + std::to_string(recorder.rtspPort()) +
                                 "/stream/CH0 RTSP/1.0\r\nCSeq: 1\r\n" + kAccount + "\r\n";
    std::vector<int> crowd;
    for (int i = 0; i < kCrowd; ++i) {
        const int fd = connectTo(recorder.rtspPort());
        ASSERT_GE(fd, 0) << "peer " << i;
        crowd.push_back(fd);
        ASSERT_TRUE(sendAll(fd, describe)) << "peer " << i;
        const std::string answer = answerOn(fd);
        ASSERT_EQ(answer.rfind("RTSP/1.0 200 ", 0), 0u) << "peer " << i << ": " << answer.substr(0, 100);
    }
    const std::set<AVMediaType> types =
        watch("rtsp://admin:admin@127.0.0.1:" + std::to_string(recorder.httpPort()) + "/stream/CH0", "http");
    EXPECT_TRUE(types.count(AVMEDIA_TYPE_VIDEO)) << "the tunnel did not play beside the crowd";
    // One let go for the tunnel was closed as its POST half came, before the client played.
    std::vector<pollfd> peers;
    for (const int fd : crowd)
        peers.push_back({fd, POLLIN, 0});
    EXPECT_EQ(::poll(peers.data(), peers.size(), 0), 0) << "peers of the crowd were let go";
    for (const int fd : crowd)
        ::close(fd);
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "it ended";
}

TEST(DemoRecorderPassword, TakesItFromAFileOrTheEnvironmentNotFromItsCommandLine) {
    const std::string secret = "s3cret-" + std::to_string(::getpid());
    const std::string file = dud::test::tempDir() + "/demo-recorder-password";
    std::ofstream(file) << secret << "\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        {"a file", {"--password-file", file}, {}},
        {"the environment", {}, {"DUD_DEMO_PASSWORD=" + secret}},
    };
    for (const auto& c : cases) {
        dud::test::DemoRecorder recorder;
        std::vector<std::string> args {"--cameras", "1", "--recorded-minutes", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(recorder.start(args, c.env)) << c.name << ": " << recorder.error();
        std::ifstream in("/proc/" + std::to_string(recorder.process().pid()) + "/cmdline", std::ios::binary);
        const std::string commandLine((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(commandLine.find(secret), std::string::npos) << c.name;
        const std::string at = "@127.0.0.1:" + std::to_string(recorder.rtspPort()) + "/stream/CH0";
        EXPECT_FALSE(watch("rtsp://admin:" + secret + at, "tcp").empty()) << c.name;
        EXPECT_TRUE(watch("rtsp://admin:admin" + at, "tcp").empty()) << c.name;
    }
}

} // namespace
