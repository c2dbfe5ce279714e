#pragma once
// A window showing one of four PNG pictures by mouse and enabled state on a light-grey ground:
// "<folder>/<name>_Enable.png", "_Hover.png", "_Click.png" and "_Disable.png". It notifies nobody;
// the mouse events go on to the window's default handling. GUI thread only.

#include <controls/PelligorExport.h>

#include <QImage>
#include <QWidget>

class PELLIGOR_EXPORT CImageButton_Base : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nStateEnable = 1500;
    static constexpr int vs_nStateDisable = 1501;
    static constexpr int vs_nStateClick = 1502;
    static constexpr int vs_nStateHover = 1503;
    static constexpr int vs_nStateRedraw = -1;   // m_S_Paint: draw the stored state again

    explicit CImageButton_Base(QWidget* parent = nullptr);
    ~CImageButton_Base() override;

    // Loads the four pictures (a missing one draws nothing) and sets the enabled state; no drawing.
    virtual void m_S_Init(const QString& folder, const QString& name);
    // Draws a state's picture over the grey ground and keeps the state; -1 draws the kept state
    // again; another value only clears and is kept.
    virtual void m_S_Paint(int state);
    // Draws the enabled or the disabled state, then enables or disables the window.
    virtual void m_S_State(bool enabled);

    int m_F_n_State() const { return m_nState; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage m_Enable;
    QImage m_Hover;
    QImage m_Click;
    QImage m_Disable;
    int m_nState = vs_nStateEnable;
};
