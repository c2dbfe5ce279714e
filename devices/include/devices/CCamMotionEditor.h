#pragma once
// A camera object's motion-window editor (CWndCameraMotion_<family>), as the camera object sees
// it. The editors live with the camera pages and are made through CCamObjPages; the camera object
// owns the one it shows and relies on no more of it than these operations. GUI thread only.

#include <devices/VessamonExport.h>

#include <QRect>

#include <cstdint>

class QWidget;

class VESSAMON_EXPORT CCamMotionEditor {
public:
    // Stops the editor's poller and releases what it holds of the owner recorder.
    virtual ~CCamMotionEditor();

    // Creates the editor's window as a hidden child of `parent` with this rectangle (client
    // coordinates of the parent) and child id; false when it cannot.
    virtual bool m_F_b_CreateWnd(QWidget* parent, const QRect& rect, int32_t id) = 0;
    // Shows the editor, builds the controls still missing, lists the camera's motion windows and
    // starts the live motion poller; safe to call again on a shown editor.
    virtual bool m_F_b_InitMotionWnd() = 0;
    // Writes the ids of the checked motion windows, joined by ":", to "MotionSetting" of the
    // camera's entry in the owner's camera document (in memory).
    virtual bool m_F_b_SaveMotionSetting() = 0;
    // Shows the window as it is (the bare ONVIF window, which has no set-up).
    virtual void m_S_ShowWnd() = 0;
    // Destroys the window; the camera object deletes the editor next.
    virtual void m_S_DestroyWnd() = 0;
};
