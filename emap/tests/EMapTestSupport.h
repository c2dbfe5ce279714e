#pragma once
// Helpers of the e-map's widget tests: event pumping, mouse events with the buttons held, and
// fixture files in the private configuration folder each test process gets.

#include <testsupport/EventPump.h>
#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QString>
#include <QThread>
#include <QWidget>

#include <string>

namespace dud::test {

// Pumps events until pred() holds; false after timeoutMs (only to catch a hang).
template <typename Pred>
bool waitUntil(Pred pred, int timeoutMs = dud::test::kHangMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

// A mouse event at `pos` (widget coordinates) with `buttons` held, sent straight to the widget
// as the window system would while that widget has the mouse grabbed.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline bool writeFile(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

} // namespace dud::test
