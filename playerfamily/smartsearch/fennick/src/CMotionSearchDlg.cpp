/*
 * Looks for motion in pictures against a reference picture, inside a region the user draws in
 * whole cells. One view shows the reference and edits the region, the other shows checked pictures
 * with the hit blocks marked. start() loads reference, region and levels into the engine and
 * notifies the owner through the callback; pictures then come in through detect(), which tells
 * whether one counts as a hit. Pictures and hit flags are each guarded by a lock of their own, and
 * the views repaint from a dirty flag polled by a timer rather than at each new picture.
 */
#include "CMotionSearchDlg.h"

#include <consoleshared/Prompts.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace MyLib {

namespace {
using dud::fennick::kCancel;
using dud::fennick::kOk;
enum : int {
    kStart = 16000,
    kStop = 16001,
    kDefault = 16009,
    kPause = 16015,
};

const QColor kRegionColour(255, 0, 0);
const QColor kMarkColour(255, 0, 255);
constexpr int kOverlayAlpha = 100;

// Integer division drops the remainder, so all points inside one cell of the view give the same
// edge and a region is made of whole cells.
int cellFloor(int v) {
    return (v / CSSView::kCell) * CSSView::kCell;
}
} // namespace

// ---- CSSView

CSSView::CSSView(CMotionSearchDlg* dialog, QWidget* parent) : QWidget(parent), m_pDialog(dialog) {
    setObjectName(QStringLiteral("CSSView"));
    setFixedSize(kWidth, kHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    m_tmrRepaint.setInterval(200);
    connect(&m_tmrRepaint, &QTimer::timeout, this, [this] {
        // exchange() reads and clears the flag in one step, so a picture set right afterwards
        // raises it again and is painted at the next tick. Several pictures within 200 ms cost one
        // repaint, which shows the latest.
        if (m_bDirty.exchange(false))
            update();
    });
    m_tmrRepaint.start();
}

// Copies biSizeImage bytes, so the caller must have checked the header and the pixels first, as
// setImage() and detect() do. It does not call update() but leaves the repaint to the timer.
void CSSView::setPicture(const BITMAPINFOHEADER& header, const uint8_t* pixels, bool editing) {
    {
        std::lock_guard lock(m_csPicture);
        m_bmiHeader = header;
        m_memPixels.assign(pixels, pixels + header.biSizeImage);
    }
    m_bEditing = editing;
    m_bDirty = true;
}

void CSSView::clearPicture() {
    {
        std::lock_guard lock(m_csPicture);
        // A zero width makes paintEvent() stop early, so only the black background is left.
        m_bmiHeader = BITMAPINFOHEADER {};
        m_memPixels.clear();
    }
    update();
}

BITMAPINFOHEADER CSSView::header() const {
    std::lock_guard lock(m_csPicture);
    return m_bmiHeader;
}

std::vector<uint8_t> CSSView::pixels() const {
    std::lock_guard lock(m_csPicture);
    return m_memPixels;
}

void CSSView::clearRegion() {
    m_rgnSelect = QRegion();
    update();
}

void CSSView::setShowMarks(bool show) {
    m_bShowMarks = show;
    m_bDirty = true;
}

// Packs the region as a header followed by its rectangles, the form start() hands to the engine.
// An empty region gives the header alone with a count of 0.
std::vector<uint8_t> CSSView::regionData() const {
    RGNDATAHEADER head;
    const QRect bound = m_rgnSelect.boundingRect();
    head.nCount = uint32_t(m_rgnSelect.rectCount());
    head.nRgnSize = uint32_t(head.nCount * sizeof(RECT));
    // Edges are built from left + width, since a RECT ends one past the last pixel and
    // QRect::right() is that last pixel.
    head.rcBound = RECT {bound.left(), bound.top(), bound.left() + bound.width(), bound.top() + bound.height()};
    std::vector<uint8_t> data(sizeof head + head.nRgnSize);
    std::memcpy(data.data(), &head, sizeof head);
    size_t at = sizeof head;
    for (const QRect& r : m_rgnSelect) {
        const RECT rect {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        std::memcpy(data.data() + at, &rect, sizeof rect);
        at += sizeof rect;
    }
    return data;
}

void CSSView::paintEvent(QPaintEvent*) {
    {
        // The picture lock must be gone before hitFlags() below takes m_csDetect. detect() takes
        // them the other way round, m_csDetect first and this one inside setPicture(), so holding
        // both here could deadlock.
        std::lock_guard lock(m_csPicture);
        // Without a picture the region, the drag frame and the marks are not drawn either.
        if (m_bmiHeader.biWidth == 0 || m_bmiHeader.biHeight == 0)
            return;
        m_objRender.m_F_s_DrawPicture(this, 0, m_memPixels.data(), &m_bmiHeader,
                                      RECT {0, 0, m_bmiHeader.biWidth, m_bmiHeader.biHeight}, false, false, RECT {},
                                      true);
    }
    QPainter painter(this);
    if (m_bEditing) {
        QColor fill = kRegionColour;
        fill.setAlpha(kOverlayAlpha);
        for (const QRect& r : m_rgnSelect)
            painter.fillRect(r, fill);
        painter.setPen(kRegionColour);
        // A one-pixel outline reaches one pixel past the rectangle's width and height; the
        // adjustment keeps it inside the cells.
        for (const QRect& r : m_rgnSelect)
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        if (!m_rcDrag.isNull())
            painter.drawRect(m_rcDrag.normalized().adjusted(0, 0, -1, -1));
    }
    if (m_bShowMarks) {
        // A copy taken under the lock, so one repaint shows the flags of one moment even if
        // detect() runs meanwhile.
        const auto hits = m_pDialog->hitFlags();
        QColor fill = kRegionColour;
        fill.setAlpha(kOverlayAlpha);
        for (int i = 0; i < CMotionEngine::vs_nBlocks; ++i) {
            if (!hits[size_t(i)])
                continue;
            // Blocks are numbered row by row, 32 to a row: block 37 is column 5 of row 1.
            const QRect cell((i % 32) * kCell, (i / 32) * kCell, kCell, kCell);
            painter.fillRect(cell, fill);
            painter.setPen(kMarkColour);
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
}

void CSSView::mousePressEvent(QMouseEvent* event) {
    if (!m_bEditing || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int left = cellFloor(at.x()), top = cellFloor(at.y());
    // QRect's second corner belongs to the rectangle, hence kCell - 1: a plain click selects
    // exactly one cell.
    m_rcDrag = QRect(QPoint(left, top), QPoint(left + kCell - 1, top + kCell - 1));
    update();
}

void CSSView::mouseMoveEvent(QMouseEvent* event) {
    if (m_rcDrag.isNull())
        return;
    const QPoint at = event->position().toPoint();
    m_rcDrag.setRight(cellFloor(at.x()) + kCell - 1);
    m_rcDrag.setBottom(cellFloor(at.y()) + kCell - 1);
    update();
}

void CSSView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_rcDrag.isNull() || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    m_rcDrag.setRight(cellFloor(at.x()) + kCell - 1);
    m_rcDrag.setBottom(cellFloor(at.y()) + kCell - 1);
    const QRect cells = m_rcDrag.normalized();
    // Add or Delete counts as it stands at the release, not at the press.
    m_rgnSelect = m_bAdd ? m_rgnSelect.united(cells) : m_rgnSelect.subtracted(cells);
    // A null rectangle means no drag; the move and release handlers test for it.
    m_rcDrag = QRect();
    update();
}

// ---- CMotionSearchDlg

CMotionSearchDlg::CMotionSearchDlg(dud::fennick::SearchEnvironment& env, void* owner, SearchEventCallback callback)
    : m_env(env), m_pOwner(owner), m_pCallback(callback) {
    setObjectName(QStringLiteral("MotionSearchDlg"));
}

CMotionSearchDlg::~CMotionSearchDlg() = default;

QPushButton* CMotionSearchDlg::button(int id) const {
    return dud::fennick::findCommandButton(this, id);
}

void CMotionSearchDlg::init() {
    auto text = [this](const char* key, const char* def, int id) { return m_env.text(key, def, id); };
    setWindowTitle(text("MotionSearch", "Motion Search", 2190));

    auto* views = new QWidget(this);
    views->setFixedSize(2 * CSSView::kWidth, CSSView::kHeight + 20);
    m_pRefView = new CSSView(this, views);
    m_pRefView->move(0, 0);
    m_pResultView = new CSSView(this, views);
    m_pResultView->move(CSSView::kWidth, 0);
    m_pResultView->setObjectName(QStringLiteral("ResultView"));
    m_pRefView->setObjectName(QStringLiteral("ReferenceView"));
    // The check box below is ticked before its signal is connected, so the view is given the
    // matching state here.
    m_pResultView->setShowMarks(true);
    m_pRefTime = new QLabel(QStringLiteral("00:00:00.000"), views);
    m_pRefTime->setGeometry(5, 240, 85, 20);
    m_pCurTime = new QLabel(QStringLiteral("00:00:00.000"), views);
    m_pCurTime->setGeometry(325, 240, 85, 20);

    auto* group = new QGroupBox(text("SearchSet", "Search Set", 2191), this);
    // settingsEnabled() and enableSettings() find the group by this name and use the result
    // unchecked, so the name must stay the same in all three places.
    group->setObjectName(QStringLiteral("SearchSet"));
    m_pShowSearch = new QCheckBox(text("ShowSearchImage", "Show Search Image", 2192), group);
    m_pShowMark = new QCheckBox(text("ShowDetectMark", "Show Detect Mark", 2193), group);
    m_pShowMark->setChecked(true);
    auto* defaultButton = dud::fennick::makeCommandButton(group, kDefault);
    defaultButton->setText(text("Default", "Default", 2030));
    m_pAdd = new QRadioButton(text("Add", "Add", 2022), group);
    m_pDelete = new QRadioButton(text("Delete", "Delete", 2024), group);
    m_pAdd->setChecked(true);
    auto* sensitivity = new QLabel(text("Sensitivity", "Sensitivity", 2028), group);
    auto* interval = new QLabel(text("DetectInterval", "Detect Interval", 2029), group);
    m_pSensitivity = new QSlider(Qt::Horizontal, group);
    m_pInterval = new QSlider(Qt::Horizontal, group);
    for (QSlider* slider : {m_pSensitivity, m_pInterval}) {
        slider->setRange(1, 5);
        slider->setValue(3);
        slider->setPageStep(1);
        slider->setFixedWidth(180);
    }
    m_pLevelLabel = new QLabel(QStringLiteral("Level 3"), group);
    // The slider's start value 3 is entry 2 of the table, as values count from 1.
    m_pIntervalLabel = new QLabel(QStringLiteral("%1 ms").arg(kLevels[2].interval), group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(m_pShowSearch, 0, 0, 1, 3);
    grid->addWidget(m_pShowMark, 1, 0, 1, 3);
    grid->addWidget(defaultButton, 2, 0);
    grid->addWidget(m_pAdd, 2, 1);
    grid->addWidget(m_pDelete, 2, 2);
    grid->addWidget(sensitivity, 0, 3, 2, 1);
    grid->addWidget(m_pSensitivity, 0, 4, 2, 1);
    grid->addWidget(m_pLevelLabel, 0, 5, 2, 1);
    grid->addWidget(interval, 2, 3);
    grid->addWidget(m_pInterval, 2, 4);
    grid->addWidget(m_pIntervalLabel, 2, 5);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::pair<int, QString> captions[] = {
        {kStart, text("Start", "Start", 2194)}, {kPause, text("Pause", "Pause", 2196)},
        {kStop, text("Stop", "Stop", 2115)},    {kOk, text("OK", "OK", 2165)},
        {kCancel, text("Cancel", "Cancel", 2166)},
    };
    // The buttons are kept in no member; button() looks them up by id, so they must exist before
    // the connections and enableSettings() below.
    for (const auto& [id, caption] : captions) {
        QPushButton* b = dud::fennick::makeCommandButton(this, id);
        b->setText(caption);
        b->setMinimumSize(90, 30);
        buttons->addWidget(b);
    }
    auto* column = new QVBoxLayout(this);
    column->addWidget(views, 0, Qt::AlignHCenter);
    column->addWidget(group);
    column->addLayout(buttons);
    resize(656, 456);

    connect(m_pSensitivity, &QSlider::valueChanged, this,
            [this](int level) { m_pLevelLabel->setText(QStringLiteral("Level %1").arg(level)); });
    connect(m_pInterval, &QSlider::valueChanged, this, [this](int level) {
        m_pIntervalLabel->setText(QStringLiteral("%1 ms").arg(kLevels[size_t(std::clamp(level, 1, 5) - 1)].interval));
    });
    connect(defaultButton, &QPushButton::clicked, m_pRefView, &CSSView::clearRegion);
    connect(m_pAdd, &QRadioButton::toggled, this, [this](bool add) { m_pRefView->setAddMode(add); });
    connect(m_pShowMark, &QCheckBox::toggled, m_pResultView, &CSSView::setShowMarks);
    connect(button(kStart), &QPushButton::clicked, this, &CMotionSearchDlg::start);
    connect(button(kPause), &QPushButton::clicked, this, &CMotionSearchDlg::pause);
    connect(button(kStop), &QPushButton::clicked, this, &CMotionSearchDlg::stop);
    connect(button(kOk), &QPushButton::clicked, this, &CMotionSearchDlg::accept);
    connect(button(kCancel), &QPushButton::clicked, this, &CMotionSearchDlg::reject);

    enableSettings(true);
    m_tmrClock.setInterval(200);
    connect(&m_tmrClock, &QTimer::timeout, this, &CMotionSearchDlg::showClock);
    m_tmrClock.start();
    // Comes last, so the owner hears of the dialog when its controls are complete.
    callBack(0);
}

// The events sent from this class are 0 at the end of init(), 1 for OK, 2 for Cancel, 3 for start,
// 4 for pause and 5 for stop.
void CMotionSearchDlg::callBack(int event) {
    if (m_pCallback)
        m_pCallback(m_pOwner, 1, this, event);
}

bool CMotionSearchDlg::settingsEnabled() const {
    return findChild<QGroupBox*>(QStringLiteral("SearchSet"))->isEnabled();
}

// True is the idle or paused state: settings, Start, OK and Cancel are on and Pause is off. False
// is the running state with the reverse. Stop stays on in both.
void CMotionSearchDlg::enableSettings(bool enable) {
    findChild<QGroupBox*>(QStringLiteral("SearchSet"))->setEnabled(enable);
    for (int id : {int(kStart), kOk, kCancel})
        button(id)->setEnabled(enable);
    button(kPause)->setEnabled(!enable);
    button(kStop)->setEnabled(true);
}

// Polls the time that detect() and setImage() leave behind, so they need not touch the label. 0
// means nothing was checked yet, and the label keeps its zeros.
void CMotionSearchDlg::showClock() {
    const uint64_t now = m_nCheckTime.load();
    if (now != 0)
        m_pCurTime->setText(dud::fennick::timeText(now, m_env.timeZone(), true));
}

std::array<uint8_t, CMotionEngine::vs_nBlocks> CMotionSearchDlg::hitFlags() const {
    std::lock_guard lock(m_csDetect);
    return m_byHits;
}

void CMotionSearchDlg::setImage(const BITMAPINFOHEADER& header, const uint8_t* pixels, uint64_t time,
                                bool reference) {
    // A refused picture leaves the old one in the view, but its time is still taken over below.
    const bool accepted = pixels && dud::fennick::acceptableHeader(header);
    if (reference) {
        if (accepted)
            m_pRefView->setPicture(header, pixels, true);
        m_nRefTime = time;
        // Runs at once on the dialog's own thread and is queued from any other, so the label
        // changes only there. The time is captured by value because the call may run after this
        // method has returned.
        QMetaObject::invokeMethod(
            this, [this, time] { m_pRefTime->setText(dud::fennick::timeText(time, m_env.timeZone(), true)); },
            Qt::AutoConnection);
    } else {
        if (accepted)
            m_pResultView->setPicture(header, pixels, false);
        m_nCheckTime = time;
    }
}

bool CMotionSearchDlg::detect(const uint8_t* pixels, const BITMAPINFOHEADER& header, uint64_t time) {
    m_nCheckTime = time;
    // Held over the whole comparison, because start() replaces the reference, the engine's
    // settings and the flags under the same lock.
    std::lock_guard lock(m_csDetect);
    const bool readable = pixels && dud::fennick::acceptableHeader(header);
    // The engine was set up with the reference's size, so another size cannot be compared. With a
    // 320 x 240 reference, a 640 x 480 picture is reported as a hit with all blocks marked, and so
    // is an unreadable one; m_bFound is not set for either.
    if (!readable || header.biWidth != m_bmiReference.biWidth || header.biHeight != m_bmiReference.biHeight) {
        m_byHits.fill(1);
        if (readable)
            m_pResultView->setPicture(header, pixels, false);
        else
            m_pResultView->markDirty();   // repaints the marks over what it shows
        return true;
    }
    // With Show Search Image ticked each comparable picture is shown, otherwise only those with
    // motion.
    if (m_bShowSearchImage)
        m_pResultView->setPicture(header, pixels, false);
    const int motion = m_objEngine.m_S_MotionDetect(pixels);
    // Copied before the test, so a picture without motion also replaces the flags of the one
    // before.
    std::memcpy(m_byHits.data(), m_objEngine.m_F_b_Getm_HitArray(), m_byHits.size());
    if (motion <= 0)
        return false;
    // Raises the view's dirty flag too, so the picture and its new marks are painted together.
    m_pResultView->setPicture(header, pixels, false);
    m_bFound = true;
    return true;
}

// Begins a new search and also continues a paused one; either way the result view, the flags and
// the engine's settings are set afresh from the controls.
void CMotionSearchDlg::start() {
    const int sensitivity = std::clamp(m_pSensitivity->value(), 1, 5);
    const int interval = std::clamp(m_pInterval->value(), 1, 5);
    const Level& level = kLevels[size_t(sensitivity - 1)];
    // The two sliders read the same table separately: sensitivity 5 with interval 1 takes
    // threshold, percent and required from entry 4, but the milliseconds from entry 0.
    m_nIntervalMs = kLevels[size_t(interval - 1)].interval;
    m_pResultView->clearPicture();
    const std::vector<uint8_t> region = m_pRefView->regionData();
    bool selected = false;
    {
        // Taken for the whole setup, so a detect() on another thread cannot meet a new reference
        // with old settings. The block ends before the prompt and the callback: repaints behind
        // the prompt need this lock in hitFlags().
        std::lock_guard lock(m_csDetect);
        m_bShowSearchImage = m_pShowSearch->isChecked();
        m_bmiReference = m_pRefView->header();
        m_memReference = m_pRefView->pixels();
        m_objEngine.m_S_SetParameter(&m_bmiReference, m_memReference.data(), sensitivity, level.threshold,
                                     level.percent, level.required, region.data(), uint32_t(region.size()), false);
        m_objEngine.m_S_SetCheckAll(true);
        m_byHits.fill(0);
        // Without a reference picture there is nothing to compare with.
        selected = m_bmiReference.biWidth > 0 && m_objEngine.m_S_IsSelectRgn();
    }
    // On this path the owner gets no event 3 and the settings stay enabled, so the user can draw a
    // region and press Start again.
    if (!selected) {
        dud::consoleshared::Prompts::show(this, QString(),
                                          m_env.text("NoSelReg", "Please select detect region!!", 2608));
        return;
    }
    callBack(3);
    enableSettings(false);
}

void CMotionSearchDlg::pause() {
    // Start reads Continue from here on, also while the search runs again, until stop() restores
    // it.
    button(kStart)->setText(m_env.text("Continue", "Continue", 2195));
    enableSettings(true);
    callBack(4);
}

void CMotionSearchDlg::stop() {
    button(kStart)->setText(m_env.text("Start", "Start", 2194));
    enableSettings(true);
    callBack(5);
}

// Queued even on the dialog's own thread: the caller gets control back first, and the buttons and
// event 4 follow from the event loop. requestStop() works the same way with event 5.
void CMotionSearchDlg::requestPause() {
    QMetaObject::invokeMethod(this, &CMotionSearchDlg::pause, Qt::QueuedConnection);
}

void CMotionSearchDlg::requestStop() {
    QMetaObject::invokeMethod(this, &CMotionSearchDlg::stop, Qt::QueuedConnection);
}

void CMotionSearchDlg::accept() {
    // The owner is told while the dialog is still open; reject() keeps the same order.
    callBack(1);
    QDialog::accept();
}

void CMotionSearchDlg::reject() {
    callBack(2);
    QDialog::reject();
}

} // namespace MyLib
