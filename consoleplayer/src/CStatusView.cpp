/*
 * Provides a dockable pane with a status display above a grid of command buttons. The buttons come
 * from one table, and a click passes the command id to the `send` function given to the
 * constructor, so the pane does not drive the engine itself. A timer repaints the display, enables
 * or disables buttons when the engine's state changes and sends a stop when play reaches the end
 * of its range.
 */
#include <consoleplayer/CStatusView.h>
#include <consoleplayer/CQuilletApp.h>

#include "CommandIds.h"
#include "PlayerTexts.h"
#include "PlayerZone.h"
#include "ToolImages.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace cmd = dud::consoleplayer::internal::cmd;
using dud::consoleplayer::internal::text;

namespace {

struct Button {
    int id;
    const char* label;
    int command;
    int image;   // tool-bar picture, -1: the label
};
// The order here is the order in the grid, four to a row: the 26th entry lands in row 6, column 1,
// counted from 0. The commands are plain numbers that must match CommandIds.h, and m_S_OnTimer
// looks buttons up by the ids in the first column.
constexpr Button kButtons[] = {
    {1026, "Search", 2022, 13},  {1027, "Convert Avi", 2024, 15}, {1028, "Backup", 2023, 14},
    {1029, "Audio", 2025, 16},   {1030, "Snapshot", 2026, 17},    {1031, "Info set", 2027, 28},
    {1032, "1", 2000, 0},        {1033, "4", 2001, 1},            {1034, "6", 2002, 2},
    {1035, "9", 2003, 3},        {1036, "16", 2004, 4},           {1037, "Full", 2007, 6},
    {1038, "Pre", 2008, 7},      {1039, "Back", 2009, 8},         {1040, "Stop", 2010, 9},
    {1041, "Pause", 2011, 10},   {1042, "Play", 2012, 11},        {1043, "Next", 2013, 12},
    {1017, "x1/4", 2014, -1},    {1018, "x1/2", 2015, -1},        {1019, "x1", 2016, -1},
    {1020, "x2", 2017, -1},      {1021, "x4", 2018, -1},          {1022, "x8", 2019, -1},
    {1023, "x16", 2020, -1},     {1024, "x32", 2021, -1},
};

} // namespace

// ---- CMyStatic

CMyStatic::CMyStatic(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(72);
}

QString CMyStatic::m_S_sStateLine(int state, int speedIndex, const QString& timeText) {
    static const char* const kSuffix[8] = {"    x1/4", "    x1/2", "    x1", "    x2", "    x4", "    x8", "    x16", "    x32"};
    QString word;
    switch (state) {
    case dud::consoleplayer::kPlay: word = text("Play", "Play"); break;
    case dud::consoleplayer::kBack: word = text("Reverse", "Reverse"); break;
    case dud::consoleplayer::kPause: word = text("Pause", "Pause"); break;
    case dud::consoleplayer::kStop: word = text("Stop", "Stop"); break;
    default: word = timeText; break;   // no word for the engine's other states
    }
    // The index runs from 0 for x1/4 to 7 for x32, so 2 is normal speed. Clamping keeps an index
    // outside that range within the table.
    return word + QString::fromLatin1(kSuffix[std::clamp(speedIndex, 0, 7)]);
}

// Returns exactly three lines, since paintEvent reads indexes 0 to 2. Time 0 stands for no time
// and gives the dashes; without an engine the state shown is stop.
QStringList CMyStatic::m_F_s_Lines() const {
    dud::consoleplayer::PlayEngine* e = theEngine();
    const uint64_t t = e ? e->playTime() : 0;
    const QString time = t == 0 ? QStringLiteral("--/--/-- --:--:--") : dud::consoleplayer::internal::formatPlayTime(t);
    const int state = e ? e->curState() : dud::consoleplayer::kStop;
    return {text("PlaybackTime", "Playback Time"), time, m_S_sStateLine(state, theApp() ? theApp()->vm_nSpeed : 0, time)};
}

