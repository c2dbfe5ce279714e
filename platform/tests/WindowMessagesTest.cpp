#include "ChildPath.h"

#include <platform/WindowMessages.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/UnixSocket.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <platform/Tick.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace dud::platform;
using dud::test::ChildProcess;
using dud::test::residentKb;

namespace {

struct Listener {
    ChildProcess child;
    WindowId id = 0;
    bool start(const std::vector<std::string>& env = {}) {
        if (!child.start(childProgram(), {"listen"}, env))
            return false;
        const auto line = child.readLine();
        if (!line)
            return false;
        id = std::stoull(*line);
        return id != 0;
    }
};

// The socket of window `id` in namespace `ns` (this test's by default), written out by hand.
std::string socketPath(WindowId id, const std::string& ns = getenv("DUD_NAMESPACE")) {
    return std::string(getenv("XDG_RUNTIME_DIR")) + "/dud/u" + std::to_string(getuid()) + "." + ns + ".win-" +
           std::to_string(id) + ".sock";
}

// Raw bytes to an endpoint, as a misbehaving peer would send them.
void sendRaw(WindowId id, const std::string& bytes) {
    std::string problem;
    const std::optional<sockaddr_un> addr = dud::test::unixSocketAddress(socketPath(id), problem);
    ASSERT_TRUE(addr) << problem;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr), 0) << socketPath(id);
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    usleep(20000);
    close(fd);
}

} // namespace

TEST(WindowMessages, MessagesArriveInOrderWithTheirBytes) {
    Listener l;
    ASSERT_TRUE(l.start());
    EXPECT_TRUE(isWindowAlive(l.id));

    std::vector<std::string> expected;
    for (uint32_t i = 0; i < 40; ++i) {
        QByteArray data;
        for (uint32_t j = 0; j < i * 13; ++j)  // the child's echo must fit its pipe
            data.append(static_cast<char>((i * 7 + j) & 0xFF));
        const bool ok = (i % 3 == 0) ? sendMessage(l.id, i, data, 5000) : postMessage(l.id, i, data);
        ASSERT_TRUE(ok) << i;
        expected.push_back(std::to_string(i) + " " + data.toHex().toStdString());
    }
    QByteArray big(static_cast<int>(kMaxMessageBytes), 'z');
    ASSERT_TRUE(postMessage(l.id, 1000, big));  // posted: the echo is read below
    for (const std::string& e : expected)
        EXPECT_EQ(l.child.readLine(), e);
    EXPECT_EQ(l.child.readLine(), "1000 " + big.toHex().toStdString());
}

TEST(WindowMessages, MalformedMessagesAreDroppedAndTheEndpointKeepsWorking) {
    Listener l;
    ASSERT_TRUE(l.start());
    sendRaw(l.id, "garbage that is not a header at all");
    // A header that claims more than the limit.
    const uint32_t head[4] = {0x4D445544, 5, kMaxMessageBytes + 1, 0};
    sendRaw(l.id, std::string(reinterpret_cast<const char*>(head), sizeof head));
    // A complete header with a short body, then the peer goes away.
    const uint32_t shortHead[4] = {0x4D445544, 6, 100, 0};
    sendRaw(l.id, std::string(reinterpret_cast<const char*>(shortHead), sizeof shortHead) + "abc");
    EXPECT_FALSE(sendMessage(l.id, 1, QByteArray(static_cast<int>(kMaxMessageBytes) + 1, 'x')));

    ASSERT_TRUE(sendMessage(l.id, 7, "ok"));
    EXPECT_EQ(l.child.readLine(), "7 " + QByteArray("ok").toHex().toStdString());
}

TEST(WindowMessages, DeadWindowIsNotAlive) {
    Listener l;
    ASSERT_TRUE(l.start());
    const WindowId id = l.id;
    ASSERT_TRUE(isWindowAlive(id));
    l.child.kill(SIGKILL);
    ASSERT_EQ(l.child.waitExit(), 128 + SIGKILL);
    EXPECT_FALSE(isWindowAlive(id));
    EXPECT_FALSE(sendMessage(id, 1, "x", 500));
    EXPECT_FALSE(postMessage(id, 1, "x"));
    EXPECT_FALSE(isWindowAlive(0));
}

