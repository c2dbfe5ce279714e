/*
 * Shows a progress dialog while a worker does a long job. The worker names each item with
 * m_S_StartItem, asks m_F_b_KeepRunning whether to go on and ends the dialog with m_S_PostOK,
 * while a timer turns the shared values into title and bar. Text, start tick and percentage are
 * shared between the two sides, so they are read and written through a lock or atomics.
 */
#include <consoleplayer/CWaitDlg.h>

#include "PlayerTexts.h"

#include <platform/Tick.h>

#include <QCloseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

using dud::consoleplayer::internal::text;

CWaitDlg::CWaitDlg(QWidget* owner)
    : QDialog(owner), pm_pBar(new QProgressBar(this)), pm_pTimer(new QTimer(this)) {
    pm_pBar->setRange(0, 100);
    pm_pBar->setValue(0);
    pm_pBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pm_pBar);
    setMinimumWidth(420);
    connect(pm_pTimer, &QTimer::timeout, this, [this] {
        // exec starts the timer with 1 ms so that the first title appears at once; the normal
        // interval applies from here on.
        pm_pTimer->setInterval(vs_nTimerMs);
        m_S_OnTimer();
    });
}

CWaitDlg::~CWaitDlg() = default;

void CWaitDlg::m_S_SetDetail(const QString& detail) {
    m_objDetail.set(detail.toStdString());
}

QString CWaitDlg::m_F_s_Detail() const {
    return QString::fromStdString(m_objDetail.get());
}

void CWaitDlg::m_S_StartItem(const QString& itemText) {
    {
        std::lock_guard lock(m_mxText);
        m_sText = itemText;
    }
    // The counter is optional. Without it the title shows the detail text and the bar just runs
    // round.
    if (pm_pPercent)
        pm_pPercent->store(0);
    vm_nStartTick = dud::platform::tickCountMs();
}

QString CWaitDlg::m_F_s_Text() const {
    std::lock_guard lock(m_mxText);
    return m_sText;
}

void CWaitDlg::m_S_PostOK() {
    // Queued, so that the timer and dialog are touched only in the dialog's own thread, whichever
    // thread calls this.
    QMetaObject::invokeMethod(
        this,
        [this] {
            pm_pTimer->stop();
            accept();
        },
        Qt::QueuedConnection);
}

int CWaitDlg::exec() {
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (vm_bClosable)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Must come before the dialog is shown, because changing window flags hides a visible window.
    setWindowFlags(flags);
    pm_pBar->setValue(0);
    vm_nDots = 0;
    // Clears a cancel left over from an earlier run.
    m_objCancel.rearm();
    setWindowTitle(m_F_s_Text());
    pm_pTimer->start(1);
    return QDialog::exec();
}

QString CWaitDlg::m_S_sPercentTitle(const QString& text, int percent, uint32_t elapsedMs,
                                   const QString& remainingLabel) {
    if (percent <= 0)
        return QString::asprintf("%s - %d%%", qUtf8Printable(text), 0);
    const uint32_t p = static_cast<uint32_t>(std::min(percent, 100));
    // Assumes an even pace. 30000 ms at 25% gives 1200 ms per percent, times 75 is 90000 ms, shown
    // as 00:01:30. The early return above keeps p from being 0, and the cap at 100 keeps 100 - p
    // from wrapping.
    const uint32_t remaining = (elapsedMs / p) * (100 - p);
    return QString::asprintf("%s - %d%% - %s%02u:%02u:%02u", qUtf8Printable(text), percent,
                             qUtf8Printable(remainingLabel), remaining / 3600000,
                             (remaining / 1000 % 3600) / 60, remaining / 1000 % 60);
}

void CWaitDlg::m_S_OnTimer() {
    QString title;
    if (pm_pPercent) {
        const int p = pm_pPercent->load();
        title = m_S_sPercentTitle(
            m_F_s_Text(), p,
            dud::platform::tickElapsedMs(dud::platform::tickCountMs(), vm_nStartTick.load()),
            text("RemainingTime", "Remaining Time:"));
        pm_pBar->setValue(std::clamp(p, 0, 100));
    } else {
        const QString detail = m_F_s_Detail();
        title = detail.isEmpty() ? m_F_s_Text() : m_F_s_Text() + u'(' + detail + u')';
        pm_pBar->setValue(pm_pBar->value() >= 100 ? 0 : pm_pBar->value() + 10);
    }
    // The counter cycles through 0 to 3, which gives one to four dots.
    vm_nDots = vm_nDots + 1 >= 4 ? 0 : vm_nDots + 1;
    for (int i = 0; i <= vm_nDots; ++i)
        title += QStringLiteral(" .");
    setWindowTitle(title);
}

// Only asks for cancellation. QDialog also calls this for the Escape key, even when the dialog has
// no close button.
void CWaitDlg::reject() {
    // The dialog stays up until the worker sees the flag and posts OK.
    pm_pTimer->stop();
    m_objCancel.cancel();
}

bool CWaitDlg::m_F_b_KeepRunning() const {
    return !m_objCancel.isCancelled();
}

void CWaitDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (vm_bClosable)
        reject();
}
