/*
 * Answers the modal windows a test brings up, from a 10 ms timer that fires in whichever event
 * loop is running. The expect calls queue steps, and poll() matches the front step to the window
 * now on top, checks it and then clicks a button or runs the step's function. A window that no
 * step awaits fails the test and is closed, and steps still queued at destruction fail it too.
 */
#include <testsupport/ModalAnswerer.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include <algorithm>

namespace dud::test {

ModalAnswerer::ModalAnswerer() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

ModalAnswerer::~ModalAnswerer() {
    m_timer.stop();
    for (const Step& s : m_steps)
        ADD_FAILURE() << "expected modal window never came: \"" << s.caption.toStdString() << "\" "
                      << s.text.toStdString();
}

ModalAnswerer& ModalAnswerer::expectBox(const QString& caption, const QString& text,
                                        QMessageBox::StandardButton button) {
    m_steps.push_back({caption, text, button, {}, true, false});
    return *this;
}

// With an empty act only the caption is checked and the dialog stays open.
ModalAnswerer& ModalAnswerer::expectDialog(const QString& caption, std::function<void(QDialog*)> act, bool again) {
    m_steps.push_back({caption, {}, QMessageBox::NoButton, std::move(act), false, again});
    return *this;
}

ModalAnswerer& ModalAnswerer::tolerate(const QString& objectName) {
    m_tolerated.insert(objectName);
    return *this;
}

ModalAnswerer& ModalAnswerer::holdWhile(std::function<bool()> busy) {
    m_busy = std::move(busy);
    return *this;
}

void ModalAnswerer::poll() {
    if (m_busy && m_busy())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (m_tolerated.count(modal->objectName())) {
        if (modal != m_lastHandled)
            m_seen.push_back(modal->windowTitle());
        m_lastHandled = modal;
        return;
    }
    // An answered window can still be up at the next tick; without this it would use up the
    // following step or count as unexpected. A front step marked again is meant for that same
    // window.
    const bool handledBefore = std::find(m_handled.begin(), m_handled.end(), modal) != m_handled.end();
    if (handledBefore && (m_steps.empty() || !m_steps.front().again))
        return;
    m_seen.push_back(modal->windowTitle());
    auto* box = qobject_cast<QMessageBox*>(modal);
    // A message box is a QDialog too, so both pointers are set for one, and a dialog step has to
    // test box as well.
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (m_steps.empty()) {
        ADD_FAILURE() << "unexpected modal window \"" << modal->windowTitle().toStdString() << "\""
                      << (box ? ": " + box->text().toStdString() : std::string());
        if (dialog)
            dialog->reject();
        else
            modal->close();
        m_lastHandled = modal;
        m_handled.emplace_back(modal);
        return;
    }
    // Copied and popped before acting, so act may queue further steps without touching the one
    // being run.
    Step step = m_steps.front();
    m_steps.pop_front();
    m_lastHandled = modal;
    if (!handledBefore)
        m_handled.emplace_back(modal);
    // A wrong caption fails the test but the window is still answered, so its event loop can end.
    EXPECT_EQ(modal->windowTitle().toStdString(), step.caption.toStdString());
    if (step.box) {
        if (!box) {
            ADD_FAILURE() << "expected a message box, got a dialog \"" << modal->windowTitle().toStdString() << "\"";
            if (dialog)
                dialog->reject();
        } else {
            EXPECT_EQ(box->text().toStdString(), step.text.toStdString());
            if (QAbstractButton* b = box->button(step.button))
                b->click();
            else {
                ADD_FAILURE() << "the box has no such button";
                box->reject();
            }
        }
    } else if (!dialog || box) {
        ADD_FAILURE() << "expected a dialog \"" << step.caption.toStdString() << "\", got a box";
        if (dialog)
            dialog->reject();
    } else if (step.act) {
        step.act(dialog);
    }
}

} // namespace dud::test
