// The recording writer and the catalogue query against plain file operations, run by hand:
//   RecordWriterBench [recorded minutes, default 10] [work folder, default a temporary one]
// 1. 16 channels of 4 Mbit/s H.264-sized frames (25 a second, a key frame a second) written
//    through CRecord, one thread per channel, against `cp` of the same bytes as plain files:
//    the ratio of wall time and of CPU time (goal: the writer within 2x).
// 2. A query of one channel over a day in a tree of 144 files a day for 64 channels and 2 roots,
//    beside a plain walk of the same tree.

#include <drumlet/CRecord.h>
#include <drumlet/CRecordProfile.h>
#include <sarnoth/CEnvObj.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Times two workloads in a scratch folder and prints the figures; the goals are printed, not
// enforced. benchWriter fills the shared system and camera records, prepares frames and plain
// source files, then times sixteen writer threads and after them a spawned cp. benchQuery builds
// its own tree of catalogues and one-byte files by hand, so it needs nothing from the writer run.
// Both parts delete their subfolders as they finish, and main removes the work folder itself when
// it chose the name.
extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kChannels = 16;
constexpr int kFps = 25;
// 500,000 bytes a second, so ten minutes of one channel come to about 300 MB.
constexpr size_t kBytesPerSecond = 4'000'000 / 8;
constexpr uint64_t kT0 = 1406678400000;   // 2014-07-30 00:00 UTC

// Seconds on the steady clock, which changes to the system time do not move. The value has meaning
// only as a difference between two calls.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// User plus system time in seconds. RUSAGE_SELF covers the whole process, including threads that
// have already ended, so the writers' work still counts after they are joined.
double cpu(int who) {
    rusage u {};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One second of frames: a key frame of a fifth of the second's bytes, the rest shared out.
std::vector<std::vector<unsigned char>> oneSecond() {
    std::vector<std::vector<unsigned char>> frames;
    const size_t key = kBytesPerSecond / 5;
    // The key frame takes 100,000 bytes and the 24 others share 400,000, which integer division
    // makes 16,666 each.
    const size_t other = (kBytesPerSecond - key) / (kFps - 1);
    for (int i = 0; i < kFps; ++i) {
        std::vector<unsigned char> f(i == 0 ? key : other);
        for (size_t j = 0; j < f.size(); ++j)
            f[j] = static_cast<unsigned char>(j * 31 + i);
        frames.push_back(std::move(f));
    }
    return frames;
}

// The order of steps matters: settings go into the shared records before a writer exists, the
// source data is made before the clock starts, and cp starts after the writers' figures are taken.
void benchWriter(const std::string& work, int minutes) {
    const std::string root = work + "/rec";
    MyLib::CEnvObj env;
    if (!env.m_F_n_Init(true)) {
        std::fprintf(stderr, "no system record\n");
        std::exit(1);
    }
    MyLib::SYS_INFO_S* sys = env.m_F_p_GetShmSystem();
    sys->RecordEnable = 1;
    std::snprintf(sys->RecordRoot, sizeof sys->RecordRoot, "%s", root.c_str());
    // 268,435,456 bytes, less than the roughly 300 MB a channel produces in the 600,000 ms set as
    // the span below.
    sys->MaxFileSize = 256 << 20;
    sys->FileSpanMs = 600'000;
    sys->PreAlarmFileSpanMs = 20'000;
    for (int ch = 0; ch < kChannels; ++ch) {
        MyLib::CAM_INFO_S* cam = env.m_F_p_GetShmCamInfo(ch, true);
        cam->RecordMode = 1;
    }
    const auto frames = oneSecond();
    const int seconds = minutes * 60;

    // The plain copy's source: the same bytes, one plain file per channel.
    const std::string plain = work + "/plain";
    fs::create_directories(plain);
    // Each stream closes at the end of its turn, so its bytes have left the stream buffer before
    // cp reads the file.
    for (int ch = 0; ch < kChannels; ++ch) {
        std::ofstream out(plain + "/ch" + std::to_string(ch), std::ios::binary);
        for (int s = 0; s < seconds; ++s)
            for (const auto& f : frames)
                out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }

    const double wall0 = now();
    const double cpu0 = cpu(RUSAGE_SELF);
    std::vector<std::thread> threads;
    for (int ch = 0; ch < kChannels; ++ch) {
        // The channel number is copied because the loop changes it while threads start. Everything
        // else is captured by reference and lives past the joins; the frames are shared between
        // the threads and only read.
        threads.emplace_back([&, ch] {
            // Linux limits a thread name to 15 characters; the longest here, RecBench15, has 10.
            pthread_setname_np(pthread_self(), ("RecBench" + std::to_string(ch)).c_str());
            // Each thread has its own writer, destroyed before the thread ends, so whatever its
            // destructor does falls inside the measured time.
            MyLib::CRecord writer(&env);
            MyLib::FILE_HEADER header {};
            std::snprintf(header.szCamName, sizeof header.szCamName, "Camera %d", ch + 1);
            header.nChannel = static_cast<uint8_t>(ch);
            header.nWidth = 1920;
            header.nHeight = 1080;
            header.nEncoding = 24;
            std::memcpy(&header.nFourCC, "H264", 4);
            // Stamps step by 40 ms, so 25 frames fill a second exactly and the next one follows
            // without a gap: s = 2, i = 3 gives kT0 + 2,120.
            for (int s = 0; s < seconds; ++s)
                for (int i = 0; i < kFps; ++i)
                    writer.m_S_Write(MyLib::RECORD_VIDEO, &header, kT0 + s * 1000ull + i * 40ull, frames[i].data(),
                                     static_cast<unsigned>(frames[i].size()), i == 0, 0, 0);
        });
    }
    for (auto& t : threads)
        t.join();
    const double writerWall = now() - wall0;
    const double writerCpu = cpu(RUSAGE_SELF) - cpu0;

    const std::string copy = work + "/copy";
    // argv will hold pointers into these strings, so args must stay unchanged until the spawn.
    std::vector<std::string> args {"cp", "-r", plain, copy};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The argument array of a spawned program ends with a null pointer.
    argv.push_back(nullptr);
    const double cpWall0 = now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start cp\n");
        std::exit(1);
    }
    int status = 0;
    rusage child {};
    // wait4 reports the usage of this one child, which keeps cp's CPU time apart from the
    // writers'.
    wait4(pid, &status, 0, &child);
    const double cpWall = now() - cpWall0;
    const double cpCpu = static_cast<double>(child.ru_utime.tv_sec + child.ru_stime.tv_sec) +
                         static_cast<double>(child.ru_utime.tv_usec + child.ru_stime.tv_usec) / 1e6;
    const double mb = static_cast<double>(kBytesPerSecond) * seconds * kChannels / 1e6;
    std::printf("writer: %d channels x %d min (%.0f MB): wall %.2f s, cpu %.2f s\n", kChannels, minutes, mb,
                writerWall, writerCpu);
    std::printf("cp:     same bytes as plain files:    wall %.2f s, cpu %.2f s\n", cpWall, cpCpu);
    std::printf("ratio writer/cp: wall %.2f, cpu %.2f (goal: within 2)\n", writerWall / cpWall,
                cpCpu > 0 ? writerCpu / cpCpu : 0.0);
    // If a copy folder were left in a reused work folder, the next cp -r would put its output in
    // copy/plain instead.
    fs::remove_all(plain);
    fs::remove_all(copy);
    fs::remove_all(root);
}

