// The notes of what was sent to peers reach the loop in batches: notes made while the loop is busy,
// of one peer or of several, wait for one turn of it; every note is told once, each peer's in the
// order made, and none after its stop.
#include "SentNotices.h"

#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using dud::test::kHangMs;

namespace {

using dud::demorecorder::SentNotices;
using dud::test::waitFor;

// What the loop was told, batch by batch.
struct Told {
    std::mutex lock;   // guards the two below
    std::vector<guint8> channels;
    int batches = 0;
    SentNotices::Tell tell() {
        return [this](const std::vector<guint8>& batch) {
            std::lock_guard hold(lock);
            channels.insert(channels.end(), batch.begin(), batch.end());
            ++batches;
        };
    }
    size_t count() {
        std::lock_guard hold(lock);
        return channels.size();
    }
};

// A context no thread runs until the test turns it.
struct Context {
    GMainContext* context = g_main_context_new();
    ~Context() { g_main_context_unref(context); }
    // Runs every source that is ready, without waiting.
    void turn() {
        while (g_main_context_iteration(context, FALSE)) {
        }
    }
};

TEST(SentNotices, NotesOfSeveralPeersMadeWhileTheLoopIsBusyAreToldInOneTurnInTheirOrder) {
    Context loop;
    SentNotices notices(loop.context);
    struct Case {
        int peers, each;
    };
    for (const Case c : {Case {1, 1}, Case {1, 200}, Case {3, 1}, Case {30, 7}}) {
        SCOPED_TRACE(testing::Message() << c.peers << " peers, " << c.each << " notes each");
        std::vector<std::unique_ptr<Told>> told;
        std::vector<std::shared_ptr<SentNotices::Peer>> peers;
        for (int p = 0; p < c.peers; ++p) {
            told.push_back(std::make_unique<Told>());
            peers.push_back(notices.peer(told.back()->tell()));
        }
        std::vector<std::vector<guint8>> made(size_t(c.peers));
        for (int i = 0; i < c.each; ++i)
            for (int p = 0; p < c.peers; ++p) {
                made[size_t(p)].push_back(guint8((i * 7 + p) % 256));
                peers[size_t(p)]->note(made[size_t(p)].back());
            }
        // One turn of the loop tells them all.
        EXPECT_TRUE(g_main_context_iteration(loop.context, FALSE));
        for (int p = 0; p < c.peers; ++p) {
            EXPECT_EQ(told[size_t(p)]->channels, made[size_t(p)]) << "peer " << p;
            EXPECT_EQ(told[size_t(p)]->batches, 1) << "peer " << p;
        }
        loop.turn();   // nothing more
        for (int p = 0; p < c.peers; ++p)
            EXPECT_EQ(told[size_t(p)]->batches, 1) << "peer " << p;
        for (auto& peer : peers)
            peer->stop();
    }
}

TEST(SentNotices, EveryNoteOfEveryThreadIsToldOnceInItsThreadsOrder) {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    Told told;
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    {
        // Made before the loop runs, as the recorder makes its own.
        SentNotices loopNotices(context);
        const std::shared_ptr<SentNotices::Peer> peer = loopNotices.peer(told.tell());
        SentNotices::Peer& notices = *peer;
        std::thread runner([loop] { g_main_loop_run(loop); });
        std::vector<std::thread> senders;
        // Thread t notes on channels 2t and 2t+1 in turn, so its order shows in what is told.
        for (int t = 0; t < kThreads; ++t)
            senders.emplace_back([&notices, t] {
                for (int i = 0; i < kEach; ++i)
                    notices.note(guint8(2 * t + i % 2));
            });
        for (std::thread& s : senders)
            s.join();
        EXPECT_TRUE(waitFor([&] { return told.count() == size_t(kThreads * kEach); }, kHangMs)) << told.count();
        g_main_loop_quit(loop);
        runner.join();
    }
    std::vector<int> seen(kThreads, 0);
    for (const guint8 channel : told.channels) {
        const int t = channel / 2;
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(channel % 2, seen[size_t(t)] % 2) << "thread " << t << ", note " << seen[size_t(t)];
        ++seen[size_t(t)];
    }
    EXPECT_EQ(seen, std::vector<int>(kThreads, kEach));
    EXPECT_GE(told.batches, 1);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

TEST(SentNotices, NothingIsToldOfAPeerAfterItsStop) {
    Context loop;
    SentNotices notices(loop.context);
    Told stoppedTold, otherTold;
    const auto stopped = notices.peer(stoppedTold.tell());
    const auto other = notices.peer(otherTold.tell());
    stopped->note(1);
    loop.turn();
    stopped->note(2);
    other->note(3);
    stopped->stop();
    loop.turn();
    EXPECT_EQ(stoppedTold.channels, std::vector<guint8>({1}));
    EXPECT_EQ(otherTold.channels, std::vector<guint8>({3}));
    other->stop();
}

} // namespace
