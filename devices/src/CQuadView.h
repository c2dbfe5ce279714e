#pragma once
// One cell of the remote-UI dialog's layout: shows a camera number, drawn orange while it shows
// the dialog's selected camera and grey otherwise; a click selects its camera.

#include <QWidget>

#include <cstdint>

class CDlgENVR_UI_Ctrl;

class CQuadView : public QWidget {
public:
    // A visible child of `parent` at `rect` showing camera `index`.
    CQuadView(CDlgENVR_UI_Ctrl* owner, QWidget* parent, const QRect& rect, int32_t index);

    int32_t m_F_n_GetCamera() const { return m_nCamera; }
    void m_S_SetCamera(int32_t camera) { m_nCamera = camera; }
    void m_S_Draw() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CDlgENVR_UI_Ctrl* m_pOwner;
    int32_t m_nCamera;
};