// Each channel folder gets 144 pairs of files and one catalogue, so the walk meets 2 x 64 x 289 =
// 36,992 files.
void benchQuery(const std::string& work) {
    // 144 ten-minute files a day, 64 channels, 2 roots, straight into the catalogues.
    std::vector<std::string> roots {work + "/q1", work + "/q2"};
    constexpr size_t kRecord = 373;
    for (const std::string& root : roots) {
        for (int ch = 0; ch < 64; ++ch) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "/20140730UTC/CH%03d/", ch);
            const std::string dir = root + folder;
            fs::create_directories(dir);
            std::ofstream catalogue(dir + "v_fileindex", std::ios::binary);
            for (int i = 0; i < 144; ++i) {
                // The second root starts 1 ms later, which gives the two roots different times and
                // file names for the same slot.
                const uint64_t start = kT0 + i * 600'000ull + (root == roots[1] ? 1 : 0);
                // The three digits after CH begin at offset 15 of the folder text: channel 7,
                // first slot, first root gives VCH0071406678400000.
                const std::string name = "VCH" + std::string(folder + 15, 3) + std::to_string(start);
                std::ofstream(dir + name + ".img").put('x');
                std::ofstream(dir + name + ".dat").put('x');
                // Zeroed for each entry, so bytes not set below stay 0 and the 23 characters
                // copied to offset 43 are followed by a null.
                unsigned char r[kRecord] = {};
                // One second short of the next slot, so entries of one root do not overlap.
                const uint64_t end = start + 599'000;
                std::memcpy(r, &start, 8);
                std::memcpy(r + 8, &end, 8);
                std::memcpy(r + 16, "H264", 4);
                r[24] = 1;
                r[25] = 24;
                std::memcpy(r + 43, (name + ".img").c_str(), name.size() + 4);
                catalogue.write(reinterpret_cast<const char*>(r), kRecord);
            }
        }
    }
    // The catalogue streams are closed by now. The folder list is passed by address and outlives
    // the profile.
    MyLib::CRecordProfile_V profile;
    profile.m_S_SetSearchFolder(&roots);
    const double q0 = now();
    // The range ends on the day's last millisecond and takes in channel 7's 144 entries in each
    // root, 288 together.
    profile.m_F_b_QueryRecord(kT0, kT0 + 86'399'999, "11111", 7);
    const double query = now() - q0;
    const double w0 = now();
    size_t files = 0;
    for (const std::string& root : roots)
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
            files += it->is_regular_file() ? 1 : 0;
    const double walk = now() - w0;
    std::printf("query of one channel over a day: %zu records in %.2f ms; plain walk of the tree (%zu files): %.2f ms\n",
                profile.m_F_r_GetRecInfoList().size(), query * 1000, files, walk * 1000);
    for (const std::string& root : roots)
        fs::remove_all(root);
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which is raised to one minute like any value
    // below 1.
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::string work = argc > 2 ? argv[2] : (fs::temp_directory_path() / ("RecordWriterBench." + std::to_string(getpid()))).string();
    fs::create_directories(work);
    benchWriter(work, minutes);
    benchQuery(work);
    // A folder named by the caller stays, without the subfolders made here.
    if (argc <= 2)
        fs::remove_all(work);
    return 0;
}