// A socket bound at `path` by this process, listening or not, removed with the object.
struct BoundSocket {
    std::string path;
    dud::test::UnixSocket socket;
    BoundSocket(const std::string& at, bool listening) : path(at), socket(at, listening) {
        EXPECT_TRUE(socket.bound()) << socket.problem();
    }
    ~BoundSocket() { unlink(path.c_str()); }
};

// A process killed with SIGKILL cannot remove its window socket: the next program to listen
// removes it, whatever its namespace, and keeps every socket whose owner may still be there.
TEST(WindowMessages, AStartRemovesTheSocketsOfKilledProcessesOnly) {
    const std::string otherNs = std::string(getenv("DUD_NAMESPACE")) + ".other";
    Listener killed, killedElsewhere, live;
    ASSERT_TRUE(killed.start());
    ASSERT_TRUE(killedElsewhere.start({"DUD_NAMESPACE=" + otherNs}));
    ASSERT_TRUE(live.start());
    for (Listener* l : {&killed, &killedElsewhere}) {
        l->child.kill(SIGKILL);
        ASSERT_EQ(l->child.waitExit(), 128 + SIGKILL);
    }
    ASSERT_TRUE(std::filesystem::exists(socketPath(killed.id)));
    ASSERT_TRUE(std::filesystem::exists(socketPath(killedElsewhere.id, otherNs)));
    // Our own process between bind and listen: nobody listens yet, but its process runs.
    const std::string binding = socketPath((WindowId(getpid()) << 20) | 0xFFFFF);
    const BoundSocket notYetListening(binding, false);
    // A process this one cannot see (another pid namespace): no such process here, yet it listens.
    std::ifstream pidMax("/proc/sys/kernel/pid_max");
    int64_t largest = 0;
    ASSERT_TRUE(pidMax >> largest);
    const std::string unseen = socketPath((WindowId(largest + 1) << 20) | 1);
    const BoundSocket unseenListening(unseen, true);

    Listener next;
    ASSERT_TRUE(next.start());
    EXPECT_FALSE(std::filesystem::exists(socketPath(killed.id)));
    EXPECT_FALSE(std::filesystem::exists(socketPath(killedElsewhere.id, otherNs)));
    EXPECT_TRUE(std::filesystem::exists(binding));
    EXPECT_TRUE(std::filesystem::exists(unseen));
    EXPECT_TRUE(isWindowAlive(live.id));
    EXPECT_TRUE(isWindowAlive(next.id));
}

namespace {

// A window id whose process id no process here has (as one of another pid namespace).
WindowId unseenId(WindowId n) {
    std::ifstream pidMax("/proc/sys/kernel/pid_max");
    int64_t largest = 0;
    pidMax >> largest;
    return (WindowId(largest + 1) << 20) | n;
}

std::string lockPath(WindowId id) {
    const std::string socket = socketPath(id);
    return socket.substr(0, socket.size() - 5) + ".lock";
}

bool endpointFilesExist(WindowId id) {
    return std::filesystem::exists(socketPath(id)) && std::filesystem::exists(lockPath(id));
}

} // namespace

// Whether an endpoint's owner has ended is told by the lock it holds for the socket's life, not
// by its process id or a refused connection: a socket between bind and listen of an owner this
// process cannot see is kept, the files of a killed owner go.
TEST(WindowMessages, ASweepRemovesAnEndpointOnlyWhenItsOwnerHoldsItNoLonger) {
    const WindowId aliveId = unseenId(1), killedId = unseenId(2);
    ChildProcess alive, killed;
    ASSERT_TRUE(alive.start(childProgram(), {"endpoint", std::to_string(aliveId), "0"}));
    ASSERT_TRUE(killed.start(childProgram(), {"endpoint", std::to_string(killedId), "0"}));
    ASSERT_TRUE(alive.waitForLine("bound"));
    ASSERT_TRUE(killed.waitForLine("bound"));
    killed.kill(SIGKILL);
    ASSERT_EQ(killed.waitExit(), 128 + SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(socketPath(killedId)));

    Listener next;
    ASSERT_TRUE(next.start());
    EXPECT_TRUE(std::filesystem::exists(socketPath(aliveId)));
    EXPECT_TRUE(std::filesystem::exists(lockPath(aliveId)));
    EXPECT_FALSE(std::filesystem::exists(socketPath(killedId)));
    EXPECT_FALSE(std::filesystem::exists(lockPath(killedId)));
}

