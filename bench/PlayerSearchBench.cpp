// The player's backup and day search, run by hand:
//   PlayerSearchBench [source MB, default 2048] [work folder, default a temporary one]
// 1. A backup of a recording tree of that size (8 channels of 4 Mbit/s frames written through
//    CRecord) through CPBBackup, against `cp -r` of the same tree: throughput ratio (goal: the
//    backup at least 0.8 of cp's).
// 2. The normal search page's day search of 64 channels (one hour of recordings each) against
//    plain reads of the same catalogue and index files: the ratio (goal: within 3x).

#include "CPBBackup.h"
#include "CPBSearchDlg.h"
#include "CTimeListCtrl.h"

#include <controls/CMyMonthCalCtrl.h>
#include <drumlet/CLoadDataByFile.h>
#include <drumlet/CRecord.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <QApplication>
#include <QCalendarWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kDay = 1714694400000ull; // 2024-05-03 00:00 UTC

// A steady clock with an arbitrary zero: only differences between two calls mean anything.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64_t treeBytes(const std::string& folder) {
    uint64_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            bytes += e.file_size();
    return bytes;
}

// `perSecond` bytes a second in `fps` frames for each channel, `secs` seconds from the day's start.
void record(MyLib::CEnvObj& env, int channels, int secs, size_t perSecond, int fps) {
    // The backup run gives 500,000 / 25 = 20,000 bytes a frame, the day search 20,000 / 1. The
    // content is a repeating byte pattern; only the header calls it H264.
    std::vector<unsigned char> frame(perSecond / size_t(fps));
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * 7);
    for (int ch = 0; ch < channels; ++ch) {
        env.m_F_p_GetShmCamInfo(ch, true)->RecordMode = 1;
        // One writer for each channel, destroyed at the end of the turn, so a channel's recording
        // is finished before the next one begins.
        MyLib::CRecord writer(&env);
        MyLib::FILE_HEADER header {};
        header.nChannel = static_cast<uint8_t>(ch);
        header.nWidth = 1920;
        header.nHeight = 1080;
        std::memcpy(&header.nFourCC, "H264", 4);
        // Recording starts an hour into the day. Multiplying before dividing keeps the
        // milliseconds: at 25 frames a second, frame 3 of second 2 lands 2,120 ms after 01:00. The
        // first frame of each second is the key frame.
        for (int s = 0; s < secs; ++s)
            for (int f = 0; f < fps; ++f)
                writer.m_S_Write(MyLib::RECORD_VIDEO, &header, kDay + 3600000ull + s * 1000ull + uint64_t(f) * 1000 / fps,
                                 frame.data(), static_cast<unsigned>(frame.size()), f == 0, 0, 0);
    }
}

// Has to run before record(), since it sets the root and file limits in the shared system record.
// Each benchmark calls it again to point recording at its own folder. A file span of 600,000 ms is
// ten minutes.
void setUp(MyLib::CEnvObj& env, const std::string& root) {
    MyLib::SYS_INFO_S* sys = env.m_F_p_GetShmSystem();
    sys->RecordEnable = 1;
    std::snprintf(sys->RecordRoot, sizeof sys->RecordRoot, "%s", root.c_str());
    sys->MaxFileSize = 256 << 20;
    sys->FileSpanMs = 600000;
    sys->PreAlarmFileSpanMs = 20000;
    std::memset(sys->CamMask, '1', sizeof sys->CamMask);
    std::snprintf(sys->HostName, sizeof sys->HostName, "bench");
    for (int& s : sys->MaxPlaySecs)
        s = 90000;
}

