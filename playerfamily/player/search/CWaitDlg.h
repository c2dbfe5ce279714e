#pragma once
// The modal wait dialog of a backup or an export: its title shows the job's caption with the
// percentage and the remaining time (or the file being copied) and moving dots; the bar runs in
// steps of 10 while the job reports no percentage. Cancel (the close box, Esc) only clears the
// keep-going flag; the dialog stays until the worker posts OK (m_S_PostOK, any thread).
//
// Shared with the worker: caption, progress pointer and start tick (set before each camera),
// the current item and the keep-going flag; each is read and written atomically or locked.

#include "JobShared.h"

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class QProgressBar;
class QTimer;

namespace MyLib {

class CEnvObj;

class CWaitDlg : public QDialog {
    Q_OBJECT
public:
    using TickFn = uint32_t (*)();

    explicit CWaitDlg(CEnvObj* env, QWidget* parent = nullptr);
    ~CWaitDlg() override;

    void m_S_SetCaption(const std::string& caption) { m_caption.set(caption); }
    // The percentage to show; null: the job reports none.
    void m_S_SetProgress(std::atomic<int>* progress) { m_pProgress.store(progress); }
    void m_S_SetStartTick(uint32_t tick) { m_nStartTick.store(tick); }
    dud::player::SharedText& m_F_r_CurrentItem() { return m_currentItem; }
    // The flag handed to the job; true until cancel.
    const std::atomic<bool>* m_F_p_KeepGoing() const { return &m_bKeepGoing; }
    bool m_F_b_KeepGoing() const { return m_bKeepGoing.load(); }
    // The worker's OK: ends the dialog on its own thread.
    void m_S_PostOK();
    // The tick source of the remaining-time estimate (tests give a fake); null = the system's.
    static void m_S_SetTickSource(TickFn fn);

    QProgressBar* m_F_p_Bar() const { return m_pBar; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onTimer();

    QProgressBar* m_pBar = nullptr;
    QTimer* m_pTimer = nullptr;
    dud::player::SharedText m_caption;
    std::atomic<std::atomic<int>*> m_pProgress {nullptr};
    int m_nDots = 0;
    std::atomic<uint32_t> m_nStartTick {0};
    dud::player::SharedText m_currentItem;
    CEnvObj* m_pEnv = nullptr;
    std::atomic<bool> m_bKeepGoing {true};
    bool m_bClosable = true;
};

} // namespace MyLib

namespace dud::player {

// The title for the timer: with a progress pointer, "<caption> - p% - <label>hh:mm:ss" (the
// remaining time elapsed / p * (100 - p) in unsigned 32-bit arithmetic) or "<caption> - 0%";
// without, "<caption>(<item>)" or the caption; then `dots` times " .".
std::string waitTitle(const std::string& caption, bool hasProgress, int percent, uint32_t elapsedMs,
                      const std::string& remainingLabel, const std::string& currentItem, int dots);

} // namespace dud::player
