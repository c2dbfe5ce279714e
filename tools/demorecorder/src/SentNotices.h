#pragma once
// What was sent to the peers of a loop, for the loop to tell in batches. The streams' threads note
// each unit they send to a peer (its channel) in that peer's own notes; the loop hears of them
// through one source, made once, which only the first note since the loop last took them wakes:
// while the loop is busy, later notes, of that peer or of others, join the waiting batch at no
// further cost. Each peer's notes are told in the order they were made, each once.

#include "LoopWake.h"
#include "WakeOnce.h"

#include <glib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dud::demorecorder {

class SentNotices {
public:
    // A peer's channels noted since its last batch, in order; called on the loop.
    using Tell = std::function<void(const std::vector<guint8>& channels)>;

    // One peer's notes.
    class Peer : public std::enable_shared_from_this<Peer> {
    public:
        Peer(SentNotices& loop, Tell tell) : loop_(loop), tell_(std::move(tell)) {}
        Peer(const Peer&) = delete;
        Peer& operator=(const Peer&) = delete;
        // Any thread: a unit went out to the peer on `channel`.
        void note(guint8 channel);
        // Nothing more is told of this peer, not even what was noted (the caller stops its notes
        // first: the server's client of the peer sends nothing more).
        void stop();

    private:
        friend class SentNotices;
        SentNotices& loop_;
        const Tell tell_;
        std::mutex lock_;   // guards the three below
        std::vector<guint8> noted_;
        bool queued_ = false;    // among the loop's peers with notes
        bool stopped_ = false;
    };

    // Attaches its source to `context` (not owned, outlives this object).
    explicit SentNotices(GMainContext* context);
    SentNotices(const SentNotices&) = delete;
    SentNotices& operator=(const SentNotices&) = delete;

    // A peer's notes, told through `tell`; it outlives no SentNotices.
    std::shared_ptr<Peer> peer(Tell tell) { return std::make_shared<Peer>(*this, std::move(tell)); }

private:
    void takeBatch();

    LoopWake wake_;
    WakeOnce<std::shared_ptr<Peer>> queued_ {[this] { wake_.wake(); }};   // peers with notes
};

} // namespace dud::demorecorder
