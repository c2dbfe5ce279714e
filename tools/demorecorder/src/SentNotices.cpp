#include "SentNotices.h"

namespace dud::demorecorder {

namespace {

// A source that runs when its ready time is set to now, and then waits for the next setting.
gboolean dispatchOnce(GSource* source, GSourceFunc callback, gpointer data) {
    g_source_set_ready_time(source, -1);
    return callback ? callback(data) : G_SOURCE_CONTINUE;
}

GSourceFuncs readyTimeFuncs() {
    GSourceFuncs funcs {};
    funcs.dispatch = dispatchOnce;
    return funcs;
}

GSourceFuncs kReadyTimeFuncs = readyTimeFuncs();

} // namespace

void SentNotices::Peer::note(guint8 channel) {
    bool queue = false;
    {
        std::lock_guard hold(lock_);
        noted_.push_back(channel);
        queue = !queued_ && !stopped_;
        queued_ = true;
    }
    if (queue)
        loop_.queue(shared_from_this());
}

void SentNotices::Peer::stop() {
    std::lock_guard hold(lock_);
    stopped_ = true;
    noted_.clear();
}

SentNotices::SentNotices(GMainContext* context) : source_(g_source_new(&kReadyTimeFuncs, sizeof(GSource))) {
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_callback(source_, takeBatch, this, nullptr);
    g_source_attach(source_, context);
}

SentNotices::~SentNotices() {
    g_source_destroy(source_);
    g_source_unref(source_);
}

void SentNotices::queue(std::shared_ptr<Peer> peer) {
    bool wake = false;
    {
        std::lock_guard hold(lock_);
        queued_.push_back(std::move(peer));
        wake = !woken_;
        woken_ = true;
    }
    // Outside the lock: the loop may be taking the batch before this one meanwhile, and the
    // setting after it brings it round again.
    if (wake)
        g_source_set_ready_time(source_, 0);
}

gboolean SentNotices::takeBatch(gpointer data) {
    auto* self = static_cast<SentNotices*>(data);
    std::vector<std::shared_ptr<Peer>> peers;
    {
        std::lock_guard hold(self->lock_);
        peers.swap(self->queued_);
        self->woken_ = false;
    }
    std::vector<guint8> channels;
    for (const std::shared_ptr<Peer>& peer : peers) {
        channels.clear();
        bool stopped = false;
        {
            std::lock_guard hold(peer->lock_);
            channels.swap(peer->noted_);
            peer->queued_ = false;
            stopped = peer->stopped_;
        }
        if (!stopped && !channels.empty())
            peer->tell_(channels);
    }
    return G_SOURCE_CONTINUE;
}

} // namespace dud::demorecorder
