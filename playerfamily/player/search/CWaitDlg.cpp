/*
 * Shows a slim progress bar for a job and keeps the window title current. Showing the dialog
 * starts a one-shot timer that re-arms itself on each tick; a tick reads the shared caption,
 * progress and current item, moves the bar and rebuilds the title. A job ends the dialog through
 * m_S_PostOK, while closing the window merely clears the keep-going flag.
 */
#include "CWaitDlg.h"

#include <platform/Tick.h>
#include <sarnoth/CEnvObj.h>

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace dud::player {

std::string waitTitle(const std::string& caption, bool hasProgress, int percent, uint32_t elapsedMs,
                      const std::string& remainingLabel, const std::string& currentItem, int dots) {
    char buffer[1024];
    // Percent 0 takes the next branch, as it would divide by zero here and allows no estimate yet.
    if (hasProgress && percent != 0) {
        // Time per percent so far, times the percent left: 60000 ms at 25% is 2400 * 75 = 180000
        // ms, shown as 00:03:00.
        const uint32_t remaining =
            elapsedMs / static_cast<uint32_t>(percent) * static_cast<uint32_t>(100 - percent);
        std::snprintf(buffer, sizeof buffer, "%s - %d%% - %s%02u:%02u:%02u", caption.c_str(), percent,
                      remainingLabel.c_str(), remaining / 3600000u, (remaining / 1000u % 3600u) / 60u,
                      remaining / 1000u % 60u);
    } else if (hasProgress) {
        std::snprintf(buffer, sizeof buffer, "%s - %d%%", caption.c_str(), 0);
    } else if (!currentItem.empty()) {
        std::snprintf(buffer, sizeof buffer, "%s(%s)", caption.c_str(), currentItem.c_str());
    } else {
        std::snprintf(buffer, sizeof buffer, "%s", caption.c_str());
    }
    // snprintf cuts long text to the buffer; the dots are added afterwards and so are never lost.
    std::string title = buffer;
    for (int i = 0; i < dots; ++i)
        title += " .";
    return title;
}

} // namespace dud::player

namespace MyLib {

namespace {
std::atomic<CWaitDlg::TickFn> g_waitTick {&dud::platform::tickCountMs};
}

void CWaitDlg::m_S_SetTickSource(TickFn fn) { g_waitTick.store(fn ? fn : &dud::platform::tickCountMs); }

CWaitDlg::CWaitDlg(CEnvObj* env, QWidget* parent) : QDialog(parent), m_pEnv(env) {
    setModal(true);
    // About 227 x 26 dialog units: a slim bar alone.
    auto* layout = new QVBoxLayout(this);
    setObjectName("waitDialog");
    m_pBar = new QProgressBar(this);
    m_pBar->setObjectName("1032");
    m_pBar->setRange(0, 100);
    m_pBar->setValue(0);
    m_pBar->setTextVisible(false);
    m_pBar->setMinimumWidth(360);
    layout->addWidget(m_pBar);
    // The OK and Cancel of the template are hidden; the job and the close box send them.
    for (const auto& [name, id] : {std::pair {"OK", "1"}, std::pair {"Cancel", "2"}}) {
        auto* button = new QPushButton(tr(name), this);
        button->setObjectName(id);
        button->setAutoDefault(false);
        button->hide();
    }
    setWindowFlag(Qt::WindowCloseButtonHint, m_bClosable);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_pTimer = new QTimer(this);
    // Single shot, so the next tick is armed only when onTimer has finished.
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &CWaitDlg::onTimer);
}

CWaitDlg::~CWaitDlg() = default;

void CWaitDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_nDots = 0;
    // Fires almost at once, so the first title does not wait the usual 500 ms.
    m_pTimer->start(1);
}

void CWaitDlg::onTimer() {
    const std::string caption = m_caption.get();
    const std::atomic<int>* progress = m_pProgress.load();
    int percent = 0;
    std::string label;
    uint32_t elapsed = 0;
    // A null pointer means the job reports no progress, which differs from a progress of 0.
    if (progress) {
        percent = progress->load();
        if (percent != 0) {
            label = "Remaining Time:";
            if (m_pEnv)
                m_pEnv->m_F_n_LoadString("RemainingTime", label, "Remaining Time:");
            // Unsigned subtraction stays right when the 32-bit tick wraps between start and now.
            elapsed = g_waitTick.load()() - m_nStartTick.load();
        }
        m_pBar->setValue(std::clamp(percent, 0, 100));
    } else {
        // Without progress the bar runs from 0 to 100 in tens and starts over, just to show
        // activity.
        const int position = m_pBar->value();
        m_pBar->setValue(position >= 100 ? 0 : position + 10);
    }
    // The counter goes 1, 2, 3, 0, so the title shows 2, 3, 4 and then 1 dot.
    m_nDots = (m_nDots + 1) % 4;
    setWindowTitle(QString::fromStdString(dud::player::waitTitle(caption, progress != nullptr, percent, elapsed, label,
                                                                 m_currentItem.get(), m_nDots + 1)));
    m_pTimer->start(500);
}

// Queues the closing to the dialog's own thread and returns at once, so a worker may call it. The
// timer stops before accept, so no tick follows.
void CWaitDlg::m_S_PostOK() {
    QPointer<CWaitDlg> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_pTimer->stop();
            self->accept();
        },
        Qt::QueuedConnection);
}

// Escape and the close box end up here. QDialog::reject is not called, so the window stays open
// with a still title until the OK arrives.
void CWaitDlg::reject() {
    // Only asks the job to stop: the dialog ends when the worker posts OK.
    m_pTimer->stop();
    m_bKeepGoing = false;
}

} // namespace MyLib

#include "moc_CWaitDlg.cpp"
