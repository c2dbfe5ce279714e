#pragma once
// Answers the modal boxes and dialogs a widget test brings up, one queued step each, in order.
// A step names the window's caption and, for a message box, its text and the button to press;
// a dialog step runs the test's own action on the dialog (read it, click its buttons). A modal
// window that no step expects fails the test and is closed, so a test never hangs on it.
// Polls the active modal window every 10 ms on the GUI thread, in whatever event loop runs; a
// step's action may open a nested modal window, which the next step answers.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <set>
#include <vector>

class QDialog;

namespace dud::test {

class ModalAnswerer {
public:
    ModalAnswerer();
    // Fails the test when expected steps never came.
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    // The next modal window is a message box with this caption and text; `button` is pressed.
    ModalAnswerer& expectBox(const QString& caption, const QString& text,
                             QMessageBox::StandardButton button = QMessageBox::Ok);
    // The next modal window is a dialog with this caption; `act` handles it (and should end it,
    // or leave it open for a later step with `again`). A window already handled is only taken
    // again by a step made with `again` true.
    ModalAnswerer& expectDialog(const QString& caption, std::function<void(QDialog*)> act, bool again = false);
    // Modal windows with this object name are let be (they end themselves).
    ModalAnswerer& tolerate(const QString& objectName);
    // While `busy` says so, no window is answered: one that is still setting itself up (a request
    // under a busy state) is answered once it is ready, as an operator could only do then.
    ModalAnswerer& holdWhile(std::function<bool()> busy);

    // Steps not yet answered.
    size_t pending() const { return m_steps.size(); }
    // Captions of every modal window seen, in order (tolerated ones included, once each).
    const std::vector<QString>& seen() const { return m_seen; }

private:
    struct Step {
        QString caption;
        QString text;
        QMessageBox::StandardButton button = QMessageBox::Ok;
        std::function<void(QDialog*)> act;
        bool box = false;
        bool again = false;
    };
    void poll();

    std::deque<Step> m_steps;
    std::set<QString> m_tolerated;
    std::function<bool()> m_busy;
    std::vector<QString> m_seen;
    QPointer<QWidget> m_lastHandled;
    // Every window a step has handled: one that shows again (say while its own request runs) is
    // only taken by a step made with `again`.
    std::vector<QPointer<QWidget>> m_handled;
    QTimer m_timer;
};

} // namespace dud::test
