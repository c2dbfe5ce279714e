// Who reads a client's replies: a caller waiting for a direct reply reads it itself while no
// reply callback is set, so the reply wakes the caller alone and the receive thread sleeps on;
// a callback still runs on the receive thread; the receive thread takes over once the caller
// stops asking; and an end of the connection the caller meets is told once, as the receive
// thread tells its own. A raw loopback peer plays the recorder. A cancel while the caller writes
// a file reply leaves the file to one thread: nothing of it stays behind.

#include "RpbTestKit.h"

#include <tolliver/CRPBProc.h>
#include <tolliver/PacketReceiver.h>

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace dud::test {
namespace {

using namespace dud::tolliver;
using Bytes = std::vector<uint8_t>;
using drumlet::getU32;

std::set<std::string> threadIds() {
    std::set<std::string> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                ids.insert(e->d_name);
        closedir(dir);
    }
    return ids;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Times the thread `tid` of this process went to sleep of its own accord.
long sleepsOf(const std::string& tid) {
    std::ifstream status("/proc/self/task/" + tid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return -1;
}

class Readers : public testing::Test {
protected:
    // How the raw recorder answers a group request.
    // The last three break the framing inside the reply: its one packet cut at 720 bytes, inside
    // its content, and a keep-alive after it; a reply of three packets whose middle one is cut at
    // 100 bytes; one whose middle packet carries another message's number.
    enum class Answer { Echo, Close, Garbage, CutThenKeepAlive, MiddleCut, ForeignSlave };
    static constexpr int kReceiveTimeoutMs = 30000;

    void connect() {
        ASSERT_TRUE(listener.listen(0x7F000001, 0));
        const std::set<std::string> before = threadIds();
        client->m_S_SetTimeouts(60000, kReceiveTimeoutMs);
        ASSERT_EQ(client->m_F_n_ConnectTo(&notices, 5, "127.0.0.1", listener.port(), 2000, 0), 1);
        const int fd = listener.accept(-1);
        ASSERT_GE(fd, 0);
        peer.adopt(fd);
        // The thread names itself once it runs.
        ASSERT_TRUE(waitFor([&] {
            for (const std::string& id : threadIds())
                if (!before.count(id) && firstLine("/proc/self/task/" + id + "/comm") == "RpbClientRecv")
                    receiveThread = id;
            return !receiveThread.empty();
        }, 5000));
        server = std::thread([this] { serve(); });
    }
    void TearDown() override {
        done = true;
        if (server.joinable())
            server.join();
    }
    // Ends the round before and connects a new client (a silent callback makes the receive thread
    // read); the raw recorder echoes until told otherwise.
    void freshClient(bool callback = false) {
        TearDown();
        client = std::make_unique<MyLib::CRPBProc>();
        if (callback) {
            client->m_pCallbackUser = this;
            client->m_pReplyCallback = [](void*, char*, int, int, int) {};
        }
        done = false;
        answer = Answer::Echo;
        listener.close();
        {
            std::lock_guard lock(notices.mutex);
            notices.codes.clear();
            notices.notices.clear();
        }
        ASSERT_NO_FATAL_FAILURE(connect());
    }
    void send(uint8_t type, const Bytes& content) {
        std::lock_guard lock(writeMutex);
        splitMessage(number++, type, content.data(), static_cast<uint32_t>(content.size()), [this](const uint8_t* p) {
            peer.sendAll(reinterpret_cast<const char*>(p), RPBDef::kPacketSize, 2000);
        });
    }
    // Answers each group request with a direct reply carrying the first index it names.
    void serve() {
        PacketReceiver receiver({[this](uint8_t type, Bytes&& content) {
                                     if (type != RPBDef::MSG_COMMAND || content.size() < 8 || content[0] != RPBDef::CMD_BACKUP_IMG)
                                         return;
                                     if (answer == Answer::Close) {
                                         peer.close();
                                         return;
                                     }
                                     if (answer == Answer::Garbage) {
                                         // A master packet claiming more bytes than a packet holds.
                                         uint8_t bad[RPBDef::kPacketSize] = {'$', 'S', 't', '#'};
                                         const auto put = [&](size_t at, uint32_t v) {
                                             for (int i = 0; i < 4; ++i)
                                                 bad[at + i] = static_cast<uint8_t>(v >> 8 * i);
                                         };
                                         std::lock_guard lock(writeMutex);
                                         put(4, number++);
                                         put(9, 5000);
                                         put(13, 3);
                                         bad[17] = RPBDef::MSG_DIRECT_18;
                                         put(18, 1418);
                                         peer.sendAll(reinterpret_cast<const char*>(bad), sizeof bad, 2000);
                                         return;
                                     }
                                     if (answer != Answer::Echo) {
                                         sendTorn(answer, Bytes(content.begin() + 4, content.begin() + 8));
                                         return;
                                     }
                                     send(RPBDef::MSG_DIRECT_18, Bytes(content.begin() + 4, content.begin() + 8));
                                 },
                                 [](const std::string&, std::string&) { return false; }, [](PacketReceiver::FileEnd) {}, {}, {}, {}});
        char buffer[16384];
        while (!done && peer.fd() >= 0) {
            if (peer.waitReadable(50) != platform::HttpSocket::Wait::Ready)
                continue;
            const ssize_t n = peer.receive(buffer, sizeof buffer);
            if (n == 0 || n == -2)
                return;
            if (n > 0 && !receiver.feed(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n)))
                return;
        }
    }
    void sendTorn(Answer how, Bytes reply) {
        reply.resize(how == Answer::CutThenKeepAlive ? 1000 : 4000, 0x33);
        std::lock_guard lock(writeMutex);
        std::vector<Bytes> packets;
        splitMessage(number++, RPBDef::MSG_DIRECT_18, reply.data(), static_cast<uint32_t>(reply.size()),
                     [&](const uint8_t* p) { packets.emplace_back(p, p + RPBDef::kPacketSize); });
        Bytes wire;
        if (how == Answer::CutThenKeepAlive) {
            wire.assign(packets[0].begin(), packets[0].begin() + 720);
            const uint8_t keepAlive = RPBDef::CMD_KEEP_ALIVE;
            splitMessage(0, RPBDef::MSG_COMMAND, &keepAlive, 1,
                         [&](const uint8_t* p) { wire.insert(wire.end(), p, p + RPBDef::kPacketSize); });
        } else {
            if (how == Answer::ForeignSlave)
                packets[1][4] ^= 0x40;
            if (how == Answer::MiddleCut)
                packets[1].resize(100);
            for (const Bytes& p : packets)
                wire.insert(wire.end(), p.begin(), p.end());
        }
        peer.sendAll(reinterpret_cast<const char*>(wire.data()), wire.size(), 2000);
    }
    // One group request and its reply: the index the reply carries, or -1 without one.
    long roundTrip(uint32_t index) {
        const unsigned long values[1] = {index};
        client->m_S_RequestBackupImg("/mnt/partRec/disk0/x.img", values, 1);
        char* data = nullptr;
        int length = 0;
        if (!client->m_F_b_GetDirectData(&data, &length) || length != 4)
            return -1;
        return static_cast<long>(getU32(reinterpret_cast<const uint8_t*>(data)));
    }

    platform::TcpListener listener;
    platform::HttpSocket peer;
    Notices notices;
    std::unique_ptr<MyLib::CRPBProc> client = std::make_unique<MyLib::CRPBProc>();
    std::string receiveThread;
    std::thread server;
    std::atomic<Answer> answer {Answer::Echo};
    std::atomic<bool> done {false};
    std::mutex writeMutex;   // one message at a time from the raw recorder
    uint32_t number = 1;
};

TEST_F(Readers, AWaitingCallerReadsItsRepliesWhileTheReceiveThreadSleeps) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(roundTrip(0), 0);   // the receive thread has stepped aside
    // Handing each reply over would put the receive thread to sleep once a reply, however quiet
    // the machine; stepping aside costs it a look now and then. On a busy machine a reply late
    // past the hand-back wait lets it take over meanwhile, so one quiet round of three will do.
    constexpr uint32_t kTrips = 400;
    std::vector<long> sleepsByRound;
    for (uint32_t round = 0; round < 3; ++round) {
        const long sleepsBefore = sleepsOf(receiveThread);
        for (uint32_t i = 1; i <= kTrips; ++i) {
            const uint32_t index = round * kTrips + i;
            ASSERT_EQ(roundTrip(index * 3), static_cast<long>(index * 3));
        }
        sleepsByRound.push_back(sleepsOf(receiveThread) - sleepsBefore);
        if (sleepsByRound.back() < static_cast<long>(kTrips / 4))
            break;
    }
    EXPECT_LT(sleepsByRound.back(), static_cast<long>(kTrips / 4))
        << "sleeps in each round: " << testing::PrintToString(sleepsByRound);
    EXPECT_EQ(notices.count(), 0u);
}

TEST_F(Readers, ACallbackRunsOnTheReceiveThreadAndTheCallerWaitsForItsReply) {
    struct Seen {
        std::mutex mutex;   // guards the two below
        std::vector<std::thread::id> threads;
        std::vector<uint32_t> indexes;
    } seen;
    client->m_pCallbackUser = &seen;
    client->m_pReplyCallback = [](void* user, char*, int, int code, int) {
        auto* s = static_cast<Seen*>(user);
        std::lock_guard lock(s->mutex);
        s->threads.push_back(std::this_thread::get_id());
        s->indexes.push_back(static_cast<uint32_t>(code));
    };
    ASSERT_NO_FATAL_FAILURE(connect());
    for (uint32_t i = 0; i < 20; ++i) {
        Bytes gop(8 + 5, 0x5A);
        gop[0] = static_cast<uint8_t>(i);
        std::memset(gop.data() + 1, 0, 3);
        gop[4] = 5;
        std::memset(gop.data() + 5, 0, 3);
        send(RPBDef::MSG_GOP_V, gop);
        ASSERT_EQ(roundTrip(100 + i), static_cast<long>(100 + i));
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(seen.mutex);
        return seen.indexes.size() == 20;
    }, 5000));
    std::lock_guard lock(seen.mutex);
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(seen.indexes[i], i);
        EXPECT_NE(seen.threads[i], std::this_thread::get_id()) << "callback " << i;
    }
}

