#include <testsupport/ModalAnswerer.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace dud::test {

ModalAnswerer::ModalAnswerer() {
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start(10);
}

ModalAnswerer::~ModalAnswerer() {
    for (const Step& s : m_steps)
        ADD_FAILURE() << "a modal " << (s.isBox ? "box" : "dialog") << " \"" << s.caption.toStdString()
                      << "\" was expected but never appeared";
}

void ModalAnswerer::expectBox(const QString& caption, const QString& text, QMessageBox::StandardButton button) {
    Step s;
    s.caption = caption;
    s.text = text;
    s.button = button;
    s.isBox = true;
    m_steps.push_back(std::move(s));
}

void ModalAnswerer::expectDialog(const QString& caption, std::function<void(QDialog*)> action) {
    Step s;
    s.caption = caption;
    s.action = std::move(action);
    m_steps.push_back(std::move(s));
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog that stays open after its answer is answered again only after another modal
    // widget (a message box over it) has come and gone.
    if (!modal || !modal->isVisible() || modal == m_pBusy || modal == m_pLastAnswered)
        return;
    m_pBusy = modal;
    // Answered from a fresh call: the answer may run a nested loop of its own, in which this
    // timer must keep watching.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(modal)] {
        m_pBusy = nullptr;
        if (target && target->isVisible()) {
            m_pLastAnswered = target;
            answer(target);
        }
    });
}

void ModalAnswerer::answer(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    const QString text = box ? box->text() : QString();
    m_seen << modal->windowTitle() + "|" + text;
    auto closeUnexpected = [&] {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    };
    if (m_steps.empty()) {
        ADD_FAILURE() << "unexpected modal \"" << modal->windowTitle().toStdString() << "\": " << text.toStdString();
        closeUnexpected();
        return;
    }
    const Step step = std::move(m_steps.front());
    m_steps.pop_front();
    const bool matches = modal->windowTitle() == step.caption && (step.isBox == (box != nullptr)) &&
                         (!step.isBox || step.text.isEmpty() || step.text == text);
    if (!matches) {
        ADD_FAILURE() << "expected modal \"" << step.caption.toStdString() << "\" (" << step.text.toStdString()
                      << "), got \"" << modal->windowTitle().toStdString() << "\" (" << text.toStdString() << ")";
        closeUnexpected();
        return;
    }
    if (box) {
        if (QAbstractButton* b = box->button(step.button))
            b->click();
        else {
            ADD_FAILURE() << "the box \"" << step.caption.toStdString() << "\" has not the expected button";
            closeUnexpected();
        }
        return;
    }
    step.action(qobject_cast<QDialog*>(modal));
}

} // namespace dud::test
