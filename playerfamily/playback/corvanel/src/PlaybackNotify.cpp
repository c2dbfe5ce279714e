/*
 * Delivers playback messages to handlers registered under numeric tokens, on the thread of each
 * receiver's Qt object. The notifier reads the token from the system record at every message and
 * looks it up in a table guarded by one mutex. A post is queued, while a send waits until the call
 * has run. The token is checked again when the call runs, so a message still queued after its
 * receiver unregistered is dropped.
 */
#include <corvanel/PlaybackNotify.h>

#include <oskavel/MyFunc.h>
#include <platform/HandOver.h>
#include <sarnoth/ShareRecords.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>

namespace dud::corvanel {
namespace {

struct Entry {
    // Becomes null when the object is destroyed, so an entry left in the table is then treated as
    // having no receiver.
    QPointer<QObject> context;
    std::shared_ptr<PlaybackHandler> handler;
};

std::mutex g_csTable;   // guards g_mapTable and g_nNextToken
std::map<uint32_t, Entry> g_mapTable;
uint32_t g_nNextToken = 0x2024'0000;

bool find(uint32_t token, Entry& out) {
    std::lock_guard lock(g_csTable);
    const auto it = g_mapTable.find(token);
    if (it == g_mapTable.end())
        return false;
    // Copied so that the handler runs without the lock and may itself register or unregister.
    out = it->second;
    return true;
}

// The handler runs only while the token is still registered.
void runIfRegistered(uint32_t token, const std::shared_ptr<PlaybackHandler>& handler, int wParam, intptr_t lParam) {
    Entry now;
    if (find(token, now) && now.handler == handler)
        (*handler)(kPlaybackMessage, wParam, lParam);
}

class TokenNotifier : public Notifier {
public:
    explicit TokenNotifier(MyLib::SYS_INFO_S* system) : m_pSystem(system) {}

    void post(int wParam, intptr_t lParam) override { deliver(wParam, lParam, false); }
    void send(int wParam, intptr_t lParam) override { deliver(wParam, lParam, true); }

private:
    void deliver(int wParam, intptr_t lParam, bool sent) {
        if (!m_pSystem)
            return;
        const uint32_t token = dud::sarnoth::mainWnd(*m_pSystem);
        Entry entry;
        if (!find(token, entry) || !entry.context) {
            MyLib::g_S_Debug("Playback: no receiver for token %u (wParam %d)", token, wParam);
            return;
        }
        auto call = [token, handler = entry.handler, wParam, lParam] { runIfRegistered(token, handler, wParam, lParam); };
        // A blocking queued call to the sender's own thread would deadlock, so it runs directly.
        if (sent && entry.context->thread() == QThread::currentThread()) {
            call();
            return;
        }
        // Qt hands the call over under a lock the race detector does not see; a sender waits
        // for it and takes over what it did.
        const char answered = 0;
        QMetaObject::invokeMethod(entry.context.data(), platform::HandedCall(std::move(call), sent ? &answered : nullptr),
                                  sent ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
        if (sent)
            platform::takeOver(&answered);
    }

    MyLib::SYS_INFO_S* m_pSystem;
};

} // namespace

uint32_t registerPlaybackReceiver(QObject* context, PlaybackHandler handler) {
    std::lock_guard lock(g_csTable);
    uint32_t token;
    // The first token is 0x20240001. After a wrap the loop passes over 0 and tokens still
    // registered.
    do
        token = ++g_nNextToken;
    while (token == 0 || g_mapTable.count(token));
    g_mapTable[token] = Entry {context, std::make_shared<PlaybackHandler>(std::move(handler))};
    return token;
}

void unregisterPlaybackReceiver(uint32_t token) {
    std::lock_guard lock(g_csTable);
    g_mapTable.erase(token);
}

std::unique_ptr<Notifier> makeTokenNotifier(MyLib::SYS_INFO_S* system) {
    return std::make_unique<TokenNotifier>(system);
}

} // namespace dud::corvanel