TEST_F(Readers, TheReceiveThreadTakesWhatComesOnceTheCallerStopsAsking) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(roundTrip(7), 7);
    ASSERT_EQ(client->m_F_n_GetReplyCount(), 1);
    // Nobody waits: only the receive thread can count these.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        send(RPBDef::MSG_DIRECT_17, Bytes {1, 2, 3});
    }
    EXPECT_TRUE(waitFor([&] { return client->m_F_n_GetReplyCount() == 4; }, dud::test::kHangMs));
    // And the caller steps in again for its next reply.
    EXPECT_EQ(roundTrip(8), 8);
    EXPECT_EQ(notices.count(), 0u);
}

TEST_F(Readers, AnEndTheCallerMeetsWhileReadingIsToldOnce) {
    for (const Answer how : {Answer::Close, Answer::Garbage}) {
        SCOPED_TRACE(how == Answer::Close ? "the peer closes" : "the peer breaks the framing");
        ASSERT_NO_FATAL_FAILURE(freshClient());
        ASSERT_EQ(roundTrip(1), 1);
        answer = how;
        // Only the end itself can end this wait before the receive time-out.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(roundTrip(2), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kReceiveTimeoutMs / 2));
        ASSERT_TRUE(waitFor([&] { return notices.count() >= 1; }, dud::test::kHangMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(notices.count(), 1u);
        std::lock_guard lock(notices.mutex);
        EXPECT_EQ(notices.codes[0], MyLib::CStdSocket::SOCKET_CONNECTION_LOST);
        EXPECT_EQ(notices.notices[0].nId, 5);
        EXPECT_FALSE(client->m_F_b_CheckSocketValid());
        EXPECT_FALSE(client->m_F_b_GetDirectData(nullptr, nullptr));
        answer = Answer::Echo;
    }
}

// A reply in which the stream lost step is never handed on: its wait fails once the framing
// shows it, long before the receive time-out, whoever reads (the caller, or the receive thread
// when a callback is set); the connection stays and the next reply comes whole.
TEST_F(Readers, AReplyTheStreamLostStepInFailsItsWaitAtOnce) {
    for (const bool callback : {false, true})
        for (const Answer how : {Answer::CutThenKeepAlive, Answer::MiddleCut, Answer::ForeignSlave}) {
            SCOPED_TRACE(std::string(callback ? "the receive thread reads" : "the caller reads") + ", answer " +
                         std::to_string(static_cast<int>(how)));
            ASSERT_NO_FATAL_FAILURE(freshClient(callback));
            ASSERT_EQ(roundTrip(1), 1);
            answer = how;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(roundTrip(2), -1);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kReceiveTimeoutMs / 2));
            answer = Answer::Echo;
            EXPECT_EQ(roundTrip(3), 3);
            EXPECT_EQ(notices.count(), 0u);
        }
}

