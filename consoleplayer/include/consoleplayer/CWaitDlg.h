#pragma once
// The modal dialog a command runs while its worker sets playback up, backs recordings up or
// exports them: title and bar show what is done and how far, the close box asks the worker to
// stop, and the worker closes the dialog when it ends (m_S_PostOK, from any thread).

#include <devices/RecordBackup.h>
#include <platform/CancelToken.h>

#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

class QProgressBar;
class QTimer;

class CWaitDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int vs_nTimerMs = 500;

    explicit CWaitDlg(QWidget* owner = nullptr);
    ~CWaitDlg() override;

    QString m_sText;                                   // set before the dialog runs
    // The worker's progress in percent (null: none), set before the dialog runs; the worker and
    // the engine write the value, the dialog's timer reads it.
    std::atomic<int32_t>* pm_pPercent = nullptr;
    std::atomic<uint32_t> vm_nStartTick {0};           // tick when the work (or its item) started
    bool vm_bClosable = true;
    // False once the user cancelled; any thread.
    bool m_F_b_KeepRunning() const;

    // The short progress text of a backup; any thread.
    void m_S_SetDetail(const QString& detail);
    QString m_F_s_Detail() const;
    // The progress text a recorder's backup writes (the detail).
    dud::devices::BackupProgress* m_F_p_Progress() { return &m_objDetail; }
    // The one cancel, handed to whatever the worker runs (engine, recorder objects): it wakes
    // their waits at once.
    dud::platform::CancelToken* m_F_p_CancelToken() { return &m_objCancel; }
    // A worker's new item: text, percent back to 0 and the start tick now; any thread.
    void m_S_StartItem(const QString& text);
    QString m_F_s_Text() const;
    // Ends the dialog with OK on its own thread; any thread.
    void m_S_PostOK();

    // One step of the 500 ms timer (title, bar, dots); public so the owner can refresh at once.
    void m_S_OnTimer();
    QProgressBar* m_F_p_Bar() const { return pm_pBar; }

    // "%s - %d%% - <Remaining Time:>%02d:%02d:%02d" for p > 0, "%s - 0%" for p == 0.
    static QString m_S_sPercentTitle(const QString& text, int percent, uint32_t elapsedMs,
                                     const QString& remainingLabel);

public slots:
    int exec() override;
    void reject() override;   // Cancel, Escape, the close box: ask the worker to stop

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* pm_pBar;
    QTimer* pm_pTimer;
    int vm_nDots = 0;
    mutable std::mutex m_mxText;   // guards m_sText, which the worker changes per item
    dud::devices::BackupProgress m_objDetail;
    dud::platform::CancelToken m_objCancel;
};
