// The demo's 16-tile live wall as a user runs it (./run.sh --demo, then the recorder connected):
// the demo recorder's 16 cameras, their sub streams (320 x 180 at 15 frames a second) on the
// console's wall. Side by side in alternated rounds (the order turns each round):
//   default  the console family (DUD with its streaming service, decoder service and watchdog) on
//            the drawing path the platform's rule picks for this display;
//   painter  the same family forced onto the painter path (DUD_RENDER_PATH=painter);
//   ffmpeg   16 `ffmpeg -threads 1` decodes of the same sub streams, run at the same time.
// Each side starts afresh each round; its CPU is read from /proc over `--seconds` once it is in
// steady state (the wall connected, or the decodes started, and `--settle` seconds more), so no
// start-up is counted. Per side: CPU per second (1.0 = one core) of the console alone and of the
// whole family, and the resident size. The medians and the ratios are printed at the end.
// The demo recorder runs throughout and is not counted (it stands for the cameras).
//
// --memory MINUTES: one family on the default path instead, its resident size (every process of
// the family) read each minute; the growth from the first reading to the last is printed, and the
// spread once start-up has settled (`--warm` minutes, 5: the first minutes give back what start-up
// took, which is no growth).
//
// Run under Xvfb from the build folder (its bin/ holds the programs):
//   xvfb-run -a -s "-screen 0 1600x900x24" env QT_QPA_PLATFORM=xcb bench-bin/DemoWallBench
// Options: --rounds N (3), --seconds S (180), --settle S (20), --memory MINUTES, --warm MINUTES (5),
// --bin DIR.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

constexpr int kCameras = 16;

struct Options {
    int rounds = 3;
    int seconds = 180;
    int settle = 20;
    int memoryMinutes = 0;
    int warmMinutes = 5;
    fs::path bin;
};

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// ---- processes

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

bool alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