// The caller reads a long file reply itself; a cancel from another thread at any point of it
// ends the wait, and the file being written goes with it, dropped by one thread only.
TEST(ReadersFile, ACancelWhileTheCallerWritesAFileLeavesNothingBehind) {
    namespace fs = std::filesystem;
    const std::string root = tempDir() + "/readers-file";
    const std::string folder = tempDir() + "/readers-file-got";
    fs::remove_all(folder);
    fs::create_directories(root);
    fs::create_directories(folder);
    const std::string source = root + "/long.img";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        const std::string block(1 << 20, 'v');
        for (int i = 0; i < 16; ++i)
            out << block;
    }
    std::vector<std::string> roots {root};
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    platform::TcpListener listener;
    ASSERT_TRUE(listener.listen(0x7F000001, 0));
    using Reply = MyLib::CRPBProc::DirectReply;
    int cancelled = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        MyLib::CRPBProc client;
        ASSERT_EQ(client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", listener.port(), 2000, 0), 1);
        const int fd = listener.accept(-1);
        ASSERT_GE(fd, 0);
        MyLib::CRPBProc server(fd, &paths);
        server.m_S_Init(nullptr);
        const std::string local = folder + "/copy-" + std::to_string(round) + ".img";
        client.m_S_RequestFile(source.c_str(), local.c_str());
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + round * 4));
            client.m_S_Cancel();
        });
        const Reply reply = client.m_F_e_WaitDirect(nullptr, nullptr);
        canceller.join();
        client.m_S_Uninit();
        server.m_S_Uninit();
        if (reply == Reply::FileArrived) {
            EXPECT_EQ(fs::file_size(local), 16u << 20);
            fs::remove(local);
        } else {
            EXPECT_EQ(reply, Reply::Cancelled);
            ++cancelled;
        }
        for (const auto& e : fs::directory_iterator(folder))
            ADD_FAILURE() << "left behind: " << e.path();
    }
    EXPECT_GT(cancelled, 0) << "no cancel met the reply";
}

} // namespace
} // namespace dud::test
