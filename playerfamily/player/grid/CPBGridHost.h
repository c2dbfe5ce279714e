#pragma once
// What the video grid and its channel views need of the player's main window. The main window
// implements it and hands itself to the grid; tests hand a small double.

#include <corvanel/CPlayBack.h>

class QWidget;

namespace MyLib {

class CPBGridHost {
public:
    virtual ~CPBGridHost() = default;

    // The top-level window the grid sits in (moved and resized for full screen).
    virtual QWidget* m_F_p_HostWindow() = 0;
    virtual bool m_F_b_IsFullScreen() const = 0;
    // The main window's own full-screen switch: its controls, timers and speed marks, then the
    // grid's size (CPBWndCtrl::m_S_SetFullScreen).
    virtual void m_S_SetFullScreen(bool full) = 0;
    // The playback engine; null before a recording is loaded.
    virtual CPlayBack* m_F_p_GetPlayBack() = 0;
    // The main window's pause command (buttons and state follow).
    virtual void m_S_PauseCommand() = 0;
    // The motion-search record that lives as long as the main window (slot -1 at start).
    virtual CPlayBack::struct_MOTION_SEARCH* m_F_p_MotionSearch() = 0;
};

} // namespace MyLib
