// How a client's wait for a direct reply ends, one case for each end: the outcome is the one
// where it happened (the reader that took the reply, the receiver that wrote or refused the file,
// whoever ended the connection, the connect), and only a delivered reply counts as one.
// A raw loopback peer plays the recorder.

#include "RpbTestKit.h"

#include <tolliver/RpbPackets.h>

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>
#include <platform/Tick.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
namespace rpb = dud::tolliver;
using Reply = MyLib::CRPBProc::DirectReply;
using Bytes = std::vector<uint8_t>;

enum class Peer { Reply, File, EmptyFile, OtherFile, UnwritableFile, Junk, Reset, Close, CutThenClose, CutThenReset, Silent };
enum class Client { Waits, Cancels, Uninits };

struct Case {
    const char* name;
    Peer peer;
    Client client;
    Reply reply;
    bool delivered;   // what m_F_b_GetDirectData says
};

class DirectReplyEnds : public testing::TestWithParam<Case> {
protected:
    void send(uint8_t type, const Bytes& content) {
        rpb::splitMessage(1, type, content.data(), static_cast<uint32_t>(content.size()), [&](const uint8_t* p) {
            peer.sendAll(reinterpret_cast<const char*>(p), RPBDef::kPacketSize, 2000);
        });
    }
    static Bytes fileMessage(const std::string& name, size_t bytes) {
        Bytes c {static_cast<uint8_t>(name.size()), static_cast<uint8_t>(name.size() >> 8)};
        c.insert(c.end(), name.begin(), name.end());
        c.push_back(0);
        c.resize(c.size() + bytes, 'f');
        return c;
    }

    platform::TcpListener listener;
    platform::HttpSocket peer;
};

