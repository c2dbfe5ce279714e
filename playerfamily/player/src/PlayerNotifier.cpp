#include "PlayerNotifier.h"

#include "CPBMainWnd.h"

#include <platform/HandOver.h>

#include <QThread>

namespace dud::player {

PlayerNotifier::PlayerNotifier(CPBMainWnd* window) : m_pWindow(window) {}

void PlayerNotifier::post(int wParam, intptr_t lParam) {
    QPointer<CPBMainWnd> window = m_pWindow;
    if (!window)
        return;
    // Qt hands the call over under a lock the race detector does not see.
    QMetaObject::invokeMethod(window.data(), platform::HandedCall([window, wParam, lParam] {
                                  if (window)
                                      window->m_S_OnPlaybackMessage(wParam, lParam);
                              }),
                              Qt::QueuedConnection);
}

void PlayerNotifier::send(int wParam, intptr_t lParam) {
    CPBMainWnd* window = m_pWindow.data();
    if (!window)
        return;
    if (window->thread() == QThread::currentThread()) {
        window->m_S_OnPlaybackMessage(wParam, lParam);
        return;
    }
    // The sender waits for the call and takes over what it did.
    const char answered = 0;
    QMetaObject::invokeMethod(
        window, platform::HandedCall([window, wParam, lParam] { window->m_S_OnPlaybackMessage(wParam, lParam); }, &answered),
        Qt::BlockingQueuedConnection);
    platform::takeOver(&answered);
}

} // namespace dud::player
