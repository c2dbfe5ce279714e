// The embedded recorder's recording backup, run by hand:
//   RecordBackupBench [minutes] [rounds] [--busy N]
// An hour (or the given minutes) of 4 cameras, one GOP a second, from the recording fixture,
// served by a test recorder in the embedded mode (a process of its own) over loopback. Five
// rounds unless told, each side's order turning from round to round:
//  - the whole backup through the product (the worker of the embedded recorder), timed as its
//    caller waits for it, against plain TCP doing the same exchanges (every index and group
//    request of that backup, one after another, on a connection made in the clock) with the same
//    file reads and writes: the recorder's side answers from the same files with the test
//    recorder's own batch answers, the client's side appends the index records to each ".dat",
//    the header and each group to the data file, and reads each group's record and writes it
//    back. The headline: the medians and their ratio (goal: within 3x), also net of the 0.5 s the
//    backup waits after connecting;
//  - every request of that backup replayed one by one through the remote playback client to
//    the test recorder, and through two floors served by a process of this program from the
//    same files with the same answers (the same sizes on the wire): plain TCP, one thread a side
//    and one write a message (the physical floor), and the same over the connection's first
//    design: 1440-byte writes, a reply longer than 16 packets handed to a send thread and every
//    reply handed from a receive thread to the caller (the floor of that hand-over, which the
//    client now spares a caller waiting for a direct reply: it reads the reply itself). Round
//    trips of each request: medians and their ratios.
// --busy N keeps N processes spinning through the rounds (a loaded machine of the bench's own);
// the load average is printed before and after the rounds.
// Only the first backup goes to a recorder that logs the requests; the rest, replays included,
// to one that writes no log.

#include "BenchSupport.h"

#include <devices/CWndNvrBase.h>
#include <devices/RecordBackup.h>

#include <dovrakin/RemoteRecordings.h>
#include <drumlet/RecordFormats.h>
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
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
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
// client sends for the request (code 17 or 18), padding. A reply: u32 its size, u32 the answer's
// length, the answer the test recorder gives, padding. Both are as long as the protocol's
// messages on the wire.
constexpr size_t kFloorHead = 12;
constexpr size_t kReplyHead = 8;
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
        reply.assign(std::max<size_t>(head[1], out.size() + kReplyHead), 0);
        const uint32_t sizes[2] = {static_cast<uint32_t>(reply.size()), static_cast<uint32_t>(out.size())};
        std::memcpy(reply.data(), sizes, kReplyHead);
        if (!out.empty())
            std::memcpy(reply.data() + kReplyHead, out.data(), out.size());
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
            if (!readAll(m_fd, reinterpret_cast<char*>(&size), 4) || size < kReplyHead || size > kFloorMax)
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

// A local file the plain backup writes, kept open through the run as the backup keeps it through
// its data file.
struct PlainFile {
    int fd = -1;
    uint64_t size = 0;
};

bool pwriteAll(int fd, const void* p, size_t n, uint64_t at) {
    const auto* c = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, c, n, static_cast<off_t>(at));
        if (w <= 0)
            return false;
        c += w;
        n -= static_cast<size_t>(w);
        at += static_cast<uint64_t>(w);
    }
    return true;
}

