// The embedded recorder's recording backup, run by hand:
//   RecordBackupBench [minutes] [rounds]
// An hour (or the given minutes) of 4 cameras, one GOP a second, from the recording fixture,
// served by a test recorder in the embedded mode (a process of its own) over loopback.
// Each round, in alternating order:
//  - the whole backup through the product (the worker of the embedded recorder) beside `cp -r`
//    of the same recording tree: wall times and their ratio;
//  - every batch request that backup made (index batches, code 17, and group batches, code 18),
//    replayed through the remote playback client one by one, beside a plain request/reply of the
//    same sizes on the wire over a loopback TCP socket to a process that only answers (the
//    physical floor): the round trip of each request, medians and their ratio (goal: group
//    requests within 3x).

#include "BenchSupport.h"

#include <devices/CWndNvrBase.h>
#include <devices/RecordBackup.h>

#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <tolliver/CRPBProc.h>

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <cstring>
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
        if ((code == 17 && r.values.size() == 2) || (code == 18 && !r.values.empty()))
            out.push_back(std::move(r));
    }
    return out;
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

    // The floor's process first, while this one has no other thread: each request starts with
    // its own size and the reply's (u32 each); it reads the request whole and writes the reply.
    std::vector<char> floorBuffer(kFloorMax);
    dud::platform::TcpListener floorListener;
    if (!floorListener.listen(0x7F000001, 0))
        return 1;
    const uint16_t floorPort = floorListener.port();
    const pid_t floorPid = ::fork();
    if (floorPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fd = floorListener.accept(-1);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char* b = floorBuffer.data();
        for (;;) {
            uint32_t sizes[2];
            if (!readAll(fd, reinterpret_cast<char*>(sizes), 8) || sizes[0] < 8 || sizes[0] > kFloorMax ||
                sizes[1] > kFloorMax || !readAll(fd, b, sizes[0] - 8) || !writeAll(fd, b, sizes[1]))
                _exit(0);
        }
    }
    floorListener.close();

    QApplication app(argc, argv);
    dud::bench::usePrivateNamespace();
    const std::string work = fs::temp_directory_path().string() + "/dud-backup-bench." + std::to_string(getpid());
    const std::string root = work + "/rec";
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
    dud::test::RpbRecorder recorder;
    dud::test::RpbRecorderOptions options;
    options.roots = {root};
    options.embedded = true;
    options.requestLog = log;
    if (!recorder.start(options)) {
        std::fprintf(stderr, "RecordBackupBench: the test recorder did not start\n");
        return 1;
    }
    std::string types = "11111", channels(64, '0');
    for (int c = 0; c < kCameras; ++c)
        channels[static_cast<size_t>(c)] = '1';

    auto backup = [&](int round, uint64_t& copied) {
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
        info.nPort = recorder.port();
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

    // The first backup makes the request log the replays use.
    uint64_t copied = 0;
    if (backup(0, copied) < 0) {
        std::fprintf(stderr, "RecordBackupBench: the backup failed\n");
        return 1;
    }
    std::vector<Request> requests = readLog(log);
    size_t groups = 0;
    for (const Request& r : requests)
        groups += r.group;

    MyLib::CRPBProc client;
    if (client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", recorder.port(), 3000, 0) != 1)
        return 1;
    dud::platform::HttpSocket floor;
    if (!floor.connect(0x7F000001, floorPort, 3000))
        return 1;
    std::vector<char> request, reply;

    // Replays every request through the protocol; sizes are taken on the first pass.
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
            if (!r.requestWire) {
                const size_t content = r.group ? 4 + 4 * r.values.size() + r.name.size() + 1 : 9 + r.name.size() + 1;
                r.requestWire = wireBytes(content);
                r.replyWire = wireBytes(static_cast<size_t>(length));
            }
        }
        return true;
    };
    auto replayFloor = [&](std::vector<double>& groupMs, std::vector<double>& indexMs) {
        for (const Request& r : requests) {
            request.assign(r.requestWire, 0x5A);
            const uint32_t sizes[2] = {static_cast<uint32_t>(r.requestWire), static_cast<uint32_t>(r.replyWire)};
            std::memcpy(request.data(), sizes, 8);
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

    std::vector<double> oursGroup, oursIndex, floorGroup, floorIndex, backups, copies;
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
        const bool oursFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == oursFirst) {
                if (!replayOurs(oursGroup, oursIndex))
                    return 1;
                const double seconds = backup(round + 1, copied);
                if (seconds < 0)
                    return 1;
                backups.push_back(seconds);
            } else {
                if (!replayFloor(floorGroup, floorIndex))
                    return 1;
                copies.push_back(copy());
            }
        }
    }
    client.m_S_Uninit();
    floor.close();
    ::waitpid(floorPid, nullptr, 0);

    const double og = median(oursGroup), fg = median(floorGroup), oi = median(oursIndex), fi = median(floorIndex);
    const double ob = median(backups), oc = median(copies);
    std::printf("Backup of %d min of %d cameras (320x240, 5 fps, 1-s GOPs): %zu data files, %.2f MB recorded, "
                "%.2f MB backed up; %d rounds, alternating\n",
                minutes, kCameras, files, bytes / 1e6, copied / 1e6, rounds);
    std::printf("  whole backup %.3f s (median), cp -r %.3f s: %.1fx\n", ob, oc, oc > 0 ? ob / oc : 0.0);
    std::printf("  %zu group requests a backup (mean %.0f B asked, %.0f B answered on the wire):\n", groups,
                groups ? static_cast<double>(requestWire) / groups : 0.0, groups ? static_cast<double>(replyWire) / groups : 0.0);
    std::printf("    round trip median %.3f ms (p90 %.3f) vs plain TCP %.3f ms (p90 %.3f): %.2fx\n", og,
                percentile(oursGroup, 0.9), fg, percentile(floorGroup, 0.9), fg > 0 ? og / fg : 0.0);
    std::printf("  %zu index requests a backup: median %.3f ms vs plain TCP %.3f ms: %.2fx\n", requests.size() - groups, oi, fi,
                fi > 0 ? oi / fi : 0.0);
    fs::remove_all(work);
    return 0;
}
