#pragma once
// Delivers the engine's message 2024 to the main window on the GUI thread: posted ones are
// queued, sent ones run before the engine goes on.

#include <corvanel/PlaybackPorts.h>

#include <QPointer>

class CPBMainWnd;

namespace dud::player {

class PlayerNotifier : public dud::corvanel::Notifier {
public:
    explicit PlayerNotifier(CPBMainWnd* window);
    void post(int wParam, intptr_t lParam) override;
    void send(int wParam, intptr_t lParam) override;

private:
    QPointer<CPBMainWnd> m_pWindow;
};

} // namespace dud::player
