#pragma once
// Mouse events delivered straight to one widget (no routing), and a wait for a shown window.

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace dud::test {

inline void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

inline void press(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, at, b, b);
}

inline void moveHeld(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, b);
}

inline void release(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
}

// Shows a top-level window and waits until it is exposed, so grabs and routed events work.
inline bool showAndWait(QWidget* w)
{
    w->show();
    return QTest::qWaitForWindowExposed(w);
}

} // namespace dud::test
