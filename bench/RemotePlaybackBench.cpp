// The playback index loader and the remote playback protocol, run by hand:
//   RemotePlaybackBench [work folder, default a temporary one]
// 1. Index loading of one channel over 24 hours (144 files of 10 minutes, 1-second GOPs)
//    against reading the same index files with plain read() calls: the ratio (goal: within 3x).
// 2. Every GOP of ten minutes of one channel at 16 Mbit/s fetched through the protocol over
//    loopback against the same bytes through the local loader: MB/s side by side (goal: the
//    protocol at least 32 MB/s, 16 channels of 4 Mbit/s four times over).

#include <drumlet/CLoadDataByFile.h>
#include <drumlet/CRecord.h>
#include <sarnoth/CEnvObj.h>
#include <tolliver/CRPBProc.h>

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Records test footage through the real writer, then times reading it back in two ways.
// indexLoading covers a day of tiny frames and sets the loader against raw reads of the index
// files. gopFetch covers ten minutes of large frames and sets the local loader against a client
// and a server joined by a loopback socket in this one process. Both share one environment object,
// whose record root is pointed at a new subfolder before each recording, so their files stay
// apart.
constexpr uint64_t kT0 = 1406678400000;   // 2014-07-30 00:00 UTC

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// `seconds` of channel `channel`: one key frame of `bytes` a second, 10-minute files.
void record(MyLib::CEnvObj& env, const std::string& root, int channel, int seconds, size_t bytes) {
    MyLib::SYS_INFO_S* sys = env.m_F_p_GetShmSystem();
    sys->RecordEnable = 1;
    std::snprintf(sys->RecordRoot, sizeof sys->RecordRoot, "%s", root.c_str());
    // 1,073,741,824 bytes. The day's frames add up to 38,400 bytes in ten minutes, far below it,
    // while the 2,000,000 byte frames pass it after 536 seconds.
    sys->MaxFileSize = 1 << 30;
    sys->FileSpanMs = 600'000;
    sys->PreAlarmFileSpanMs = 20'000;
    env.m_F_p_GetShmCamInfo(channel, true)->RecordMode = 1;
    MyLib::FILE_HEADER header {};
    std::snprintf(header.szCamName, sizeof header.szCamName, "Bench");
    header.nChannel = static_cast<uint8_t>(channel);
    header.nWidth = 1920;
    header.nHeight = 1080;
    header.nEncoding = 24;
    header.nFourCC = dud::drumlet::fourCC("H264");
    std::vector<unsigned char> frame(bytes, 0x5A);
    MyLib::CRecord writer(&env);
    for (int s = 0; s < seconds; ++s)
        writer.m_S_Write(MyLib::RECORD_VIDEO, &header, kT0 + static_cast<uint64_t>(s) * 1000, frame.data(),
                         static_cast<unsigned>(frame.size()), true, 0, 0);
}

// Collects the paths before any timing, so the plain reads are not charged for walking the
// folders.
std::vector<std::string> indexFiles(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".dat")
            out.push_back(e.path().string());
    return out;
}