// The exchanges of the backup over plain TCP to the floor at `port`, with the files written below
// `target` as the backup writes them; the seconds, or -1 when an exchange failed.
double plainBackup(uint16_t port, const std::vector<Request>& requests, const std::string& target) {
    const double t0 = dud::bench::monotonicSeconds();
    const int fd = connectLoopback(port);
    if (fd < 0)
        return -1;
    std::map<std::string, PlainFile> files;
    // The local file of a recorder path: its channel folder and name below the target.
    const auto local = [&](const std::string& remote, const char* extension) -> PlainFile& {
        const fs::path r(remote);
        const std::string path = target + "/" + r.parent_path().filename().string() + "/" +
                                 (extension ? r.stem().string() + extension : r.filename().string());
        PlainFile& f = files[path];
        if (f.fd < 0) {
            fs::create_directories(fs::path(path).parent_path());
            f.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        }
        return f;
    };
    std::vector<char> request, reply;
    bool ok = true;
    for (const Request& r : requests) {
        floorRequest(r, request);
        uint32_t head[2];
        if (!writeAll(fd, request.data(), request.size()) || !readAll(fd, reinterpret_cast<char*>(head), kReplyHead) ||
            head[0] < kReplyHead || head[1] > head[0] - kReplyHead) {
            ok = false;
            break;
        }
        reply.resize(head[0] - kReplyHead);
        if (!readAll(fd, reply.data(), reply.size())) {
            ok = false;
            break;
        }
        const auto* answer = reinterpret_cast<uint8_t*>(reply.data());
        const size_t length = head[1];
        if (!r.group) {
            PlainFile& dat = local(r.name, nullptr);
            if (dat.size == 0) {
                const CRecFunc::st_FileInfo info = CRecFunc::s_F_o_MakeFileInfo(1, "RecordDat");
                ok = ok && pwriteAll(dat.fd, &info, sizeof info, 0);
                dat.size = sizeof info;
            }
            for (size_t at = 0; at + 16 <= length; at += 16)
                std::memset(reply.data() + at + 8, 0, 8);
            ok = ok && pwriteAll(dat.fd, answer, length, dat.size);
            dat.size += length;
            continue;
        }
        PlainFile& data = local(r.name, nullptr);
        if (r.values.size() == 1 && r.values[0] == 0xFFFFFFFFu) {
            const CRecFunc::st_FileInfo info = CRecFunc::s_F_o_MakeFileInfo(0, "RecordImg");
            const uint32_t count = length >= 8 ? dud::drumlet::getU32(answer + 4) : 0;
            ok = ok && count <= length - 8 && pwriteAll(data.fd, &info, sizeof info, 0) &&
                 pwriteAll(data.fd, answer + 8, count, sizeof info);
            data.size = sizeof info + count;
            continue;
        }
        PlainFile& dat = local(r.name, ".dat");
        for (size_t at = 0; ok && at + 8 <= length;) {
            const uint32_t index = dud::drumlet::getU32(answer + at), count = dud::drumlet::getU32(answer + at + 4);
            uint8_t record[16];
            ok = count <= length - at - 8 &&
                 ::pread(dat.fd, record, sizeof record, static_cast<off_t>(16 + 16 * uint64_t(index))) == 16;
            dud::drumlet::putU32(record + 8, static_cast<uint32_t>(data.size));
            dud::drumlet::putU32(record + 12, count);
            ok = ok && pwriteAll(data.fd, answer + at + 8, count, data.size) &&
                 pwriteAll(dat.fd, record, sizeof record, 16 + 16 * uint64_t(index));
            data.size += count;
            at += 9 + static_cast<size_t>(count);
        }
        if (!ok)
            break;
    }
    for (auto& [path, f] : files)
        if (f.fd >= 0)
            ::close(f.fd);
    ::close(fd);
    const double seconds = dud::bench::monotonicSeconds() - t0;
    return ok ? seconds : -1;
}

