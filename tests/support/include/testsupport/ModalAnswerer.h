#pragma once
// Answers the modal message boxes and dialogs a widget test opens, step by step. Each step names
// the caption to expect, the text (message boxes; empty: not checked) and what to do: press a
// standard button of a box, or run an action on a dialog (fill it in, click a button). A modal
// widget that appears when no step is queued, or that does not match its step, fails the current
// test and is closed. Steps that were never used fail the test when the answerer goes away.
// GUI thread; the answerer watches while any event loop runs (a modal exec() included).

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QDialog;

namespace dud::test {

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    ModalAnswerer();
    ~ModalAnswerer() override;

    // The next modal widget is a message box with this caption and text; `button` answers it.
    void expectBox(const QString& caption, const QString& text, QMessageBox::StandardButton button);
    // The next modal widget is a dialog with this caption; `action` answers it.
    void expectDialog(const QString& caption, std::function<void(QDialog*)> action);

    // Steps still queued.
    int pending() const { return static_cast<int>(m_steps.size()); }
    // The caption and text of every modal widget seen, in order ("caption|text").
    const QStringList& seen() const { return m_seen; }

private:
    struct Step {
        QString caption;
        QString text;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        std::function<void(QDialog*)> action;
        bool isBox = false;
    };
    void poll();
    void answer(QWidget* modal);

    std::deque<Step> m_steps;
    QStringList m_seen;
    QTimer m_timer;
    QPointer<QWidget> m_pBusy;          // a widget whose answer is queued
    QPointer<QWidget> m_pLastAnswered;  // the widget answered last
};

} // namespace dud::test