void reap() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// The processes whose environment holds `marker` (the family's namespace).
std::vector<pid_t> processesWith(const std::string& marker) {
    std::vector<pid_t> out;
    DIR* dir = opendir("/proc");
    if (!dir)
        return out;
    while (dirent* e = readdir(dir)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0 || pid == getpid())
            continue;
        const std::string env = readFile(fs::path("/proc") / e->d_name / "environ");
        size_t at = 0;
        while (at < env.size()) {
            const size_t end = env.find('\0', at);
            if (env.compare(at, (end == std::string::npos ? env.size() : end) - at, marker) == 0) {
                out.push_back(pid);
                break;
            }
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    closedir(dir);
    return out;
}

std::string commOf(pid_t pid) {
    std::string comm = readFile("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

// CPU seconds (user + system, all threads) of a live process.
double cpuSeconds(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::atof(field.c_str());
        else if (i == 15)
            stime = std::atof(field.c_str());
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double residentMB(pid_t pid) {
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/statm"));
    long size = 0, resident = 0;
    in >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Ends the processes carrying `marker`: the watchdog first so it starts nothing again, then the
// rest as asked, then whatever is left by force.
void endAll(const std::string& marker, const std::vector<pid_t>& own) {
    for (pid_t p : processesWith(marker))
        if (commOf(p) == "Ostrebel")
            kill(p, SIGTERM);
    sleepSeconds(1);
    for (pid_t p : own)
        kill(p, SIGTERM);
    for (pid_t p : processesWith(marker))
        kill(p, SIGTERM);
    for (int i = 0; i < 20 && !processesWith(marker).empty(); ++i) {
        reap();
        sleepSeconds(0.5);
    }
    for (pid_t p : processesWith(marker))
        kill(p, SIGKILL);
    for (pid_t p : own)
        waitpid(p, nullptr, 0);
    reap();
}

// ---- the sides

enum Side { kDefault, kPainter, kFfmpeg, kSides };
constexpr const char* kSideNames[kSides] = {"default", "painter", "ffmpeg"};

struct Sample {
    double console = 0;   // CPU per second of DUD (ffmpeg side: 0)
    double family = 0;    // of every process of the side
    double residentMB = 0;
};

struct Recorder {
    pid_t pid = -1;
    int http = 0, rtsp = 0;
    fs::path config;   // the console configuration it wrote (XDG_CONFIG_HOME)
};

Recorder startRecorder(const Options& o, const fs::path& work) {
    Recorder r;
    r.config = work / "config-template";
    fs::create_directories(r.config);
    const fs::path log = work / "recorder.log";
    r.pid = spawn({(o.bin / "DudDemoRecorder").string(), "--data", (work / "recorder").string(), "--console-config",
                   r.config.string(), "--cameras", std::to_string(kCameras), "--recorded-minutes", "2"},
                  {}, log);
    for (int i = 0; i < 1200; ++i) {
        const std::string text = readFile(log);
        if (text.find("\nready") != std::string::npos || text.rfind("ready", 0) == 0) {
            std::sscanf(text.substr(text.find("http ")).c_str(), "http %d", &r.http);
            std::sscanf(text.substr(text.find("rtsp ")).c_str(), "rtsp %d", &r.rtsp);
            break;
        }
        if (!alive(r.pid))
            break;
        sleepSeconds(0.25);
    }
    if (r.rtsp == 0)
        std::fprintf(stderr, "the demo recorder did not start:\n%s\n", readFile(log).c_str());
    // The console connects the demo recorder at start, as a user's saved selection does.
    const fs::path system = r.config / "DUD_Data" / "system.xml";
    std::string xml = readFile(system);
    const std::string tag = "<System Language=\"lang_eng.xml\" />";
    const size_t at = xml.find(tag);
    if (at != std::string::npos) {
        xml.replace(at, tag.size(),
                    "<System Language=\"lang_eng.xml\" AutoConnet=\"1\"><Connect Type=\"0\" ID=\"1\" /></System>");
        std::ofstream(system, std::ios::binary) << xml;
    } else {
        std::fprintf(stderr, "unexpected system.xml: the wall is not connected at start\n");
    }
    return r;
}

struct Running {
    std::string marker;
    std::vector<pid_t> own;
    fs::path log;
};

// The family on a fresh copy of the demo's configuration; waits until the streaming service has
// the last camera's sub stream.
Running startFamily(const Options& o, const Recorder& r, const fs::path& work, bool painter, int round) {
    Running run;
    const std::string ns = "demowall" + std::to_string(getpid()) + "r" + std::to_string(round) + kSideNames[painter];
    run.marker = "DUD_NAMESPACE=" + ns;
    const fs::path home = work / ("home-" + ns);
    fs::remove_all(home);
    fs::create_directories(home);
    fs::copy(r.config, home / "config", fs::copy_options::recursive);
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (home / "run").string(), run.marker};
    if (painter)
        env.push_back("DUD_RENDER_PATH=painter");
    else
        unsetenv("DUD_RENDER_PATH");
    run.log = home / "console.log";
    run.own.push_back(spawn({(o.bin / "DUD").string()}, env, run.log));
    for (int i = 0; i < 240; ++i) {
        if (readFile(run.log).find("stream/SCH" + std::to_string(kCameras - 1)) != std::string::npos)
            return run;
        sleepSeconds(0.5);
    }
    std::fprintf(stderr, "the wall did not connect within two minutes (%s)\n", run.log.c_str());
    return run;
}

Running startDecodes(const Recorder& r, const fs::path& work, int round) {
    Running run;
    run.marker = "DUD_BENCH_DECODES=" + std::to_string(getpid()) + "r" + std::to_string(round);
    run.log = work / ("ffmpeg-" + std::to_string(round) + ".log");
    for (int c = 0; c < kCameras; ++c) {
        const std::string url =
            "rtsp://admin:admin@127.0.0.1:" + std::to_string(r.rtsp) + "/stream/SCH" + std::to_string(c);
        run.own.push_back(spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-rtsp_transport", "tcp",
                                 "-i", url, "-an", "-f", "null", "-"},
                                {run.marker}, run.log));
    }
    return run;
}

// CPU per second over `seconds` of the processes carrying `marker`.
Sample measure(const std::string& marker, int seconds) {
    std::map<pid_t, double> start;
    for (pid_t p : processesWith(marker))
        start[p] = cpuSeconds(p);
    const auto t0 = std::chrono::steady_clock::now();
    sleepSeconds(seconds);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Sample s;
    for (pid_t p : processesWith(marker)) {
        const double used = cpuSeconds(p) - (start.count(p) ? start[p] : 0.0);
        s.family += used;
        if (commOf(p) == "DUD")
            s.console += used;
        s.residentMB += residentMB(p);
    }
    s.family /= elapsed;
    s.console /= elapsed;
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double loadAverage() {
    double one = 0;
    std::istringstream(readFile("/proc/loadavg")) >> one;
    return one;
}

int runRounds(const Options& o, const Recorder& r, const fs::path& work) {
    std::printf("== the demo's 16-tile wall: %d rounds, %d s measured per side after %d s settling, %ld cores ==\n",
                o.rounds, o.seconds, o.settle, sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<Sample> samples[kSides];
    for (int round = 0; round < o.rounds; ++round) {
        for (int k = 0; k < kSides; ++k) {
            const Side side = Side((k + round) % kSides);
            Running run = side == kFfmpeg ? startDecodes(r, work, round) : startFamily(o, r, work, side == kPainter, round);
            sleepSeconds(o.settle);
            const double load0 = loadAverage();
            const Sample s = measure(run.marker, o.seconds);
            const double load1 = loadAverage();
            endAll(run.marker, run.own);
            samples[side].push_back(s);
            std::printf("round %d %-8s console %.3f  family %.3f cores  resident %.1f MB  (load %.1f -> %.1f)\n", round,
                        kSideNames[side], s.console, s.family, s.residentMB, load0, load1);
            std::fflush(stdout);
        }
    }
    auto med = [&](Side s, double Sample::*f) {
        std::vector<double> v;
        for (const Sample& x : samples[s])
            v.push_back(x.*f);
        return median(v);
    };
    std::printf("medians (cores)      console  family   resident MB\n");
    for (int s = 0; s < kSides; ++s)
        std::printf("  %-18s %7.3f  %7.3f  %7.1f\n", kSideNames[s], med(Side(s), &Sample::console),
                    med(Side(s), &Sample::family), med(Side(s), &Sample::residentMB));
    std::printf("console default / painter: %.2fx (goal at most 1.2x)\n",
                med(kDefault, &Sample::console) / med(kPainter, &Sample::console));
    std::printf("family default / 16 ffmpeg: %.2fx (goal at most 2.0x); painter / 16 ffmpeg: %.2fx\n",
                med(kDefault, &Sample::family) / med(kFfmpeg, &Sample::family),
                med(kPainter, &Sample::family) / med(kFfmpeg, &Sample::family));
    return 0;
}

int runMemory(const Options& o, const Recorder& r, const fs::path& work) {
    std::printf("== the demo's 16-tile wall, default path: the family's resident size for %d minutes ==\n",
                o.memoryMinutes);
    Running run = startFamily(o, r, work, false, 0);
    sleepSeconds(o.settle);
    std::vector<double> readings;
    for (int minute = 0; minute <= o.memoryMinutes; ++minute) {
        if (minute > 0)
            sleepSeconds(60);
        double total = 0;
        std::string parts;
        for (pid_t p : processesWith(run.marker)) {
            const double mb = residentMB(p);
            total += mb;
            parts += " " + commOf(p) + " " + std::to_string(int(mb * 10) / 10.0).substr(0, 6);
        }
        readings.push_back(total);
        std::printf("minute %2d family %.1f MB (%s ) load %.1f\n", minute, total, parts.c_str(), loadAverage());
        std::fflush(stdout);
    }
    endAll(run.marker, run.own);
    const auto [low, high] = std::minmax_element(readings.begin(), readings.end());
    std::printf("growth first to last %.2f MB, lowest to highest %.2f MB\n", readings.back() - readings.front(),
                *high - *low);
    const size_t warm = size_t(std::min(o.warmMinutes, o.memoryMinutes));
    const auto [settledLow, settledHigh] = std::minmax_element(readings.begin() + long(warm), readings.end());
    std::printf("from minute %zu on: growth %.2f MB, lowest to highest %.2f MB (goal within 2 MB)\n", warm,
                readings.back() - readings[warm], *settledHigh - *settledLow);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    o.bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--rounds")
            o.rounds = std::max(1, std::atoi(value.c_str()));
        else if (key == "--seconds")
            o.seconds = std::max(1, std::atoi(value.c_str()));
        else if (key == "--settle")
            o.settle = std::max(0, std::atoi(value.c_str()));
        else if (key == "--memory")
            o.memoryMinutes = std::max(1, std::atoi(value.c_str()));
        else if (key == "--warm")
            o.warmMinutes = std::max(0, std::atoi(value.c_str()));
        else if (key == "--bin")
            o.bin = value;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char pattern[] = "/tmp/dud-demowall.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path work = pattern;
    Recorder r = startRecorder(o, work);
    int rc = 1;
    if (r.rtsp != 0)
        rc = o.memoryMinutes > 0 ? runMemory(o, r, work) : runRounds(o, r, work);
    kill(r.pid, SIGTERM);
    waitpid(r.pid, nullptr, 0);
    fs::remove_all(work);
    return rc;
}
