#include "CDlgNvrWait.h"

#include <platform/Tick.h>

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
constexpr int kPollMs = 100;
}

CDlgNvrWait::CDlgNvrWait(QWidget* parent, const QString& title, const QString& text, const std::atomic<bool>& finished, int32_t waitMs)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_bFinished(finished),
      m_nWaitMs(waitMs) {
    setObjectName(QStringLiteral("NvrWait"));
    setModal(true);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text, this));
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0);
    layout->addWidget(busy);
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_S_Poll(); });
    m_timer.start();
}

void CDlgNvrWait::m_S_Poll() {
    if (m_nFinishedAtMs < 0) {
        if (!m_bFinished.load())
            return;
        m_nFinishedAtMs = dud::platform::monotonicMs();
    }
    if (dud::platform::monotonicMs() - m_nFinishedAtMs >= m_nWaitMs) {
        m_timer.stop();
        accept();
    }
}