TEST_P(DirectReplyEnds, AsWhereItEnded) {
    const Case& c = GetParam();
    const std::string folder = tempDir() + "/direct-reply-" + c.name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(listener.listen(0x7F000001, 0));
    MyLib::CRPBProc client;
    client.m_S_SetTimeouts(60000, c.peer == Peer::Silent ? 300 : 30000);
    ASSERT_EQ(client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", listener.port(), 2000, 0), 1);
    EXPECT_EQ(client.m_F_e_ConnectOutcome(), platform::HttpSocket::Connect::Connected);
    // Its end record says it runs, not that it never connected.
    EXPECT_EQ(client.m_F_e_Ended(), Reply::Running);
    const int fd = listener.accept(-1);
    ASSERT_GE(fd, 0);
    peer.adopt(fd);

    const std::string local = folder + (c.peer == Peer::UnwritableFile ? "/missing/got.bin" : "/got.bin");
    client.m_S_RequestFile("/remote/x.bin", local.c_str());
    // Before the peer ends the connection it takes what the client sends first (its first
    // keep-alive and the request): a send after a reset takes the reset's error from the kernel,
    // and the read then finds only the end.
    if (c.peer == Peer::Reset || c.peer == Peer::Close || c.peer == Peer::CutThenClose || c.peer == Peer::CutThenReset) {
        std::vector<char> sent(2 * RPBDef::kPacketSize);
        size_t have = 0;
        const int64_t until = platform::monotonicMs() + dud::test::kHangMs;   // only a hang bound
        while (have < sent.size() && platform::monotonicMs() < until)
            if (peer.waitReadable(100) == platform::HttpSocket::Wait::Ready) {
                const ssize_t n = peer.receive(sent.data() + have, sent.size() - have);
                if (n <= 0)
                    break;
                have += size_t(n);
            }
        ASSERT_EQ(have, sent.size());
    }
    switch (c.peer) {
    case Peer::Reply: send(RPBDef::MSG_DIRECT_18, {1, 2, 3, 4}); break;
    case Peer::File: case Peer::UnwritableFile: send(RPBDef::MSG_FILE, fileMessage(local, 3000)); break;
    case Peer::EmptyFile: send(RPBDef::MSG_FILE, fileMessage(local, 0)); break;
    case Peer::OtherFile: send(RPBDef::MSG_FILE, fileMessage(folder + "/other.bin", 3000)); break;
    case Peer::Junk: {
        const std::string junk(2000, 'j');
        peer.sendAll(junk.data(), junk.size(), 2000);
        break;
    }
    // The socket's close is a hard one: a reset.
    case Peer::Reset: peer.close(); break;
    case Peer::Close: ::shutdown(peer.fd(), SHUT_WR); break;
    // Half a reply's first packet, then the end.
    case Peer::CutThenClose: case Peer::CutThenReset: {
        Bytes packet;
        rpb::splitMessage(1, RPBDef::MSG_DIRECT_18, Bytes(3000, 'r').data(), 3000,
                          [&](const uint8_t* p) { packet.insert(packet.end(), p, p + RPBDef::kPacketSize); });
        peer.sendAll(reinterpret_cast<const char*>(packet.data()), RPBDef::kPacketSize / 2, 2000);
        if (c.peer == Peer::CutThenClose)
            ::shutdown(peer.fd(), SHUT_WR);
        else
            peer.close();
        break;
    }
    case Peer::Silent: break;
    }
    if (c.client == Client::Cancels)
        client.m_S_Cancel();
    if (c.client == Client::Uninits)
        client.m_S_Uninit();

    EXPECT_EQ(client.m_F_e_WaitDirect(nullptr, nullptr), c.reply);
    EXPECT_EQ(client.m_F_b_GetDirectData(nullptr, nullptr), c.delivered);
    EXPECT_EQ(fs::exists(local), c.reply == Reply::FileArrived);
    // A reply leaves the connection running; an end of it is recorded as the wait told it (a
    // silence ends the wait, and the connection only once the receive thread looks).
    const bool replied = c.reply == Reply::Arrived || c.reply == Reply::FileArrived || c.reply == Reply::NoFile ||
                         c.reply == Reply::FileRefused || c.reply == Reply::Unwritable || c.reply == Reply::OutOfStep;
    const bool ended = c.reply == Reply::PeerReset || c.reply == Reply::PeerClosed || c.reply == Reply::Cancelled ||
                       c.reply == Reply::Closed;
    if (replied || ended) {
        EXPECT_EQ(client.m_F_e_Ended(), replied ? Reply::Running : c.reply);
    }
    client.m_S_Uninit();
    // An end of the connection stays what it was once the owner closes.
    if (ended) {
        EXPECT_EQ(client.m_F_e_WaitDirect(nullptr, nullptr), c.reply);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectReplyEnds,
    testing::Values(Case {"reply", Peer::Reply, Client::Waits, Reply::Arrived, true},
                    Case {"file", Peer::File, Client::Waits, Reply::FileArrived, true},
                    Case {"emptyFile", Peer::EmptyFile, Client::Waits, Reply::NoFile, true},
                    Case {"fileNotAskedFor", Peer::OtherFile, Client::Waits, Reply::FileRefused, false},
                    Case {"fileThatCannotBeMade", Peer::UnwritableFile, Client::Waits, Reply::Unwritable, false},
                    Case {"outOfStep", Peer::Junk, Client::Waits, Reply::OutOfStep, false},
                    // Each end of the connection as the peer made it.
                    Case {"peerCloses", Peer::Reset, Client::Waits, Reply::PeerReset, false},
                    Case {"peerClosesInOrder", Peer::Close, Client::Waits, Reply::PeerClosed, false},
                    Case {"cutThenClosed", Peer::CutThenClose, Client::Waits, Reply::PeerClosed, false},
                    Case {"cutThenReset", Peer::CutThenReset, Client::Waits, Reply::PeerReset, false},
                    Case {"silent", Peer::Silent, Client::Waits, Reply::TimedOut, false},
                    Case {"cancelled", Peer::Silent, Client::Cancels, Reply::Cancelled, false},
                    Case {"closedByItsOwner", Peer::Silent, Client::Uninits, Reply::Closed, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A connect that fails ends every wait as no connection, and says why it failed.
TEST(DirectReplyConnect, AFailedConnectIsNoConnectionAndSaysWhy) {
    ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    MyLib::CRPBProc client;
    Notices notices;
    EXPECT_EQ(client.m_F_e_Ended(), Reply::NoConnection);
    EXPECT_EQ(client.m_F_n_ConnectTo(&notices, 1, "127.0.0.1", closed.port(), 2000, 0), 0);
    EXPECT_EQ(client.m_F_e_ConnectOutcome(), platform::HttpSocket::Connect::Refused);
    EXPECT_EQ(client.m_F_e_WaitDirect(nullptr, nullptr), Reply::NoConnection);
    EXPECT_FALSE(client.m_F_b_GetDirectData(nullptr, nullptr));
    EXPECT_EQ(notices.count(), 1u);
}

} // namespace
} // namespace dud::test
