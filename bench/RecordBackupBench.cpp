// The embedded recorder's recording backup, run by hand:
//   RecordBackupBench [minutes] [rounds]
// An hour (or the given minutes) of 4 cameras, one GOP a second, from the recording fixture,
// served by a test recorder in the embedded mode (a process of its own) over loopback.
// Each round, in alternating order:
//  - the whole backup through the product (the worker of the embedded recorder) beside `cp -r`
//    of the same recording tree: wall times, and seconds per megabyte written on each side;
//  - every batch request that backup made (index batches, code 17, and group batches, code 18),
//    replayed one by one through the remote playback client to the test recorder, and through two
//    floors served by a process of this program from the same files with the test recorder's own
//    batch answers (the same bytes read, the same sizes on the wire): plain TCP, one thread a
//    side and one write a message (the physical floor), and the same over the connection's
//    design: 1440-byte writes, a reply longer than 16 packets handed to a send thread and every
//    reply handed from a receive thread to the caller (the floor the protocol's threads set).
//    Round trips of each request: medians and their ratios (goal: group requests within 3x of
//    plain TCP).
// Only the first backup goes to a recorder that logs the requests; the rest, replays included,
// to one that writes no log.

#include "BenchSupport.h"

#include <devices/CWndNvrBase.h>
#include <devices/RecordBackup.h>

#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <rpbserve/BackupAnswers.h>
#include <tolliver/CRPBProc.h>
#include <tolliver/RpbPackets.h>

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kT0 = 1406678400000 + 36'000'000;   // 2014-07-30 10:00 UTC
constexpr int kCameras = 4;
constexpr size_t kFloorMax = 64u << 20;

uint64_t bytesBelow(const std::string& folder) {
    uint64_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file())
            n += e.file_size();
    return n;
}

// Bytes on the wire of a message of `content` bytes: whole packets.
size_t wireBytes(size_t content) { return (1 + MyLib::CRPBProc::m_F_n_CalPayloadCount(static_cast<uint32_t>(content))) * RPBDef::kPacketSize; }

bool readAll(int fd, char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}
bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

struct Request {
    bool group = false;      // code 18 (else 17)
    std::string name;
    std::vector<unsigned long> values;   // 17: first, count; 18: indices
    std::vector<uint8_t> content;        // as the client sends it
    size_t requestWire = 0;
    size_t replyWire = 0;
};

std::vector<Request> readLog(const std::string& path) {
    std::vector<Request> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int code = 0;
        Request r;
        words >> code >> r.name;
        for (unsigned long v; words >> v;)
            r.values.push_back(v);
        r.group = code == 18;
        if (code == 17 && r.values.size() == 2)
            r.content = dud::tolliver::requestBackupDat(r.name.c_str(), static_cast<int>(r.values[0]),
                                                        static_cast<int>(r.values[1]));
        else if (code == 18 && !r.values.empty())
            r.content = dud::tolliver::requestBackupImg(r.name.c_str(), r.values.data(), static_cast<int>(r.values.size()));
        else
            continue;
        r.requestWire = wireBytes(r.content.size());
        out.push_back(std::move(r));
    }
    return out;
}

// A floor request: u32 its size, u32 the reply's size, u32 the content's length, the content the
// client sends for the request (code 17 or 18), padding. A reply: u32 its size, the answer the
// test recorder gives, padding. Both are as long as the protocol's messages on the wire.
constexpr size_t kFloorHead = 12;
constexpr size_t kPacket = RPBDef::kPacketSize;

// The test recorder's own answers, read from the same files with the same open-file cache.
struct FloorAnswers {
    std::vector<std::string> roots;
    dud::rpbserve::BackupOptions options;
    dud::rpbserve::BatchFiles files;