// A newcomer that takes the name of an ended endpoint while a sweep is removing it waits until
// the old files are gone: its own endpoint is never unlinked by that sweep.
TEST(WindowMessages, ANewcomerTakingTheNameDuringASweepKeepsItsEndpoint) {
    // Endpoints that earlier tests of this process left ended are swept first, so the sweep
    // below meets ours alone.
    {
        ChildProcess earlier;
        ASSERT_TRUE(earlier.start(childProgram(), {"sweep-held"}));
        for (auto line = earlier.readLine(); line && line->rfind("removing ", 0) == 0; line = earlier.readLine())
            ASSERT_TRUE(earlier.writeLine("go"));
    }
    const WindowId id = unseenId(3);
    {
        ChildProcess killed;
        ASSERT_TRUE(killed.start(childProgram(), {"endpoint", std::to_string(id), "1"}));
        ASSERT_TRUE(killed.waitForLine("listening"));
        killed.kill(SIGKILL);
        ASSERT_EQ(killed.waitExit(), 128 + SIGKILL);
    }
    ChildProcess sweep, newcomer;
    ASSERT_TRUE(sweep.start(childProgram(), {"sweep-held"}));
    ASSERT_EQ(sweep.readLine(), "removing " + socketPath(id));
    ASSERT_TRUE(newcomer.start(childProgram(), {"endpoint", std::to_string(id), "1"}));
    ASSERT_TRUE(newcomer.waitForLine("claiming"));
    // The sweep holds the name: the newcomer cannot bind it yet.
    EXPECT_EQ(newcomer.readLine(500), std::nullopt);
    ASSERT_TRUE(sweep.writeLine("go"));
    EXPECT_EQ(sweep.readLine(), "removed 1");
    EXPECT_EQ(newcomer.readLine(), "listening");
    EXPECT_TRUE(isWindowAlive(id));
    EXPECT_TRUE(endpointFilesExist(id));
}

// An endpoint whose socket path would not fit a socket's fails and names where, never binding
// a cut path (or, cut to nothing, an abstract socket no peer finds).
TEST(WindowMessages, AnEndpointTooLongForASocketPathFailsByName) {
    const std::string runtime = dud::test::tempDir() + "/" + std::string(100, 'r');
    ASSERT_TRUE(std::filesystem::create_directories(runtime));
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const WindowId id = unseenId(4);
    ChildProcess owner;
    ASSERT_TRUE(owner.start(childProgram(), {"endpoint", std::to_string(id), "1"}, {"XDG_RUNTIME_DIR=" + runtime}));
    EXPECT_EQ(owner.readLine(), "no socket path for window " + std::to_string(id) + " in '" + runtime + "/dud'");
    EXPECT_EQ(owner.waitExit(), 1);
}

TEST(WindowMessages, SendWaitsUntilTheReceiverHasHandledIt) {
    MessageEndpoint endpoint;
    ASSERT_TRUE(endpoint.listen());
    bool handled = false;
    QObject::connect(&endpoint, &MessageEndpoint::messageReceived, [&](quint32 kind, const QByteArray& d) {
        usleep(100000);
        handled = kind == 2 && d == "reload";
    });
    std::atomic<int> result {-1};
    std::atomic<bool> handledWhenReturned {false};
    std::thread sender([&] {
        result = sendMessage(endpoint.id(), 2, "reload", 5000) ? 1 : 0;
        handledWhenReturned = handled;
    });
    QElapsedTimer t;
    t.start();
    while (result < 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(handledWhenReturned);
}

namespace {

// A connection to an endpoint that sends `bytes` and then stays open; -1 when refused.
int holdConnection(WindowId id, const std::string& bytes = {}) {
    std::string problem;
    const std::optional<sockaddr_un> addr = dud::test::unixSocketAddress(socketPath(id), problem);
    if (!addr) {
        ADD_FAILURE() << problem;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        close(fd);
        return -1;
    }
    if (!bytes.empty())
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return fd;
}

// Open-file limits of a process: {soft, hard}.
std::pair<std::string, std::string> fileLimits(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Max open files", 0) == 0) {
            std::istringstream words(line.substr(14));
            std::string soft, hard;
            words >> soft >> hard;
            return {soft, hard};
        }
    return {};
}


// The message gets through within `ms`, retried as a sender would.
bool getsThrough(WindowId id, int ms) {
    const int64_t end = dud::platform::monotonicMs() + ms;
    do {
        if (sendMessage(id, 5, "hello", 1000))
            return true;
        usleep(100000);
    } while (dud::platform::monotonicMs() < end);
    return false;
}

class OpenFiles {
public:
    ~OpenFiles() {
        for (int fd : fds)
            close(fd);
    }
    std::vector<int> fds;
};

} // namespace

