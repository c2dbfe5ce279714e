// The demo recorder: a stand-in for an embedded recorder on loopback, for trying the console
// without one and for the end-to-end tests.
//
//   DudDemoRecorder --data DIR [--cameras N] [--http-port P] [--rtsp-port P] [--user U]
//                   [--password-file F] [--console-config HOME] [--recorded-minutes M] [--watch-stdin]
//                   [--http-timeouts IDLE_MS,REQUEST_MS] [--playback-idle-ms MS] [--first-bytes-ms MS]
//                   [--password P] [--rtsp-session-timeout S] [--http-stall-ms MS] [--http-folder-ms MS]
//                   [--rtcp-interval-ms MS] [--rtsp-relay-ms QUIET_MS,REFUSED_MS]
//
// On its HTTP port (127.0.0.1) it serves the documents the device layer, the console's dialogs and
// the setup sheets request and post, RTSP tunnelled through HTTP and the remote playback protocol,
// told apart by their first bytes; on its RTSP port RTSP over TCP and UDP. Port 0 (the default)
// picks a free one. N cameras (1 to 64, default 16), each a loop of moving pictures with its name
// and the loop's time burnt in, at a main and a sub quality, every eighth camera with G.711 sound;
// the loops are encoded once at start and then only sent. The recordings of the last two hours of
// every camera are kept in DIR/recordings (made again when they no longer reach the last half
// hour). With --console-config it also writes a console configuration below HOME that points at
// it (ConsoleConfig.h).
//
// The password is the first line of --password-file, else DUD_DEMO_PASSWORD, else "admin";
// --password (which every local user can read from the process list) is for tests.
//
// Under a descriptor limit too low to serve a viewer of every camera at once and three more, over
// any transport (DescriptorRoom::floor), it says which limit it needs and ends with code 1 before "ready".
// Prints "http <port>" and "rtsp <port>", then "ready", and serves until SIGTERM or SIGINT (or,
// with --watch-stdin, until its standard input ends). It holds under hostile peers: when the
// process runs out of descriptors it closes the connections it cannot take and serves again once
// descriptors come back, and the RTSP port's peers leave the HTTP port room (LiveSide.h); the
// HTTP side serves only the files below DIR/http, to the account (user and password) alone: any
// other request is answered 401. A peer that takes its replies slower than 4 KB a second over
// --http-stall-ms (none at all included), a request whose peer sends nothing and a connection
// idle after its answer for that long end the connection (default 5 s; --http-timeouts sets the
// idle one apart), a streamed folder is held open
// --http-folder-ms (default 5 s) after its parts at most, and the HTTP connections served at once
// leave the RTSP port's reserve of descriptors and some room free (past that a new one takes the
// place of one whose peer reads nothing of its replies, or with none is answered 503). Its upload bounds are those of NvrHttp.h (--http-timeouts sets the idle time-out
// and the one of a whole request), a playback connection that asks for
// nothing for --playback-idle-ms (default two minutes) is closed, and an RTSP session not kept alive
// within --rtsp-session-timeout (default 60 s) ends (LiveSide.h). A connection to the HTTP port
// whose first bytes have not told what it carries within --first-bytes-ms (default 5 s) is closed,
// as is one whose peer leaves before they tell, and of those still undecided past 64 the oldest
// (FirstBytesSorter.h). --recorded-minutes shortens the recordings, --http-timeouts,
// --playback-idle-ms, --first-bytes-ms, --rtsp-session-timeout, --http-stall-ms, --http-folder-ms and
// --rtsp-relay-ms (how long an RTSP peer without a session may ask nothing, and how long a refused
// one has to hear why: PeerRelay.h) the waits, and --rtcp-interval-ms the least time between the
// RTCP reports of its streams (for tests). What its libraries print goes to standard error, a line repeated in a loop
// once with its count (LibraryLog.h).

#include "BuildPaths.h"
#include "ConsoleConfig.h"
#include "Documents.h"
#include "FirstBytes.h"
#include "FirstBytesSorter.h"
#include "LibraryLog.h"
#include "LiveSide.h"
#include "Password.h"
#include "Pictures.h"
#include "Recordings.h"

#include <nvrhttp/FakeMotion.h>
#include <nvrhttp/NvrHttp.h>
#include <nvrhttp/UntakenBytes.h>
#include <platform/TcpListener.h>
#include <rpbserve/RpbServer.h>
#include <tolliver/CRPBProc.h>

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace dud::demorecorder;

