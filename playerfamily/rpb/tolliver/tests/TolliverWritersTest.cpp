// Who writes a client's messages to the socket: a small request to an idle connection is
// written by the caller itself, anything else by the send thread; whichever thread writes,
// messages leave whole (no packet of another message, keep-alives included, between a master
// and its slaves) and in the order they were queued. A raw loopback peer reads the wire.

#include <tolliver/CRPBProc.h>
#include <tolliver/PacketReceiver.h>

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>
#include <platform/Tick.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace dud::test {
namespace {

using namespace dud::tolliver;
using Bytes = std::vector<uint8_t>;
using drumlet::getU32;

// A client that notes which thread wrote the master packet of each group request (by the first
// index it names).
class WatchedClient : public MyLib::CRPBProc {
public:
    // The send thread calls our override: it ends before this part of the object does.
    ~WatchedClient() override { m_S_Uninit(); }
    std::thread::id writerOf(uint32_t sequence) {
        std::lock_guard lock(m_mutex);
        for (const auto& [s, id] : m_writers)
            if (s == sequence)
                return id;
        return {};
    }

protected:
    void m_S_SendPacket(const uint8_t* p) override {
        if (p[8] == 0 && p[17] == RPBDef::MSG_COMMAND && p[22] == RPBDef::CMD_BACKUP_IMG) {
            std::lock_guard lock(m_mutex);
            m_writers.emplace_back(getU32(p + 26), std::this_thread::get_id());
        }
        CRPBProc::m_S_SendPacket(p);
    }

private:
    std::mutex m_mutex; // guards m_writers
    std::vector<std::pair<uint32_t, std::thread::id>> m_writers;
};

// The recorder's side: reads everything the client writes on its own thread, keeps the raw
// bytes and the group requests put back together.
class Writers : public testing::Test {
protected:
    void connect(int keepAliveMs) {
        ASSERT_TRUE(listener.listen(0x7F000001, 0));
        client.m_S_SetTimeouts(keepAliveMs, 120000);
        ASSERT_EQ(client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", listener.port(), 2000, 0), 1);
        const int fd = listener.accept(-1);
        ASSERT_GE(fd, 0);
        peer.adopt(fd);
        reader = std::thread([this] { read(); });
    }
    void TearDown() override {
        done = true;
        if (reader.joinable())
            reader.join();
    }
    void read() {
        PacketReceiver receiver({[this](uint8_t type, Bytes&& content) {
                                     std::lock_guard lock(mutex);
                                     if (type == RPBDef::MSG_COMMAND && content.size() >= 8 && content[0] == RPBDef::CMD_BACKUP_IMG)
                                         sequences.push_back(getU32(content.data() + 4));
                                     else if (type == RPBDef::MSG_COMMAND && content.size() == 1 && content[0] == RPBDef::CMD_KEEP_ALIVE)
                                         ++keepAlives;
                                 },
                                 [](const std::string&, std::string&) { return false; }, [](PacketReceiver::FileEnd) {}, {}, {}, {}});
        char buffer[kReadBytes];
        // The client writes keep-alives until it ends: a stop that finds one half read (a full
        // buffer ends mid-packet) reads the rest of it, so the wire holds what was written whole.
        int64_t stopAt = -1;
        while (!done || !wholePackets()) {
            if (done && stopAt < 0)
                stopAt = platform::monotonicMs();
            if (stopAt >= 0 && platform::monotonicMs() - stopAt > 10000)
                return;   // a cut packet: the checks on the wire tell
            while (paused)   // held inside the loop: the next read comes whatever `done` says then
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (peer.waitReadable(50) != platform::HttpSocket::Wait::Ready)
                continue;
            const ssize_t n = peer.receive(buffer, sizeof buffer);
            if (n == 0 || n == -2)
                return;
            if (n < 0)
                continue;
            {
                std::lock_guard lock(mutex);
                wire.insert(wire.end(), buffer, buffer + n);
            }
            if (!receiver.feed(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n)))
                return;
        }
    }
    // Bytes the client wrote that the reader has not taken yet.
    size_t unread() const {
        int n = 0;
        return ioctl(peer.fd(), FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
    }
    bool wholePackets() {
        std::lock_guard lock(mutex);
        return wire.size() % RPBDef::kPacketSize == 0;
    }
    size_t received() {
        std::lock_guard lock(mutex);
        return sequences.size();
    }
    // A group request naming `count` records, the first of them `sequence`.
    void request(uint32_t sequence, size_t count) {
        std::vector<unsigned long> values(count, 7);
        values[0] = sequence;
        client.m_S_RequestBackupImg("/mnt/partRec/disk0/x.img", values.data(), static_cast<int>(values.size()));
    }

    platform::TcpListener listener;
    platform::HttpSocket peer;
    WatchedClient client;
    std::thread reader;
    static constexpr size_t kReadBytes = 16384;   // not a whole number of packets
    std::atomic<bool> done {false};
    std::atomic<bool> paused {false};
    std::mutex mutex;   // guards the three below
    Bytes wire;
    std::vector<uint32_t> sequences;
    size_t keepAlives = 0;
};

// Larger than the caller may write itself.
constexpr size_t kLarge = 6000;

TEST_F(Writers, ASmallRequestToAnIdleConnectionIsWrittenByItsCallerALargeOneByTheSendThread) {
    connect(600000);   // no keep-alive but the first one
    ASSERT_TRUE(waitFor([&] { std::lock_guard lock(mutex); return keepAlives == 1; }, dud::test::kHangMs));
    // The send thread may still hold the socket a moment after its keep-alive arrived; then the
    // request waits for it in the queue. A second or third one finds the connection idle.
    uint32_t sequence = 0;
    for (; sequence < 3; ++sequence) {
        request(sequence, 1);
        ASSERT_TRUE(waitFor([&] { return received() == sequence + 1; }, dud::test::kHangMs));
        if (client.writerOf(sequence) == std::this_thread::get_id())
            break;
    }
    EXPECT_LT(sequence, 3u) << "no small request was written by its caller";
    const uint32_t large = sequence + 1;
    request(large, kLarge);
    ASSERT_TRUE(waitFor([&] { return received() == large + 1; }, dud::test::kHangMs));
    EXPECT_NE(client.writerOf(large), std::thread::id());
    EXPECT_NE(client.writerOf(large), std::this_thread::get_id());
}

TEST_F(Writers, MessagesLeaveWholeAndInOrderWhileKeepAlivesRaceThem) {
    connect(1);   // a keep-alive due at every moment
    constexpr uint32_t kRequests = 90;
    for (uint32_t i = 0; i < kRequests; ++i) {
        // Now and then the connection goes idle before a small request, which is then written
        // at once (unless a keep-alive holds the socket just then).
        if (i % 9 == 1) {
            ASSERT_TRUE(waitFor([&] { return received() == i; }, dud::test::kHangMs, 1)) << i;
        }
        request(i, i % 3 == 0 ? kLarge : 1 + i % 5);
    }
    ASSERT_TRUE(waitFor([&] { return received() == kRequests; }, 30000)) << received();
    // As on a loaded machine: the reader has fallen behind the keep-alives when it is told to
    // stop, so its last read fills its buffer and ends inside a packet.
    paused = true;
    ASSERT_TRUE(waitFor([&] { return unread() > kReadBytes + RPBDef::kPacketSize; }, dud::test::kHangMs)) << unread();
    done = true;
    paused = false;
    reader.join();

    std::vector<uint32_t> expected(kRequests);
    for (uint32_t i = 0; i < kRequests; ++i)
        expected[i] = i;
    EXPECT_EQ(sequences, expected);
    size_t byCaller = 0;
    for (uint32_t i = 0; i < kRequests; ++i) {
        const bool mine = client.writerOf(i) == std::this_thread::get_id();
        byCaller += mine;
        if (i % 3 == 0) {
            EXPECT_FALSE(mine) << "large request " << i << " written by its caller";
        }
    }
    EXPECT_GE(byCaller, 1u) << "no request was written by its caller";
    EXPECT_GT(keepAlives, 0u);

    // On the wire: every master is followed by exactly its own slaves, message numbers grow.
    ASSERT_EQ(wire.size() % RPBDef::kPacketSize, 0u);
    uint32_t slavesDue = 0, current = 0;
    int64_t lastNumber = -1;
    size_t masters = 0;
    for (size_t at = 0; at < wire.size(); at += RPBDef::kPacketSize) {
        const uint8_t* p = wire.data() + at;
        ASSERT_EQ(std::memcmp(p, RPBDef::kStartCode, 4), 0) << at;
        const uint32_t number = getU32(p + 4);
        if (slavesDue > 0) {
            ASSERT_EQ(p[8], 1) << "another message inside message " << current << " at " << at;
            ASSERT_EQ(number, current) << at;
            --slavesDue;
            continue;
        }
        ASSERT_EQ(p[8], 0) << "a slave without its master at " << at;
        ++masters;
        current = number;
        slavesDue = getU32(p + 13);
        if (p[22] == RPBDef::CMD_BACKUP_IMG) {
            EXPECT_GT(number, lastNumber) << at;
            lastNumber = number;
        }
    }
    EXPECT_EQ(slavesDue, 0u);
    EXPECT_EQ(masters, kRequests + keepAlives);
}

} // namespace
} // namespace dud::test