// Far more idle connections than a process has descriptors by default, from a peer of our own
// user: the endpoint must neither close nor stay blocked.
TEST(WindowMessages, IdleConnectionsNeitherCloseNorBlockTheEndpoint) {
    // The listener starts with the usual soft limit; it raises it to the hard one.
    rlimit mine {};
    getrlimit(RLIMIT_NOFILE, &mine);
    rlimit low = mine;
    low.rlim_cur = std::min<rlim_t>(1024, mine.rlim_max);
    setrlimit(RLIMIT_NOFILE, &low);
    Listener l;
    const bool started = l.start();
    setrlimit(RLIMIT_NOFILE, &mine);
    ASSERT_TRUE(started);
    const auto limits = fileLimits(l.child.pid());
    EXPECT_EQ(limits.first, limits.second) << "the soft open-file limit is raised to the hard one";

    const size_t want = std::min<size_t>(1100, mine.rlim_cur > 200 ? mine.rlim_cur - 100 : 0);
    OpenFiles idle;
    for (size_t i = 0; i < want; ++i) {
        const int fd = holdConnection(l.id);
        if (fd >= 0)
            idle.fds.push_back(fd);
    }
    EXPECT_TRUE(getsThrough(l.id, 15000)) << "while " << idle.fds.size() << " idle connections stay open";
    EXPECT_EQ(l.child.readLine(), "5 " + QByteArray("hello").toHex().toStdString());
    EXPECT_TRUE(isWindowAlive(l.id));
}

// A listener with few descriptors runs out of them: it keeps its socket and serves again.
TEST(WindowMessages, AnEndpointOutOfDescriptorsKeepsListening) {
    Listener l;
    ASSERT_TRUE(l.child.start(childProgram(), {"listen", "28"}));
    const auto line = l.child.readLine();
    ASSERT_TRUE(line);
    l.id = std::stoull(*line);
    // Once while descriptors are plenty: a sanitizer's type check of a virtual call needs one of
    // its own the first time it meets a class, and reports a fault when it finds none.
    ASSERT_TRUE(getsThrough(l.id, 5000));
    EXPECT_EQ(l.child.readLine(), "5 " + QByteArray("hello").toHex().toStdString());
    {
        OpenFiles idle;
        for (int i = 0; i < 60; ++i) {
            const int fd = holdConnection(l.id);
            if (fd >= 0)
                idle.fds.push_back(fd);
        }
        usleep(300000);
    }
    EXPECT_TRUE(getsThrough(l.id, 15000));
    EXPECT_EQ(l.child.readLine(), "5 " + QByteArray("hello").toHex().toStdString());
}

// Messages begun and never finished: each would hold up to 1 MiB for as long as its peer liked.
TEST(WindowMessages, HalfSentMessagesAreDroppedAndHoldLittleMemory) {
    Listener l;
    ASSERT_TRUE(l.start());
    const long before = residentKb(l.child.pid());
    const uint32_t head[4] = {0x4D445544, 5, kMaxMessageBytes, 0};
    const std::string half = std::string(reinterpret_cast<const char*>(head), sizeof head) +
                             std::string(kMaxMessageBytes / 2, 'h');
    OpenFiles held;
    for (int i = 0; i < 300; ++i) {
        const int fd = holdConnection(l.id);
        if (fd < 0)
            continue;
        held.fds.push_back(fd);
        // Non-blocking: what the endpoint does not read stays in our socket buffers.
        send(fd, half.data(), half.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    usleep(500000);
    const long during = residentKb(l.child.pid());
    EXPECT_TRUE(getsThrough(l.id, 15000)) << "the half-sent messages are dropped after their window";
    EXPECT_LT(during - before, 120 * 1024) << "resident " << before << " kB, then " << during << " kB";
    EXPECT_EQ(l.child.readLine(), "5 " + QByteArray("hello").toHex().toStdString());
}
