#pragma once
// The tool tip of a custom control after its own initial delay (the native controls' automatic
// delay: 200 ms for the bitmap buttons, 100 ms for the bitmap-strip slider and its thumb) instead
// of Qt's: an event filter on the control starts a single-shot timer "ToolTipDelay" when the mouse
// comes in or moves, and its time-out shows the control's tool tip text at the mouse. Leaving,
// pressing or hiding stops it; Qt's own tool tip event is swallowed. GUI thread only; the filter
// is a child of the control and goes with it.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace dud::controls::internal {

class ToolTipDelay : public QObject {
public:
    // Installs itself on `control` (its parent) once; a second call changes the delay only.
    static void install(QWidget* control, int delayMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ToolTipDelay(QWidget* control, int delayMs);
    void show();

    QPointer<QWidget> m_pControl;
    QTimer m_timer;
    QPoint m_ptGlobal;
};

} // namespace dud::controls::internal