void CMyStatic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(Qt::white);
    const QStringList lines = m_F_s_Lines();
    // drawText takes the baseline, so adding the ascent makes the offsets below the tops of the
    // lines. At the minimum height of 72 those tops are 4, 24 and 48.
    const int ascent = p.fontMetrics().ascent();
    p.drawText(4, 4 + ascent, lines[0]);
    p.drawText(4, 24 + ascent, lines[1]);
    p.drawText(4, height() - 24 + ascent, lines[2]);
}

// ---- CStatusDlg

const std::map<int, int>& CStatusDlg::vs_mapButtons() {
    static const std::map<int, int> map = [] {
        std::map<int, int> m;
        for (const Button& b : kButtons)
            m[b.id] = b.command;
        return m;
    }();
    return map;
}

// Calls `send` before it returns, so the function must be ready to take commands while the pane is
// still being built.
CStatusDlg::CStatusDlg(std::function<void(int)> send, QWidget* parent)
    : QWidget(parent), m_fnSend(std::move(send)), pm_pStatus(new CMyStatic(this)), pm_pTimer(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pm_pStatus);
    auto* grid = new QGridLayout;
    int at = 0;
    for (const Button& b : kButtons) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::number(b.id));
        if (b.image >= 0) {
            button->setIcon(dud::consoleplayer::internal::toolImage(b.image));
            button->setIconSize(QSize(24, 24));
            button->setToolTip(QString::fromLatin1(b.label));
        } else {
            button->setText(QString::fromLatin1(b.label));
        }
        // Clicking a button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        const int command = b.command;
        connect(button, &QPushButton::clicked, this, [this, command] { m_fnSend(command); });
        m_mapButtons[b.id] = button;
        grid->addWidget(button, at / 4, at % 4);
        ++at;
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    connect(pm_pTimer, &QTimer::timeout, this, &CStatusDlg::m_S_OnTimer);
    pm_pTimer->start(vs_nTimerMs);
    m_fnSend(cmd::kSpeedX1);
    // Sets the buttons at once instead of after the first timer interval. It must follow the loop
    // that fills m_mapButtons.
    m_S_OnTimer();
}

CStatusDlg::~CStatusDlg() = default;

QPushButton* CStatusDlg::m_F_p_Button(int id) const {
    auto it = m_mapButtons.find(id);
    return it == m_mapButtons.end() ? nullptr : it->second;
}

void CStatusDlg::m_S_OnTimer() {
    pm_pStatus->update();
    dud::consoleplayer::PlayEngine* e = theEngine();
    // -2 marks that there is no engine or nothing is loaded.
    const int state = e && e->loaded() ? e->curState() : -2;
    // Buttons are touched only on a change. An id used below must be in kButtons: operator[] would
    // otherwise insert a null pointer, which is then dereferenced.
    if (state != vm_nLastState) {
        vm_nLastState = state;
        const bool playing = state == dud::consoleplayer::kBack || state == dud::consoleplayer::kPlay;
        // Search, conversion and backup work without a loaded recording, but not during play.
        for (int id : {1026, 1027, 1028})
            m_mapButtons[id]->setEnabled(!playing);
        // Stepping and starting need a loaded recording that is not already playing.
        for (int id : {1038, 1039, 1042, 1043})
            m_mapButtons[id]->setEnabled(state != -2 && !playing);
        for (int id : {1040, 1041})
            m_mapButtons[id]->setEnabled(state != -2);
    }
    // Kept outside the state test because the time moves on while the state stays the same.
    // Forward play stops at the end time, reverse play at the start time.
    if (e && ((state == dud::consoleplayer::kPlay && e->playTime() == e->endTime()) ||
              (state == dud::consoleplayer::kBack && e->playTime() == e->startTime())))
        m_fnSend(cmd::kStop);
}

// ---- CStatusView

CStatusView::CStatusView(const QString& title, std::function<void(int)> send, QWidget* parent)
    : QDockWidget(title, parent), pm_pDlg(new CStatusDlg(std::move(send), this)) {
    setWidget(pm_pDlg);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setMinimumWidth(200);
}
