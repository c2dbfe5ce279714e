// What the demo recorder's RTSP side pays per interleaved packet to tell a stream, on the server's
// loop, that the packet left for its viewer (the stream sends its next packet only then), in two
// shapes on the same input:
//   EachPacket  a new idle source per packet whenever none is waiting, one list for every peer
//               under one lock, each notice a reference to its peer looked up on the loop;
//   Batched     the recorder's SentNotices: each peer's notices apart under a lock of its own,
//               one source for every peer made once and woken only by the first notice since the
//               loop last took them.
// The input: `streams` threads stand for the streams, each sending `packets` packets to each of
// `viewers` peers and waiting, as the library does, until the loop has told it of all of them
// before the next. Reported: real time and the whole process's CPU, notices a second, the idle
// sources made per notice, the tellings per notice (a peer's batch told once a turn) and the
// voluntary context switches of the whole process per notice.
//   bench-bin/SentNoticesBench [--benchmark_filter=...]

#include "SentNotices.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using dud::demorecorder::SentNotices;

constexpr int kPackets = 2000;

// A stream's wait for its notices: the next packet goes once every viewer's notice was told.
struct Stream {
    std::mutex lock;
    std::condition_variable told;
    int outstanding = 0;   // guarded by lock
    void send(int viewers) {
        std::lock_guard hold(lock);
        outstanding = viewers;
    }
    void wait() {
        std::unique_lock hold(lock);
        told.wait(hold, [this] { return outstanding == 0; });
    }
    void tellOne() {
        std::lock_guard hold(lock);
        if (--outstanding == 0)
            told.notify_one();
    }
};

// The server's loop on a thread of its own.
struct Loop {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::thread thread {[this] { g_main_loop_run(loop); }};
    ~Loop() {
        g_main_loop_quit(loop);
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
};

struct Counts {
    std::atomic<long> sources {0}, turns {0};
};

// A peer's streams as the loop finds them: channel 2s is stream s.
void tellStreams(std::vector<Stream>& streams, guint8 channel) { streams[channel / 2].tellOne(); }

// The shape before: one list for every peer, a new idle source when none waits.
struct EachPacket {
    struct Peer {};
    struct Shared {
        std::vector<Stream>* streams;
        Counts* counts;
        GMainContext* context;
        std::unordered_map<const Peer*, int> watched;   // the loop's
        std::mutex lock;   // guards the two below
        std::vector<std::pair<std::shared_ptr<Peer>, guint8>> sent;
        bool telling = false;
    };
    static gboolean tell(gpointer data) {
        auto* s = static_cast<Shared*>(data);
        ++s->counts->turns;
        std::vector<std::pair<std::shared_ptr<Peer>, guint8>> sent;
        {
            std::lock_guard hold(s->lock);
            sent.swap(s->sent);
            s->telling = false;
        }
        for (const auto& [peer, channel] : sent)
            if (s->watched.count(peer.get()))
                tellStreams(*s->streams, channel);
        return G_SOURCE_REMOVE;
    }
    Shared shared;
    std::vector<std::shared_ptr<Peer>> peers;
    EachPacket(Loop& loop, std::vector<Stream>& streams, Counts& counts, int viewers)
        : shared {&streams, &counts, loop.context, {}, {}, {}, false} {
        for (int v = 0; v < viewers; ++v) {
            peers.push_back(std::make_shared<Peer>());
            shared.watched[peers.back().get()] = v;
        }
    }
    void note(int viewer, guint8 channel) {
        std::shared_ptr<Peer> peer = peers[size_t(viewer)];
        std::lock_guard hold(shared.lock);
        shared.sent.emplace_back(std::move(peer), channel);
        if (shared.telling)
            return;
        shared.telling = true;
        ++shared.counts->sources;
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, tell, &shared, nullptr);
        g_source_attach(source, shared.context);
        g_source_unref(source);
    }
};

// The shape now: the recorder's own notices, each peer's apart, one source for them all.
struct Batched {
    SentNotices notices;
    std::vector<std::shared_ptr<SentNotices::Peer>> peers;
    Batched(Loop& loop, std::vector<Stream>& streams, Counts& counts, int viewers) : notices(loop.context) {
        for (int v = 0; v < viewers; ++v)
            peers.push_back(notices.peer([&streams, &counts](const std::vector<guint8>& channels) {
                ++counts.turns;
                for (const guint8 channel : channels)
                    tellStreams(streams, channel);
            }));
    }
    ~Batched() {
        for (auto& p : peers)
            p->stop();
    }
    void note(int viewer, guint8 channel) { peers[size_t(viewer)]->note(channel); }
};

template <class Shape>
void BM_TellSent(benchmark::State& state) {
    const int viewers = int(state.range(0));
    const int streamCount = int(state.range(1));
    Counts counts;
    long notices = 0;
    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        std::vector<Stream> streams(static_cast<size_t>(streamCount));
        Loop loop;
        {
            Shape shape(loop, streams, counts, viewers);
            std::vector<std::thread> senders;
            for (int s = 0; s < streamCount; ++s)
                senders.emplace_back([&, s] {
                    for (int p = 0; p < kPackets; ++p) {
                        streams[size_t(s)].send(viewers);
                        for (int v = 0; v < viewers; ++v)
                            shape.note(v, guint8(2 * s));
                        streams[size_t(s)].wait();
                    }
                });
            for (std::thread& t : senders)
                t.join();
        }
        notices += long(streamCount) * kPackets * viewers;
    }
    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    state.SetItemsProcessed(notices);
    // Waits of any thread of the process (a futex, a poll), which the load of the machine moves
    // less than its times.
    state.counters["switches/notice"] = double(after.ru_nvcsw - before.ru_nvcsw) / double(notices);
    state.counters["sources/notice"] = double(counts.sources) / double(notices);
    state.counters["turns/notice"] = double(counts.turns) / double(notices);
}

// Viewers of one stream, and of four streams at once (a camera's main and sub with sound).
void shapes(benchmark::internal::Benchmark* b) {
    b->Args({1, 1})->Args({8, 1})->Args({30, 1})->Args({8, 4})->Args({30, 4});
    b->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK_TEMPLATE(BM_TellSent, EachPacket)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_TellSent, Batched)->Apply(shapes);

} // namespace

BENCHMARK_MAIN();