    // The reply to `request` (whole, head included).
    void answer(const std::vector<char>& request, std::vector<char>& reply) {
        uint32_t head[3];
        std::memcpy(head, request.data(), kFloorHead);
        const auto* content = reinterpret_cast<const uint8_t*>(request.data() + kFloorHead);
        std::vector<uint8_t> out;
        std::string line;
        if (content[0] == RPBDef::CMD_BACKUP_DAT)
            dud::rpbserve::answerIndexBatch(roots, options, content, head[2], out, line, &files);
        else
            dud::rpbserve::answerGopBatch(roots, options, content, head[2], out, line, &files);
        reply.assign(std::max<size_t>(head[1], out.size() + 4), 0);
        const auto size = static_cast<uint32_t>(reply.size());
        std::memcpy(reply.data(), &size, 4);
        if (!out.empty())
            std::memcpy(reply.data() + 4, out.data(), out.size());
    }
};

bool readRequest(int fd, std::vector<char>& request) {
    uint32_t head[3];
    if (!readAll(fd, reinterpret_cast<char*>(head), kFloorHead) || head[0] > kFloorMax || head[1] > kFloorMax ||
        head[2] == 0 || head[0] < kFloorHead + head[2])
        return false;
    request.resize(head[0]);
    std::memcpy(request.data(), head, kFloorHead);
    return readAll(fd, request.data() + kFloorHead, head[0] - kFloorHead);
}

// One write a packet, as the protocol hands its packets to the socket.
bool writePackets(int fd, const std::vector<char>& bytes) {
    for (size_t at = 0; at < bytes.size(); at += kPacket)
        if (!writeAll(fd, bytes.data() + at, std::min(kPacket, bytes.size() - at)))
            return false;
    return true;
}

// The physical floor: one thread reads, answers and writes the reply in one write.
void servePlain(int fd, FloorAnswers& answers) {
    std::vector<char> request, reply;
    while (readRequest(fd, request)) {
        answers.answer(request, reply);
        if (!writeAll(fd, reply.data(), reply.size()))
            return;
    }
}

// The protocol's server without its packets' contents: the receiving thread answers; a reply of
// up to 16 packets leaves from there, a longer one from a send thread.
void serveDesign(int fd, FloorAnswers& answers) {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<char>> queue;   // guarded by mutex, with done
    bool done = false;
    std::thread sender([&] {
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return done || !queue.empty(); });
            if (queue.empty())
                return;
            const std::vector<char> reply = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            writePackets(fd, reply);
        }
    });
    std::vector<char> request, reply;
    while (readRequest(fd, request)) {
        answers.answer(request, reply);
        if (reply.size() <= MyLib::CRPBProc::kDirectWriteBytes) {
            writePackets(fd, reply);
            continue;
        }
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(reply));
        }
        wake.notify_one();
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_one();
    sender.join();
}

int connectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(0x7F000001);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// The protocol's client without its packets' contents: the caller writes its short request
// itself, a receive thread reads each reply and hands it to the caller.
class DesignClient {
public:
    explicit DesignClient(int fd) : m_fd(fd), m_receiver([this] { receive(); }) {}
    ~DesignClient() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_receiver.join();
        ::close(m_fd);
    }
    DesignClient(const DesignClient&) = delete;
    DesignClient& operator=(const DesignClient&) = delete;

    bool roundTrip(const std::vector<char>& request, std::vector<char>& reply) {
        if (!writePackets(m_fd, request))
            return false;
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_ready || m_lost; });
        if (!m_ready)
            return false;
        reply.swap(m_reply);
        m_ready = false;
        return true;
    }