namespace {

struct Options {
    std::string data;
    int cameras = 16;
    int httpPort = 0;
    int rtspPort = 0;
    std::string user = "admin";
    std::optional<std::string> password;   // --password
    std::string passwordFile;
    std::string consoleHome;
    int recordedMinutes = 120;
    bool watchStdin = false;
    int httpIdleMs = 0;      // 0: the HTTP side's defaults
    int httpRequestMs = 0;
    int playbackIdleMs = 0;  // 0: the playback side's default
    int rtspSessionTimeoutS = int(LiveSide::kSessionTimeoutS);
    int firstBytesMs = SortBounds {}.firstBytesMs;
    int httpStallMs = 5000;
    int httpFolderMs = 5000;
    int rtcpIntervalMs = 0;   // 0: the RTSP server's default
    PeerRelay::Bounds relay;   // --rtsp-relay-ms sets its waits
};

// Descriptors kept free of HTTP connections beyond those open when serving begins and those its
// pipelines may hold: the reserve, and room for the tunnels, playback and undecided peers meanwhile.
constexpr int kHttpRoomDescriptors = DescriptorRoom::kReserve + 16;

// Whether the descriptor limit is below the floor for what is held now and `opening` more
// (DescriptorRoom::floor): then not every camera could be served (a peer closed or told 503 for
// want of room), which it says, naming the limit it needs.
bool belowFloor(const DescriptorRoom& room, int opening) {
    rlimit limit {};
    const int floor = room.floor(opening);
    const int held = DescriptorRoom::openNow() + opening;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= rlim_t(floor))
        return false;
    std::fprintf(stderr,
                 "DudDemoRecorder: its descriptor limit (RLIMIT_NOFILE) is %llu, below the %d it needs to serve every "
                 "camera (holding %d, its cameras' pipelines up to %d): raise it (ulimit -n %d or more)\n",
                 static_cast<unsigned long long>(limit.rlim_cur), floor, held, room.mostHeld(), floor);
    return true;
}

const char* const kNames[] = {"Entrance",   "Reception", "Car park",    "Loading bay", "Shop floor", "Stock room",
                              "Corridor",   "Stairs",    "Office",      "Server room", "Canteen",    "Yard",
                              "Front gate", "Back door", "Garage",      "Roof"};

std::string cameraName(int index) {
    if (index < int(std::size(kNames)))
        return kNames[index];
    return "Camera " + std::to_string(index + 1);
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--data" && more)
            o.data = argv[++i];
        else if (a == "--cameras" && more)
            o.cameras = std::atoi(argv[++i]);
        else if (a == "--http-port" && more)
            o.httpPort = std::atoi(argv[++i]);
        else if (a == "--rtsp-port" && more)
            o.rtspPort = std::atoi(argv[++i]);
        else if (a == "--user" && more)
            o.user = argv[++i];
        else if (a == "--password" && more)
            o.password = argv[++i];
        else if (a == "--password-file" && more)
            o.passwordFile = argv[++i];
        else if (a == "--http-timeouts" && more &&
                 std::sscanf(argv[++i], "%d,%d", &o.httpIdleMs, &o.httpRequestMs) == 2 && o.httpIdleMs > 0 &&
                 o.httpRequestMs > 0)
            continue;
        else if (a == "--playback-idle-ms" && more && (o.playbackIdleMs = std::atoi(argv[++i])) > 0)
            continue;
        else if (a == "--rtsp-session-timeout" && more && (o.rtspSessionTimeoutS = std::atoi(argv[++i])) > 0)
            continue;
        else if (a == "--first-bytes-ms" && more && (o.firstBytesMs = std::atoi(argv[++i])) > 0)
            continue;
        else if (a == "--http-stall-ms" && more && (o.httpStallMs = std::atoi(argv[++i])) > 0)
            continue;
        else if (a == "--http-folder-ms" && more && (o.httpFolderMs = std::atoi(argv[++i])) > 0)
            continue;
        else if (a == "--rtcp-interval-ms" && more && (o.rtcpIntervalMs = std::atoi(argv[++i])) > 0)
            continue;
        else if (a == "--rtsp-relay-ms" && more &&
                 std::sscanf(argv[++i], "%d,%d", &o.relay.quietMs, &o.relay.refusedMs) == 2 && o.relay.quietMs > 0 &&
                 o.relay.refusedMs > 0)
            continue;
        else if (a == "--console-config" && more)
            o.consoleHome = argv[++i];
        else if (a == "--recorded-minutes" && more)
            o.recordedMinutes = std::atoi(argv[++i]);
        else if (a == "--watch-stdin")
            o.watchStdin = true;
        else
            return false;
    }
    return !o.data.empty() && o.cameras >= 1 && o.cameras <= 64 && o.httpPort >= 0 && o.httpPort < 65536 &&
           o.rtspPort >= 0 && o.rtspPort < 65536 && o.recordedMinutes >= 1 && o.recordedMinutes <= 24 * 60;
}