void indexLoading(MyLib::CEnvObj& env, const std::string& work) {
    const std::string root = work + "/day";
    // The frames are only 64 bytes because just the index is timed; its size depends on the 86,400
    // GOPs, not on the picture data.
    record(env, root, 0, 86'400, 64);
    std::vector<std::string> roots {root};
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    char mask[] = "11111";
    MyDef::st_PB_SearchInfo search {kT0, kT0 + 86'400'000 - 1, mask, 0};
    const auto files = indexFiles(root);
    constexpr int kRounds = 20;
    // Starts above any real time, so the first round replaces both. The lowest of 20 rounds is
    // kept for each side, which drops rounds that other activity slowed down.
    double loader = 1e9, plain = 1e9;
    uint32_t gops = 0;
    size_t bytes = 0;
    for (int r = 0; r < kRounds; ++r) {
        double t = now();
        // A new loader in each round, so no index is carried over. It lives to the end of the
        // round, which leaves its destruction out of both times.
        MyLib::CLoadDataByFile load;
        load.m_S_SetPathInfo(&paths);
        load.m_S_LoadIndex(&search);
        loader = std::min(loader, now() - t);
        // The table begins with the number of GOPs.
        gops = dud::drumlet::getU32(load.m_F_p_GetIndexTable_V());
        t = now();
        // Reset in each round, so the printed size is that of one pass over the files.
        bytes = 0;
        std::vector<char> buffer(1 << 16);
        for (const std::string& f : files) {
            const int fd = ::open(f.c_str(), O_RDONLY);
            ssize_t n;
            // Ends at the end of the file, where read gives 0, and also on an error, where it
            // gives -1.
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
                bytes += static_cast<size_t>(n);
            ::close(fd);
        }
        plain = std::min(plain, now() - t);
    }
    std::printf("index loading, 24 h in %zu index files (%u GOPs, %zu bytes): loader %.2f ms, plain reads %.2f ms, "
                "ratio %.2f (goal <= 3)\n",
                files.size(), gops, bytes, loader * 1e3, plain * 1e3, loader / plain);
}

// Tallies what the client receives. The members are atomic because gopFetch polls them while
// replies are still being counted.
struct Collector {
    std::atomic<size_t> bytes {0};
    std::atomic<uint32_t> gops {0};
    // A static function, so it can be stored as a plain callback; the user pointer brings the
    // object back. Replies with a negative code are not counted.
    static void callback(void* user, char*, int length, int code, int) {
        auto* self = static_cast<Collector*>(user);
        if (code >= 0) {
            // Bytes are added before the GOP is counted, so once the waiting side sees the full
            // count, the byte total is complete too.
            self->bytes += static_cast<size_t>(length);
            ++self->gops;
        }
    }
};

// The local pass comes first, and its GOP count decides how many are requested remotely and when
// the wait ends.
void gopFetch(MyLib::CEnvObj& env, const std::string& work) {
    const std::string root = work + "/fetch";
    record(env, root, 1, 600, 2'000'000);   // 16 Mbit/s in 1-second GOPs
    std::vector<std::string> roots {root};
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    char mask[] = "11111";
    MyDef::st_PB_SearchInfo search {kT0, kT0 + 600'000, mask, 1};

    MyLib::CLoadDataByFile local;
    local.m_S_SetPathInfo(&paths);
    local.m_S_LoadIndex(&search);
    const uint8_t* index = local.m_F_p_GetIndexTable_V();
    const uint32_t count = dud::drumlet::getU32(index);
    double t = now();
    size_t localBytes = 0;
    for (uint32_t g = 0; g < count; ++g) {
        // The table is a 4-byte count followed by 18-byte entries, with the GOP's length in the
        // last four bytes of each. For g = 2 it is read at offset 4 + 36 + 14 = 54.
        const uint32_t length = dud::drumlet::getU32(index + 4 + g * 18 + 14);
        std::vector<char> buffer(length);
        local.m_F_n_LoadVideoGOP(g, buffer.data(), static_cast<int>(length));
        localBytes += length;
    }
    const double localSeconds = now() - t;

    dud::platform::TcpListener listener;
    // Port 0 lets the system pick a free port, which the client then asks the listener for.
    // Listening must begin before the connecting thread starts.
    listener.listen(0x7F000001, 0);
    MyLib::CRPBProc client;
    Collector collector;
    // Set before connecting, so the callback is in place for the first reply.
    client.m_pCallbackUser = &collector;
    client.m_pReplyCallback = &Collector::callback;
    // Connecting needs its own thread because accept blocks this one until the client arrives.
    std::thread connect([&] { client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", listener.port(), 3000, 0); });
    MyLib::CRPBProc server(listener.accept(-1), &paths);
    connect.join();
    server.m_S_Init(nullptr);
    client.m_S_RequestIndex(&search, false);
    // Waits for the replies to the index request, so that exchange stays out of the GOP time
    // started below.
    while (client.m_F_n_GetReplyCount() < 6)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t = now();
    std::vector<unsigned long> ids(count);
    for (uint32_t g = 0; g < count; ++g)
        ids[g] = g;
    // Requests all GOPs in one call, so the time is not made up of one round trip after another.
    // The id array stays alive through the wait.
    client.m_S_RequestGOP(1, count, ids.data());
    // Polls once a millisecond, which adds little to a transfer of about 1.2 GB.
    while (collector.gops < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double remoteSeconds = now() - t;
    std::printf("GOP fetch, %u GOPs of 2 MB: local loader %.1f MB/s, protocol over loopback %.1f MB/s "
                "(goal >= 32 MB/s)\n",
                count, localBytes / localSeconds / 1e6, collector.bytes / remoteSeconds / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    std::string work = argc > 1 ? argv[1] : "";
    if (work.empty()) {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a literal.
        char pattern[] = "/tmp/rpbbench-XXXXXX";
        work = ::mkdtemp(pattern);
    }
    MyLib::CEnvObj env;
    // Both benchmarks write their settings into the shared system record, so nothing can run
    // without it.
    if (!env.m_F_n_Init(true)) {
        std::fprintf(stderr, "no system record\n");
        return 1;
    }
    indexLoading(env, work);
    gopFetch(env, work);
    if (argc <= 1)
        fs::remove_all(work);
    return 0;
}