private:
    void receive() {
        for (;;) {
            uint32_t size = 0;
            if (!readAll(m_fd, reinterpret_cast<char*>(&size), 4) || size < 4 || size > kFloorMax)
                break;
            std::vector<char> r(size);
            std::memcpy(r.data(), &size, 4);
            if (!readAll(m_fd, r.data() + 4, size - 4))
                break;
            {
                std::lock_guard lock(m_mutex);
                m_reply = std::move(r);
                m_ready = true;
            }
            m_wake.notify_one();
        }
        {
            std::lock_guard lock(m_mutex);
            m_lost = true;
        }
        m_wake.notify_one();
    }

    const int m_fd;
    std::mutex m_mutex;   // guards m_reply, m_ready and m_lost
    std::condition_variable m_wake;
    std::vector<char> m_reply;
    bool m_ready = false;
    bool m_lost = false;
    std::thread m_receiver;
};

// The floor request of `r`.
void floorRequest(const Request& r, std::vector<char>& request) {
    request.assign(r.requestWire, 0x5A);
    const uint32_t head[3] = {static_cast<uint32_t>(r.requestWire), static_cast<uint32_t>(r.replyWire),
                              static_cast<uint32_t>(r.content.size())};
    std::memcpy(request.data(), head, kFloorHead);
    std::memcpy(request.data() + kFloorHead, r.content.data(), r.content.size());
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

} // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string work = fs::temp_directory_path().string() + "/dud-backup-bench." + std::to_string(getpid());
    const std::string root = work + "/rec";

    // The floors' process first, while this one has no other thread: the first connection it
    // accepts is served plain, the second as the protocol's design.
    dud::platform::TcpListener floorListener;
    if (!floorListener.listen(0x7F000001, 0))
        return 1;
    const uint16_t floorPort = floorListener.port();
    const pid_t floorPid = ::fork();
    if (floorPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int plainFd = floorListener.accept(-1);
        const int designFd = floorListener.accept(-1);
        const int one = 1;
        ::setsockopt(plainFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(designFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        FloorAnswers plainAnswers {{root}, {}, {}}, designAnswers {{root}, {}, {}};
        plainAnswers.options.embedded = designAnswers.options.embedded = true;
        std::thread plain([&] { servePlain(plainFd, plainAnswers); });
        serveDesign(designFd, designAnswers);
        plain.join();
        _exit(0);
    }
    floorListener.close();

    QApplication app(argc, argv);
    dud::bench::usePrivateNamespace();
    fs::create_directories(work);
    {
        dud::test::RecFixture fixture({root});
        for (int channel = 0; channel < kCameras; ++channel) {
            dud::test::VideoPlan plan;
            plan.channel = channel;
            plan.startMs = kT0;
            plan.seconds = minutes * 60;
            plan.fps = 5;
            plan.gopFrames = 5;
            plan.width = 320;
            plan.height = 240;
            fixture.writeVideo(plan);
        }
    }
    // The embedded recorder keeps versioned indexes.
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".img") {
            dud::test::RecFixture::toVersionedIndex(e.path().string());
            ++files;
        }
    const uint64_t bytes = bytesBelow(root);

    const std::string log = work + "/requests.log";
    dud::test::RpbRecorderOptions options;
    options.roots = {root};
    options.embedded = true;
    std::string types = "11111", channels(64, '0');
    for (int c = 0; c < kCameras; ++c)
        channels[static_cast<size_t>(c)] = '1';

    auto backup = [&](int port, int round, uint64_t& copied) {
        const std::string target = work + "/target" + std::to_string(round);
        fs::create_directories(target);
        std::vector<std::string> map;
        dud::devices::BackupProgress progress;
        std::atomic<bool> keep {true};
        stDef_RecordBackupInfo info;
        info.sTargetFolder = target;
        info.sBackupName = "B";
        info.nStartTm = kT0;
        info.nEndTm = kT0 + static_cast<uint64_t>(minutes) * 60'000;
        info.pRecordType = types.c_str();
        info.pChannel = channels.c_str();
        info.sAddress = "127.0.0.1";
        info.nPort = port;
        info.pChannelMap = &map;
        info.pProgress = &progress;
        info.pKeepRunning = &keep;
        CWndNvrBase* nvr = CWndNvrBase::s_F_p_CreateNvrObject(1, nullptr, nullptr);
        const double t0 = dud::bench::monotonicSeconds();
        const int done = nvr->m_F_n_RecordBackup(info);
        const double seconds = dud::bench::monotonicSeconds() - t0;
        CWndNvrBase::s_S_ReleaseNvrObject(&nvr);
        copied = bytesBelow(target + "/B");
        fs::remove_all(target);
        return done ? seconds : -1.0;
    };
    auto copy = [&] {
        dud::bench::Spawned cp;
        const double t0 = dud::bench::monotonicSeconds();
        cp.start("/bin/cp", {"-r", root, work + "/cp"});
        cp.reap();
        const double seconds = dud::bench::monotonicSeconds() - t0;
        fs::remove_all(work + "/cp");
        return seconds;
    };

    // The first backup, to a recorder that logs them, makes the requests the replays use.
    uint64_t copied = 0;
    {
        dud::test::RpbRecorder logging;
        dud::test::RpbRecorderOptions logged = options;
        logged.requestLog = log;
        if (!logging.start(logged) || backup(logging.port(), 0, copied) < 0) {
            std::fprintf(stderr, "RecordBackupBench: the first backup failed\n");
            return 1;
        }
    }
    std::vector<Request> requests = readLog(log);
    size_t groups = 0;
    for (const Request& r : requests)
        groups += r.group;

    dud::test::RpbRecorder recorder;
    if (!recorder.start(options)) {
        std::fprintf(stderr, "RecordBackupBench: the test recorder did not start\n");
        return 1;
    }
    MyLib::CRPBProc client;
    if (client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", recorder.port(), 3000, 0) != 1)
        return 1;
    dud::platform::HttpSocket floor;
    if (!floor.connect(0x7F000001, floorPort, 3000))
        return 1;
    const int designFd = connectLoopback(floorPort);
    if (designFd < 0)
        return 1;
    DesignClient design(designFd);
    std::vector<char> request, reply;

    // Replays every request through the protocol; reply sizes are taken on the first pass.
    auto replayOurs = [&](std::vector<double>& groupMs, std::vector<double>& indexMs) {
        for (Request& r : requests) {
            const double t0 = dud::bench::monotonicSeconds();
            if (r.group)
                client.m_S_RequestBackupImg(r.name.c_str(), r.values.data(), static_cast<int>(r.values.size()));
            else
                client.m_S_RequestBackupDat(r.name.c_str(), static_cast<int>(r.values[0]), static_cast<int>(r.values[1]));
            char* data = nullptr;
            int length = 0;
            if (!client.m_F_b_GetDirectData(&data, &length, nullptr))
                return false;
            (r.group ? groupMs : indexMs).push_back((dud::bench::monotonicSeconds() - t0) * 1000);
            if (!r.replyWire)
                r.replyWire = wireBytes(static_cast<size_t>(length));
        }
        return true;
    };
    auto replayPlain = [&](std::vector<double>& groupMs, std::vector<double>& indexMs) {
        for (const Request& r : requests) {
            floorRequest(r, request);
            reply.resize(r.replyWire);
            const double t0 = dud::bench::monotonicSeconds();
            if (!floor.sendAll(request.data(), request.size(), 3000))
                return false;
            size_t got = 0;
            while (got < reply.size()) {
                if (floor.waitReadable(3000) != dud::platform::HttpSocket::Wait::Ready)
                    return false;
                const ssize_t n = floor.receive(reply.data() + got, reply.size() - got);
                if (n == 0 || n == -2)
                    return false;
                if (n > 0)
                    got += static_cast<size_t>(n);
            }
            (r.group ? groupMs : indexMs).push_back((dud::bench::monotonicSeconds() - t0) * 1000);
        }
        return true;
    };
    auto replayDesign = [&](std::vector<double>& groupMs, std::vector<double>& indexMs) {
        for (const Request& r : requests) {
            floorRequest(r, request);
            const double t0 = dud::bench::monotonicSeconds();
            if (!design.roundTrip(request, reply) || reply.size() != r.replyWire)
                return false;
            (r.group ? groupMs : indexMs).push_back((dud::bench::monotonicSeconds() - t0) * 1000);
        }
        return true;
    };

    std::vector<double> oursGroup, oursIndex, plainGroup, plainIndex, designGroup, designIndex, backups, copies;
    // Sizes first (not counted), then the rounds.
    {
        std::vector<double> a, b;
        if (!replayOurs(a, b)) {
            std::fprintf(stderr, "RecordBackupBench: a replayed request had no reply\n");
            return 1;
        }
    }
    size_t requestWire = 0, replyWire = 0;
    for (const Request& r : requests)
        if (r.group) {
            requestWire += r.requestWire;
            replyWire += r.replyWire;
        }
    for (int round = 0; round < rounds; ++round) {
        // Ours, plain, design in a turning order.
        for (int step = 0; step < 3; ++step) {
            const int side = (step + round) % 3;
            bool ok = true;
            if (side == 0) {
                ok = replayOurs(oursGroup, oursIndex);
                const double seconds = backup(recorder.port(), round + 1, copied);
                ok = ok && seconds >= 0;
                backups.push_back(seconds);
            } else if (side == 1) {
                ok = replayPlain(plainGroup, plainIndex);
                copies.push_back(copy());
            } else {
                ok = replayDesign(designGroup, designIndex);
            }
            if (!ok) {
                std::fprintf(stderr, "RecordBackupBench: round %d, side %d failed\n", round + 1, side);
                return 1;
            }
        }
    }
    client.m_S_Uninit();
    floor.close();
    ::shutdown(designFd, SHUT_WR);
    ::waitpid(floorPid, nullptr, 0);

    const double ob = median(backups), oc = median(copies);
    std::printf("Backup of %d min of %d cameras (320x240, 5 fps, 1-s GOPs): %zu data files, %.2f MB recorded, "
                "%.2f MB backed up; %d rounds, alternating\n",
                minutes, kCameras, files, bytes / 1e6, copied / 1e6, rounds);
    std::printf("  whole backup %.3f s (median), cp -r %.3f s: %.1fx; per MB written %.1f ms against %.1f ms: %.1fx\n",
                ob, oc, oc > 0 ? ob / oc : 0.0, ob * 1e9 / double(copied), oc * 1e9 / double(bytes),
                oc > 0 ? (ob / double(copied)) / (oc / double(bytes)) : 0.0);
    const auto row = [&](const char* what, size_t count, const std::vector<double>& ours,
                         const std::vector<double>& design, const std::vector<double>& plain) {
        const double o = median(ours), d = median(design), p = median(plain);
        std::printf("  %zu %s requests a backup, round trip median (p90) in ms: protocol %.3f (%.3f), design floor "
                    "%.3f (%.3f), plain TCP %.3f (%.3f)\n"
                    "    protocol over plain TCP %.2fx, design floor over plain TCP %.2fx, protocol over design "
                    "floor %.2fx\n",
                    count, what, o, percentile(ours, 0.9), d, percentile(design, 0.9), p, percentile(plain, 0.9),
                    p > 0 ? o / p : 0.0, p > 0 ? d / p : 0.0, d > 0 ? o / d : 0.0);
    };
    std::printf("  the same requests, the same files read by the test recorder's answers on every side; group "
                "requests %.0f B asked, %.0f B answered on the wire (mean)\n",
                groups ? static_cast<double>(requestWire) / groups : 0.0,
                groups ? static_cast<double>(replyWire) / groups : 0.0);
    row("group", groups, oursGroup, designGroup, plainGroup);
    row("index", requests.size() - groups, oursIndex, designIndex, plainIndex);
    fs::remove_all(work);
    return 0;
}