double loadAverage() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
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
    std::vector<int> numbers;
    int busy = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc)
            busy = std::max(0, std::atoi(argv[++i]));
        else
            numbers.push_back(std::atoi(argv[i]));
    const int minutes = numbers.size() > 0 ? std::max(1, numbers[0]) : 60;
    const int rounds = numbers.size() > 1 ? std::max(1, numbers[1]) : 5;
    const std::string work = fs::temp_directory_path().string() + "/dud-backup-bench." + std::to_string(getpid());
    const std::string root = work + "/rec";

    // The floors' process first, while this one has no other thread: it serves every connection
    // to the plain port plainly, each on a thread of its own, and the one connection to the design
    // port as the protocol's design.
    dud::platform::TcpListener plainListener, designListener;
    if (!plainListener.listen(0x7F000001, 0) || !designListener.listen(0x7F000001, 0))
        return 1;
    const uint16_t plainPort = plainListener.port(), designPort = designListener.port();
    const pid_t floorPid = ::fork();
    if (floorPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::thread design([&] {
            const int fd = designListener.accept(-1);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            FloorAnswers answers {{root}, {}, {}};
            answers.options.embedded = true;
            serveDesign(fd, answers);
            ::close(fd);
        });
        for (;;) {
            const int fd = plainListener.accept(-1);
            if (fd < 0)
                break;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::thread([fd, &root] {
                FloorAnswers answers {{root}, {}, {}};
                answers.options.embedded = true;
                servePlain(fd, answers);
                ::close(fd);
            }).detach();
        }
        design.join();
        _exit(0);
    }
    plainListener.close();
    designListener.close();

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
        dud::platform::CancelToken cancel;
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
        info.pCancel = &cancel;
        CWndNvrBase* nvr = CWndNvrBase::s_F_p_CreateNvrObject(1, nullptr, nullptr);
        const double t0 = dud::bench::monotonicSeconds();
        const int done = nvr->m_F_n_RecordBackup(info);
        const double seconds = dud::bench::monotonicSeconds() - t0;
        CWndNvrBase::s_S_ReleaseNvrObject(&nvr);
        copied = bytesBelow(target + "/B");
        fs::remove_all(target);
        return done ? seconds : -1.0;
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
    if (!floor.connect(0x7F000001, plainPort, 3000))
        return 1;
    const int designFd = connectLoopback(designPort);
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
            if (!client.m_F_b_GetDirectData(&data, &length))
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

    std::vector<double> oursGroup, oursIndex, plainGroup, plainIndex, designGroup, designIndex, backups, plainBackups;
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

    std::vector<pid_t> spinners;
    const double loadBefore = loadAverage();
    for (int i = 0; i < busy; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile uint64_t spins = 0;
            for (;;)
                spins = spins + 1;
        }
        if (pid > 0)
            spinners.push_back(pid);
    }
    if (busy > 0)
        std::this_thread::sleep_for(std::chrono::seconds(20));   // the load average follows
    const double loadAtStart = loadAverage();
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
                const std::string target = work + "/plain" + std::to_string(round);
                const double seconds = plainBackup(plainPort, requests, target);
                fs::remove_all(target);
                ok = ok && seconds >= 0;
                plainBackups.push_back(seconds);
            } else {
                ok = replayDesign(designGroup, designIndex);
            }
            if (!ok) {
                std::fprintf(stderr, "RecordBackupBench: round %d, side %d failed\n", round + 1, side);
                return 1;
            }
        }
        std::printf("  round %d: whole backup %.3f s, plain TCP %.3f s (load %.1f)\n", round + 1, backups.back(),
                    plainBackups.back(), loadAverage());
        std::fflush(stdout);
    }
    const double loadAtEnd = loadAverage();
    for (const pid_t pid : spinners) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    client.m_S_Uninit();
    floor.close();
    ::shutdown(designFd, SHUT_WR);
    ::kill(floorPid, SIGKILL);
    ::waitpid(floorPid, nullptr, 0);

    const double ob = median(backups), op = median(plainBackups);
    // What the backup's steps give: a wait of 0.5 s once connected, before the list is asked for.
    constexpr double kConnectWaitSeconds = 0.5;
    std::printf("Backup of %d min of %d cameras (320x240, 5 fps, 1-s GOPs): %zu data files, %.2f MB recorded, "
                "%.2f MB backed up, %zu requests; %d rounds, alternating; %s, load average %.1f before, %.1f at the "
                "first round, %.1f after the last\n",
                minutes, kCameras, files, bytes / 1e6, copied / 1e6, requests.size(), rounds,
                busy > 0 ? (std::to_string(busy) + " processes kept spinning").c_str() : "no load of the bench's own",
                loadBefore, loadAtStart, loadAtEnd);
    std::printf("  whole backup %.3f s (median), plain TCP doing the same exchanges with the same file reads and "
                "writes %.3f s: %.2fx (goal within 3x); net of the backup's %.1f s wait after connecting %.2fx\n"
                "    per request %.3f ms against %.3f ms\n",
                ob, op, op > 0 ? ob / op : 0.0, kConnectWaitSeconds, op > 0 ? (ob - kConnectWaitSeconds) / op : 0.0,
                ob * 1000 / double(requests.size()), op * 1000 / double(requests.size()));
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
    std::printf("  the same requests replayed one by one, the same files read by the test recorder's answers on "
                "every side; group requests %.0f B asked, %.0f B answered on the wire (mean)\n",
                groups ? static_cast<double>(requestWire) / groups : 0.0,
                groups ? static_cast<double>(replyWire) / groups : 0.0);
    row("group", groups, oursGroup, designGroup, plainGroup);
    row("index", requests.size() - groups, oursIndex, designIndex, plainIndex);
    fs::remove_all(work);
    return 0;
}
