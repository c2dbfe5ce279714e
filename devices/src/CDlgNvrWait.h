#pragma once
// A modal wait that keeps the user interface painting while work runs elsewhere: it ends once
// `finished` is set and `waitMs` more have passed. The user cannot close it: the recorder is
// restarting and there is nothing to cancel.

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <cstdint>

class CDlgNvrWait : public QDialog {
public:
    CDlgNvrWait(QWidget* parent, const QString& title, const QString& text, const std::atomic<bool>& finished, int32_t waitMs);

    void reject() override {}

private:
    void m_S_Poll();

    const std::atomic<bool>& m_bFinished;
    const int32_t m_nWaitMs;
    int64_t m_nFinishedAtMs = -1;
    QTimer m_timer;
};
