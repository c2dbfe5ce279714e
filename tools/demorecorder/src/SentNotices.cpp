/*
 * Gathers channels under each peer's own lock; the first note queues the peer, and takeBatch, run
 * by the wake-up, drains it and calls its callback.
 */
#include "SentNotices.h"

namespace dud::demorecorder {

void SentNotices::Peer::note(guint8 channel) {
    bool queue = false;
    {
        std::lock_guard hold(lock_);
        noted_.push_back(channel);
        queue = !queued_ && !stopped_;
        queued_ = true;
    }
    if (queue)
        loop_.queued_.push(shared_from_this());
}

void SentNotices::Peer::stop() {
    std::lock_guard hold(lock_);
    stopped_ = true;
    noted_.clear();
}

SentNotices::SentNotices(GMainContext* context) : wake_(context, [this] { takeBatch(); }) {}

void SentNotices::takeBatch() {
    std::vector<guint8> channels;
    for (const std::shared_ptr<Peer>& peer : queued_.take()) {
        channels.clear();
        bool stopped = false;
        {
            std::lock_guard hold(peer->lock_);
            channels.swap(peer->noted_);
            // Cleared under the same lock as the swap, so a note made after it queues the peer
            // again instead of waiting unseen.
            peer->queued_ = false;
            stopped = peer->stopped_;
        }
        // Called with the lock released, so the callback may itself note or stop this peer without
        // deadlock.
        if (!stopped && !channels.empty())
            peer->tell_(channels);
    }
}

} // namespace dud::demorecorder