// Hands on a connection to the HTTP port whose first bytes told what it carries (still unread, but
// for a tunnel's head, which goes on as cut).
void handOn(int fd, Sorted sorted, int64_t begunMs, LiveSide& live, dud::rpbserve::ServerSet& playback) {
    switch (sorted.use) {
    case PortUse::Playback:
        try {
            playback.serve(fd);
        } catch (const std::system_error&) {
            // No thread to be had for its server, which closes it.
        }
        return;
    case PortUse::RtspTunnel: live.adopt(fd, std::move(sorted.head)); return;
    case PortUse::Documents:
        try {
            // The request's bound counts from its first byte, seen by the sorter.
            std::thread([fd, begunMs] { dud::nvrhttp::serveConnection(fd, begunMs); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: this peer is closed, the next may find one.
            ::close(fd);
        }
        return;
    case PortUse::Undecided: ::close(fd); return;
    }
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: DudDemoRecorder --data DIR [--cameras 1-64] [--http-port P] [--rtsp-port P] "
                             "[--user U] [--password-file F] [--console-config HOME] [--recorded-minutes M] [--watch-stdin] "
                             "[--http-timeouts IDLE_MS,REQUEST_MS] [--playback-idle-ms MS] [--first-bytes-ms MS] [--password P] "
                             "[--rtsp-session-timeout S] [--http-stall-ms MS] [--http-folder-ms MS] [--rtcp-interval-ms MS] "
                             "[--rtsp-relay-ms QUIET_MS,REFUSED_MS]\n");
        return 2;
    }
    std::vector<std::string> names;
    std::vector<bool> sound;
    for (int c = 0; c < o.cameras; ++c) {
        names.push_back(cameraName(c));
        sound.push_back(c % 8 == 0);
    }
    DescriptorRoom room(sound);
    // Said before anything is made, so nothing fails on the way for want of descriptors.
    if (belowFloor(room, DescriptorRoom::kServing))
        return 1;
    collapseLibraryLogs();
    std::string password;
    if (!resolvePassword(o.password, o.passwordFile, std::getenv(kPasswordVariable), password)) {
        std::fprintf(stderr, "DudDemoRecorder: cannot read the password file %s\n", o.passwordFile.c_str());
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);

    // Fonts for the burnt-in names need a GUI application, and no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const fs::path data = fs::absolute(o.data);
    const std::string documents = (data / "http").string();
    const std::string recordings = (data / "recordings").string();

    // The loops, encoded once, a few cameras at a time, after one picture painted here alone.
    paintOnce();
    std::vector<CameraLoops> loops(size_t(o.cameras));
    std::vector<std::vector<dud::test::EncodedFrame>> recorded(loops.size());
    const std::vector<dud::test::EncodedFrame> tone = soundLoop();
    {
        std::atomic<int> next {0};
        std::vector<std::thread> workers;
        const int count = int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
        for (int w = 0; w < count; ++w)
            workers.emplace_back([&] {
                for (int c; (c = next++) < o.cameras;) {
                    loops[size_t(c)].main = encodeLoop(c, names[size_t(c)], kMainQuality);
                    loops[size_t(c)].sub = encodeLoop(c, names[size_t(c)], kSubQuality);
                    loops[size_t(c)].sound = sound[size_t(c)] ? &tone : nullptr;
                    recorded[size_t(c)] = encodeLoop(c, names[size_t(c)], kRecordedQuality, kLoopSeconds);
                }
            });
        for (std::thread& t : workers)
            t.join();
    }

    RecordingPlan plan {names, &recorded, kRecordedQuality.fps, kRecordedQuality.width, kRecordedQuality.height,
                        sound, o.recordedMinutes * 60};
    if (!ensureRecordings(recordings, plan))
        return 1;

    // Until here an end signal ends the process at once (making the recordings takes a while); from
    // here on it is taken by sigwait below, on no other thread.
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    LiveSide live(loops, o.rtspPort, o.user, password, unsigned(o.rtspSessionTimeoutS), unsigned(o.rtcpIntervalMs),
                  o.relay, room);
    if (live.port() == 0) {
        std::fprintf(stderr, "DudDemoRecorder: cannot listen for RTSP on 127.0.0.1:%d\n", o.rtspPort);
        return 1;
    }
    // Survives running out of descriptors (TcpListener.h): a recorder does not end for a peer.
    dud::platform::TcpListener listener;
    if (!listener.listen(INADDR_LOOPBACK, uint16_t(o.httpPort))) {
        std::fprintf(stderr, "DudDemoRecorder: cannot listen for HTTP on 127.0.0.1:%d\n", o.httpPort);
        return 1;
    }
    const uint16_t httpPort = listener.port();

    DocumentPlan documentPlan {DUD_DEMO_FIXTURES, names, sound, httpPort, live.port()};
    const std::string seed = (data / "motion-windows.xml").string();
    if (!writeDocuments(documentPlan, documents, seed))
        return 1;
    dud::nvrhttp::Config& http = dud::nvrhttp::config();
    http.root = documents;
    // Every HTTP request needs the account, as a recorder's do.
    http.user = o.user;
    http.password = password;
    http.authRequired = true;
    // A connection kept alive after its answer is held no longer than a peer that stalls.
    http.idleTimeoutMs = o.httpStallMs;
    if (o.httpIdleMs > 0) {
        http.idleTimeoutMs = o.httpIdleMs;
        http.requestTimeoutMs = o.httpRequestMs;
    }
    http.takeWindowMs = o.httpStallMs;
    http.receiveStallMs = o.httpStallMs;
    http.folderHoldMs = o.httpFolderMs;
    http.motion = true;
    http.push = data / "motion-push";
    fs::create_directories(http.push);
    for (const char* kind : {"EMail", "Camera", "Schedule", "System"})
        http.storedPosts.emplace_back(std::string("cgi-bin/SyncSetting.cgi?action=Update") + kind,
                                      std::string("cgi-bin/SyncSetting.cgi?action=") + kind + "XML");
    if (!dud::nvrhttp::loadMotionSeed(seed)) {
        std::fprintf(stderr, "DudDemoRecorder: cannot load the motion seed %s\n", seed.c_str());
        return 1;
    }

    if (!o.consoleHome.empty() &&
        !writeConsoleConfig(o.consoleHome, {names, httpPort, live.port(), cameraList(documentPlan), recordings, o.user, password}))
        return 1;

    std::vector<std::string> roots {recordingRoot(recordings)};
    const MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    dud::rpbserve::ServerOptions playbackOptions;
    playbackOptions.roots = roots;
    playbackOptions.backup.answer = true;
    playbackOptions.backup.embedded = true;
    if (o.playbackIdleMs > 0)
        playbackOptions.idleCloseMs = o.playbackIdleMs;
    dud::rpbserve::ServerSet playback(&paths, playbackOptions);

    // The accepting thread also sorts the connections by their first bytes: one that has not told
    // yet holds no thread (FirstBytesSorter.h).
    const SortBounds bounds {SortBounds {}.most, o.firstBytesMs, http.idleTimeoutMs, http.requestTimeoutMs};
    FirstBytesSorter sorter(bounds, [&live, &playback](int fd, Sorted sorted, int64_t begunMs) {
        handOn(fd, std::move(sorted), begunMs, live, playback);
    });
    if (!sorter.isValid()) {
        std::perror("DudDemoRecorder: cannot watch the HTTP port's connections");
        return 1;
    }

    const int rtspPort = live.port();
    // What serving opens at its first peer's look is opened now, so the floor counts it as held.
    dud::nvrhttp::openUntakenLooks();
    const int held = DescriptorRoom::openNow();
    // Looked at again with what it holds now, should serving have opened more than counted.
    if (belowFloor(room, 0)) {
        // As at the end of serving: the RTSP side's threads run, and its objects go with the process.
        flushLibraryLogs();
        std::_Exit(1);
    }
    http.keptDescriptors = held + room.mostHeld() + kHttpRoomDescriptors;
    std::thread([&listener, &sorter] {
        dud::platform::setThreadName("DemoHttpAccept");
        for (;;) {
            // Wakes for a peer, or for the sorter's connections with news.
            const int fd = listener.accept(sorter.fd());
            if (fd >= 0) {
                sorter.add(fd);
            } else if (!sorter.step()) {
                // Not a shortage of descriptors (the listener waits those out): try again shortly.
                std::perror("DudDemoRecorder: accept");
                ::usleep(100'000);
            }
        }
    }).detach();

    if (o.watchStdin)
        std::thread([] {
            char c;
            while (::read(STDIN_FILENO, &c, 1) > 0) {
            }
            flushLibraryLogs();
            std::_Exit(0);
        }).detach();

    std::printf("http %u\nrtsp %d\nready\n", unsigned(httpPort), rtspPort);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ends, &signal);
    // Connections may be mid-answer on their own threads; the sockets close with the process.
    std::fflush(stdout);
    flushLibraryLogs();
    std::_Exit(0);
}
