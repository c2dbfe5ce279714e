#include "ChildPath.h"

#include <platform/WindowMessages.h>
#include <testsupport/ChildProcess.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace dud::platform;
using dud::test::ChildProcess;

namespace {

struct Listener {
    ChildProcess child;
    WindowId id = 0;
    bool start() {
        if (!child.start(childProgram(), {"listen"}))
            return false;
        const auto line = child.readLine();
        if (!line)
            return false;
        id = std::stoull(*line);
        return id != 0;
    }
};

// Raw bytes to an endpoint, as a misbehaving peer would send them.
void sendRaw(WindowId id, const std::string& bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const std::string path = std::string(getenv("XDG_RUNTIME_DIR")) + "/dud/u" + std::to_string(getuid()) +
                             "." + getenv("DUD_NAMESPACE") + ".win-" + std::to_string(id) + ".sock";
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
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
