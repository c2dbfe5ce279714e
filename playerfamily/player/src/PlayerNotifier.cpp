#include "PlayerNotifier.h"

#include "CPBMainWnd.h"

#include <QThread>

namespace dud::player {

PlayerNotifier::PlayerNotifier(CPBMainWnd* window) : m_pWindow(window) {}

void PlayerNotifier::post(int wParam, intptr_t lParam) {
    QPointer<CPBMainWnd> window = m_pWindow;
    if (!window)
        return;
    QMetaObject::invokeMethod(
        window.data(),
        [window, wParam, lParam] {
            if (window)
                window->m_S_OnPlaybackMessage(wParam, lParam);
        },
        Qt::QueuedConnection);
}

void PlayerNotifier::send(int wParam, intptr_t lParam) {
    CPBMainWnd* window = m_pWindow.data();
    if (!window)
        return;
    if (window->thread() == QThread::currentThread())
        window->m_S_OnPlaybackMessage(wParam, lParam);
    else
        QMetaObject::invokeMethod(
            window, [window, wParam, lParam] { window->m_S_OnPlaybackMessage(wParam, lParam); },
            Qt::BlockingQueuedConnection);
}

} // namespace dud::player