// Measures process start, copy and exit together. `to` must not exist yet: cp -r would otherwise
// put the tree inside it instead of creating it under that name.
double runCp(const std::string& from, const std::string& to) {
    const double t0 = seconds();
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("cp", "cp", "-r", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
        // Reached only if cp could not be started. _exit() ends the child without running the
        // parent's exit handlers or flushing its copied output buffers.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds() - t0;
}

void benchBackup(MyLib::CEnvObj& env, const std::string& work, int megabytes) {
    const std::string root = work + "/rec";
    setUp(env, root);
    constexpr int kChannels = 8;
    constexpr size_t kPerSecond = 4000000 / 8;
    // The default 2048 MB gives 2,048,000,000 / 4,000,000 = 512 s for each of the 8 channels.
    // Sizes under 4 MB would round to 0 and are raised to one second; the 64-bit product avoids
    // overflow.
    const int secs = std::max(1, static_cast<int>(uint64_t(megabytes) * 1000000 / (kPerSecond * kChannels)));
    record(env, kChannels, secs, kPerSecond, 25);
    const uint64_t bytes = treeBytes(root);
    std::vector<std::string> roots {root};
    const std::string dest = work + "/backup";
    // Alternating rounds, the best of each: the machine is shared and its disk cache moves.
    double backup = 1e9, cp = 1e9;
    bool ok = true;
    uint64_t copied = 0;
    for (int round = 0; round < 3; ++round) {
        fs::create_directories(dest);
        // Flushes what recording or the previous round left unwritten, so that disk work isn't
        // charged to the backup. The sync before cp does the same for it.
        sync();
        const double t0 = seconds();
        MyLib::CPBBackup job;
        // The range is inclusive, from the day's first to its last millisecond, and the 64 ones
        // select every camera.
        job.m_F_b_Prepare(dest.c_str(), kDay, kDay + 86399999, "11111", std::string(64, '1').c_str(),
                          env.m_F_p_GetShmSystem(), &roots, nullptr, nullptr);
        std::atomic<bool> keepGoing {true};
        // The run stands left of && so that it still happens after an earlier round failed; one
        // failure keeps `ok` false for good.
        ok = job.m_F_b_Run(&keepGoing) && ok;
        backup = std::min(backup, seconds() - t0);
        copied = treeBytes(dest);
        fs::remove_all(dest);
        sync();
        cp = std::min(cp, runCp(root, work + "/cp"));
        fs::remove_all(work + "/cp");
    }
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("backup: %.0f MB (%.0f MB copied, %s) in %.2f s = %.0f MB/s\n", mb, copied / 1e6,
                ok ? "complete" : "FAILED", backup, mb / backup);
    std::printf("cp -r:  %.0f MB in %.2f s = %.0f MB/s\n", mb, cp, mb / cp);
    // Both throughputs divide the same source size, so their ratio is the times inverted: a 10 s
    // backup against a 9 s cp gives 0.90.
    std::printf("backup throughput / cp throughput: %.2f (goal: at least 0.8)\n", cp / backup);
    fs::remove_all(root);
}

void benchDaySearch(MyLib::CEnvObj& env, const std::string& work) {
    const std::string root = work + "/day";
    setUp(env, root);
    // Feeds the writers 3,600 frames of 20,000 bytes a channel, about 4.6 GB over all 64, so the
    // work folder needs that much room.
    record(env, 64, 3600, 20000, 1); // one hour of small frames: 6 files a channel
    std::vector<std::string> roots {root};
    // Holds only a pointer to `roots`, which must therefore live as long as the page and the
    // loaders below.
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    CPBSearchDlg page(&env, false, 0, "Search", nullptr);
    page.m_S_SetPathInfo(&paths);
    // Must be the day of kDay, or the search looks past the recordings.
    page.m_F_p_Calendar()->m_F_p_Calendar()->setSelectedDate(QDate(2024, 5, 3));
    double t0 = seconds();
    page.m_S_Search();
    const double first = seconds() - t0;
    // Again, without the one-time costs of the first search in a process.
    t0 = seconds();
    page.m_S_Search();
    const double search = seconds() - t0;
    std::printf("first day search of the process: %.1f ms\n", first * 1000);
    const int rows = page.m_F_p_TimeList()->topLevelItemCount();
    const double r0 = seconds();
    size_t read = 0;
    std::vector<char> buffer(1 << 16);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        // Keeps the baseline to files named like an index or ending in .dat; the rest of the
        // recording tree is left out.
        if (!e.is_regular_file() || (name.find("index") == std::string::npos && e.path().extension() != ".dat"))
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        // The last read of a file usually falls short and sets the fail state, so gcount()
        // decides: 100,000 bytes come as 65,536 and then 34,464, and the third try gets 0 and
        // stops.
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
            read += size_t(in.gcount());
    }
    const double plain = seconds() - r0;
    // The loaders alone, as the search runs them.
    const double l0 = seconds();
    std::string mask = "11111";
    std::list<RPBDef::struct_REC_INFO> periods;
    for (int channel = 0; channel < 64; ++channel) {
        // A new loader for each channel, while the one `periods` list goes to all 64 calls without
        // being cleared in between.
        MyLib::CLoadDataByFile loader;
        loader.m_S_SetPathInfo(&paths);
        MyDef::st_PB_SearchInfo info {kDay, kDay + 86399999, mask.data(), channel};
        loader.m_S_LoadOnlyVideoProfile(&info, periods);
    }
    const double loaders = seconds() - l0;
    std::printf("of which the 64 loaders alone: %.1f ms (%zu periods)\n", loaders * 1000, periods.size());
    std::printf("day search of 64 channels: %d rows in %.1f ms; plain reads of catalogues and indexes (%zu bytes): %.1f ms\n",
                rows, search * 1000, read, plain * 1000);
    // Uses the second search, not the first: 12 ms against 5 ms of plain reads prints 2.40. The
    // test avoids dividing by zero.
    std::printf("ratio day search / plain reads: %.2f (goal: within 3)\n", plain > 0 ? search / plain : 0.0);
    fs::remove_all(root);
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before any widget exists, and the search page brings a
    // calendar and a list.
    QApplication app(argc, argv);
    // atoi() returns 0 for text that is no number, so such an argument ends up as 1 MB.
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2048;
    const std::string work = argc > 2 ? argv[2] : (fs::temp_directory_path() / ("PlayerSearchBench." + std::to_string(getpid()))).string();
    fs::create_directories(work);
    MyLib::CEnvObj env;
    if (!env.m_F_n_Init(true)) {
        std::fprintf(stderr, "no system record\n");
        return 1;
    }
    benchBackup(env, work, megabytes);
    benchDaySearch(env, work);
    // A folder named by the caller stays, since it may hold other things; the benchmarks have
    // already removed their own subfolders from it.
    if (argc <= 2)
        fs::remove_all(work);
    return 0;
}
