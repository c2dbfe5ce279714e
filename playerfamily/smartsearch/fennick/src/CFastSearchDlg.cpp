/*
 * Runs the sequential search dialog, which cuts a time span into slices, shows a picture for each
 * and lets the user narrow the span step by step. Two marks, set on the time bar or on the
 * thumbnails, are kept in m_oCtrl and drive everything: refresh() derives the buttons and texts
 * from them, search() divides the span between them, and result() returns the later one. Each new
 * division calls the owner back, and the pictures come in through storePicture(). The constructor
 * only stores its arguments, so init() has to run before the dialog is shown.
 */
#include "CFastSearchDlg.h"

#include "CFastSecDlg.h"

#include <consoleshared/Prompts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace MyLib {

namespace {
using dud::fennick::kCancel;
using dud::fennick::kOk;
// Ids of the dialog's own buttons, by which button() finds them again; OK and Cancel use the
// shared ids.
enum : int {
    kSearch = 16019,
    kPreSearch = 16020,
    kFirst = 16021,
    kPre = 16022,
    kNext = 16023,
    kLast = 16024,
    kDetail = 16032,
};

// Unsigned values can't go below zero: 3 - 5 would wrap to a huge number, so the smaller is taken
// from the larger.
uint64_t distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}
} // namespace

CFastSearchDlg::CFastSearchDlg(dud::fennick::SearchEnvironment& env, int channel, uint64_t start, uint64_t end,
                               void* owner, SearchEventCallback callback)
    : m_env(env), m_nChannel(channel), m_nStart(start), m_nEnd(end), m_pOwner(owner), m_pCallback(callback),
      m_oCtrl(env.timeZone()) {
    setObjectName(QStringLiteral("FastSearchDlg"));
}

CFastSearchDlg::~CFastSearchDlg() = default;

QPushButton* CFastSearchDlg::button(int id) const {
    return dud::fennick::findCommandButton(this, id);
}

void CFastSearchDlg::init() {
    m_pBar = new CTimeBar(m_env.timeZone(), this);
    m_pGridArea = new QWidget(this);
    m_pGridArea->setObjectName(QStringLiteral("GridArea"));
    m_pGridArea->setFixedSize(kGridWidth, kGridHeight);
    m_pSelection = new QLabel(this);
    m_pSelection->setObjectName(QStringLiteral("SelectTime"));
    m_pStartLabel = new QLabel(this);
    m_pEndLabel = new QLabel(this);
    m_pGridLabel = new QLabel(this);
    m_pCountLabel = new QLabel(this);
    m_pShowPopup = new QCheckBox(this);
    m_pGridList = new QComboBox(this);
    m_pCountList = new QComboBox(this);
    m_pDetail = dud::fennick::makeCommandButton(this, kDetail);
    m_pPreSearch = dud::fennick::makeCommandButton(this, kPreSearch);
    m_pSearch = dud::fennick::makeCommandButton(this, kSearch);
    m_pFirst = dud::fennick::makeCommandButton(this, kFirst);
    m_pPre = dud::fennick::makeCommandButton(this, kPre);
    m_pNext = dud::fennick::makeCommandButton(this, kNext);
    m_pLast = dud::fennick::makeCommandButton(this, kLast);
    m_pOk = dud::fennick::makeCommandButton(this, kOk);
    m_pCancel = dud::fennick::makeCommandButton(this, kCancel);
    m_pOk->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(m_pSelection, 1);
    top->addWidget(m_pShowPopup);
    top->addWidget(m_pDetail);
    top->addWidget(m_pPreSearch);
    top->addWidget(m_pSearch);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(m_pStartLabel);
    barRow->addWidget(m_pBar, 1);
    barRow->addWidget(m_pEndLabel);
    auto* bottom = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_pFirst), static_cast<QWidget*>(m_pPre), static_cast<QWidget*>(m_pNext),
                       static_cast<QWidget*>(m_pLast), static_cast<QWidget*>(m_pGridLabel),
                       static_cast<QWidget*>(m_pGridList), static_cast<QWidget*>(m_pCountLabel),
                       static_cast<QWidget*>(m_pCountList)})
        bottom->addWidget(w);
    bottom->addStretch(1);
    bottom->addWidget(m_pOk);
    bottom->addWidget(m_pCancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addLayout(barRow);
    column->addWidget(m_pGridArea, 0, Qt::AlignHCenter);
    column->addLayout(bottom);

    // The hooks are set before layoutGrid() makes the first cells, so that no change of state goes
    // unreported. The popup is created further down, hence the null check in the hover hook.
    m_oCtrl.onPageButtons = [this](const CFastViewCtrl::PageButtons& state) { applyPageButtons(state); };
    m_oCtrl.onPreSearch = [this](bool enabled) { m_pPreSearch->setEnabled(enabled); };
    m_oCtrl.onMarksChanged = [this] { refresh(); };
    m_oCtrl.onHoverChanged = [this] {
        if (m_pPopup)
            m_pPopup->update();
    };
    // Marks from the bar are flagged as not coming from thumbnails. That keeps refresh() from
    // writing them back to the bar, and lets Search work on them even where coarseStep() is false.
    m_pBar->onSelected = [this](uint64_t left, uint64_t right) {
        m_oCtrl.m_nMark1 = left;
        m_oCtrl.m_nMark2 = right;
        m_oCtrl.m_bMarksFromThumbnails = false;
        refresh();
        m_oCtrl.repaintCells();
    };

    for (int n = 1; n <= 6; ++n)
        m_pGridList->addItem(QString::asprintf("%dx%d", n, n), n);
    // Index 3 is 4x4, the grid that layoutGrid(4) builds below. Selecting by code doesn't emit
    // activated, so the two must be kept in step by hand.
    m_pGridList->setCurrentIndex(3);
    for (int n = 4; n <= 36; ++n)
        m_pCountList->addItem(QString::number(n), n);
    // Index 12 is 4 + 12 = 16 slices, just enough to fill the 4x4 grid.
    m_pCountList->setCurrentIndex(12);
    layoutGrid(4);

    setWindowTitle(m_env.text("SequentialSearch", "Sequential Search", 2277));
    m_pGridLabel->setText(m_env.text("Division", "Division", 2101));
    m_pCountLabel->setText(m_env.text("TimeSplit", "Time Split", 2278));
    m_pOk->setText(m_env.text("OK", "OK", 2165));
    m_pCancel->setText(m_env.text("Cancel", "Cancel", 2166));
    m_pShowPopup->setText(m_env.text("ShowDetailWindow", "Show Detail Window", 2280));
    m_pSearch->setText(m_env.text("Search", "Search", 2083));
    m_pPreSearch->setText(m_env.text("PreSearch", "Pre Search", 2281));
    m_pFirst->setText(m_env.text("FirstPage", "First Page", 2282));
    m_pPre->setText(m_env.text("PrePage", "Pre Page", 2283));
    m_pNext->setText(m_env.text("NextPage", "Next Page", 2284));
    m_pLast->setText(m_env.text("LastPage", "Last Page", 2285));
    m_pDetail->setText(m_env.text("DetailPicture", "Detail Picture", 2286));

    m_pPopup = new CPopupView(&m_oCtrl, this);
    // Connected before the box is checked below: it starts unchecked, so that first change is what
    // brings up the popup.
    connect(m_pShowPopup, &QCheckBox::toggled, m_pPopup, &QWidget::setVisible);

    connect(m_pGridList, &QComboBox::activated, this, [this] { layoutGrid(m_pGridList->currentData().toInt()); });
    connect(m_pCountList, &QComboBox::activated, this, &CFastSearchDlg::newDivision);
    connect(m_pSearch, &QPushButton::clicked, this, &CFastSearchDlg::search);
    connect(m_pPreSearch, &QPushButton::clicked, this, &CFastSearchDlg::preSearch);
    connect(m_pDetail, &QPushButton::clicked, this, &CFastSearchDlg::detailPicture);
    connect(m_pFirst, &QPushButton::clicked, this, [this] { m_oCtrl.firstPage(); });
    connect(m_pPre, &QPushButton::clicked, this, [this] { m_oCtrl.prePage(); });
    connect(m_pNext, &QPushButton::clicked, this, [this] { m_oCtrl.nextPage(); });
    connect(m_pLast, &QPushButton::clicked, this, [this] { m_oCtrl.lastPage(); });
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);

    m_pBar->setRange(m_nStart, m_nEnd);
    m_pStartLabel->setText(dud::fennick::timeText(m_nStart, m_env.timeZone()));
    m_pEndLabel->setText(dud::fennick::timeText(m_nEnd, m_env.timeZone()));
    adjustSize();
    m_pBar->setDivision(m_nStart, m_nEnd);
    // Centred on the dialog, which needs the size that adjustSize() has just settled.
    QRect popup(QPoint(), m_pPopup->size());
    popup.moveCenter(geometry().center());
    m_pPopup->move(popup.topLeft());
    m_pShowPopup->setChecked(true);
    refresh();
    // The first division calls the owner for pictures, which may take time. The short delay leaves
    // it to the event loop, when the dialog is already running.
    m_tmrFirst.setSingleShot(true);
    m_tmrFirst.setInterval(50);
    connect(&m_tmrFirst, &QTimer::timeout, this, &CFastSearchDlg::newDivision);
    m_tmrFirst.start();
}

void CFastSearchDlg::layoutGrid(int n) {
    m_oCtrl.createCells(n, QRect(0, 0, kGridWidth, kGridHeight), m_pGridArea);
}

void CFastSearchDlg::applyPageButtons(const CFastViewCtrl::PageButtons& state) {
    // The four page buttons are made together, so a look at the first is enough to tell whether
    // init() has got that far.
    if (!m_pFirst)
        return;
    m_pFirst->setEnabled(state.first);
    m_pPre->setEnabled(state.pre);
    m_pNext->setEnabled(state.next);
    m_pLast->setEnabled(state.last);
}

// Asks the owner for pictures, with this dialog as the handle. The repaint comes afterwards to
// show whatever was stored during the call.
void CFastSearchDlg::callBack() {
    if (m_pCallback)
        m_pCallback(m_pOwner, 0, this, 0);
    m_oCtrl.repaintCells();
    if (m_pPopup)
        m_pPopup->update();
}

void CFastSearchDlg::newDivision() {
    // If the user picks a count before the first timer fires, this keeps the same division from
    // being made twice.
    m_tmrFirst.stop();
    // Locked while the owner is called, so that no second division can start from this list in the
    // meantime.
    m_pCountList->setEnabled(false);
    m_nCount = m_pCountList->currentData().toInt();
    // The bar's division is the span until Search narrows it; before the first one it is the whole span.
    const bool divided = m_pBar->divisionEnd() != 0 || m_pBar->divisionStart() != 0;
    const uint64_t from = divided ? m_pBar->divisionStart() : std::min(m_nStart, m_nEnd);
    const uint64_t to = divided ? m_pBar->divisionEnd() : std::max(m_nStart, m_nEnd);
    m_oCtrl.pushAndDivide(m_nChannel, from, to, m_nCount);
    callBack();
    refresh();
    m_pCountList->setEnabled(true);
    // Comes after refresh(), which may have drawn the marks on the bar as a selection.
    m_pBar->clearSelection();
}

void CFastSearchDlg::search() {
    const uint64_t m1 = m_oCtrl.m_nMark1, m2 = m_oCtrl.m_nMark2;
    // A mark of 0 means not set; a search needs both.
    if (m1 == 0 || m2 == 0) {
        dud::consoleshared::Prompts::show(this, QString(),
                                          m_env.text("ErrStartEndTm", "Error Start Time or End Time!", 2615));
        return;
    }
    m_nCount = m_pCountList->currentData().toInt();
    // The marks stand in the order they were set, so they are sorted before dividing.
    m_oCtrl.pushAndDivide(m_nChannel, std::min(m1, m2), std::max(m1, m2), m_nCount);
    callBack();
    refresh();
    const SearchTimeArray& times = m_oCtrl.times();
    // The bar takes over the ends of the new division. A later change of the count then divides
    // this narrower span, not the whole one.
    m_pBar->setDivision(uint64_t(times.front()), uint64_t(times.back()));
    m_pBar->clearSelection();
}

void CFastSearchDlg::preSearch() {
    uint64_t start = 0, end = 0;
    // Goes back one division and fills in its ends. If they stay 0, the bar keeps the division it
    // shows.
    m_oCtrl.back(start, end);
    callBack();
    refresh();
    m_pBar->clearSelection();
    if (start != 0 && end != 0)
        m_pBar->setDivision(start, end);
}

void CFastSearchDlg::detailPicture() {
    const uint64_t m1 = m_oCtrl.m_nMark1, m2 = m_oCtrl.m_nMark2;
    if (m1 == 0 || m2 == 0)
        return;
    // Created before the callback, because storePicture() sends pictures to this dialog as soon as
    // it exists. The two marks must be in m_arrSecTimes by then too, as they tell the owner which
    // span to deliver. Only after that is the dialog built and run; clearing both at the end sends
    // pictures to the grid again.
    m_pSecDlg = std::make_unique<CFastSecDlg>(m_env, this);
    m_arrSecTimes = {int64_t(std::min(m1, m2)), int64_t(std::max(m1, m2))};
    if (m_pCallback)
        m_pCallback(m_pOwner, 0, this, 0);
    m_pSecDlg->init();
    m_pSecDlg->exec();
    m_arrSecTimes.clear();
    m_pSecDlg.reset();
}

void CFastSearchDlg::storePicture(int index, uint64_t time, const void* header, const uint8_t* pixels) {
    // The index is dropped here: the per-second dialog goes by the time alone.
    if (m_pSecDlg)
        m_pSecDlg->storePicture(time, header, pixels);
    else
        m_oCtrl.storePicture(index, time, header, pixels);
}

void CFastSearchDlg::refresh() {
    const uint64_t m1 = m_oCtrl.m_nMark1, m2 = m_oCtrl.m_nMark2;
    auto markText = [this](uint64_t mark) {
        return mark == 0 ? QStringLiteral("-1:-1:-1") : dud::fennick::timeText(mark, m_env.timeZone());
    };
    QString a = markText(m1), b = markText(m2);
    // Puts the two texts in order as strings. An unset mark's "-1:-1:-1" comes before any text
    // that starts with a digit.
    if (b < a)
        std::swap(a, b);
    m_pSelection->setText(m_env.text("SelectTime", "Select Time", 2279) + QStringLiteral(" : ") + a +
                          QStringLiteral(" ~ ") + b);
    // One mark is enough for OK, since result() takes the larger of the two and an unset one is 0.
    m_pOk->setEnabled(m1 != 0 || m2 != 0);
    const bool both = m1 != 0 && m2 != 0;
    // Search needs marks at least 2000 ms apart, and thumbnail marks also need a coarse step.
    // Closer marks go to Detail Picture instead: 1999 ms apart enables that button, 2000 ms
    // doesn't. Marks further apart from thumbnails without a coarse step enable neither.
    const bool search = both && distance(m1, m2) >= 2000 && (m_oCtrl.coarseStep() || !m_oCtrl.m_bMarksFromThumbnails);
    m_pSearch->setEnabled(search);
    m_pDetail->setEnabled(!search && m1 != m2 && distance(m1, m2) < 2000);
    if (both) {
        // Only thumbnail marks are copied to the bar; those set on the bar are already shown
        // there.
        if (m_oCtrl.m_bMarksFromThumbnails)
            m_pBar->setSelection(m1, m2);
    } else {
        m_pBar->clearSelection();
    }
}

// Returns 0 unless the dialog was accepted. The base class is named in the call because this
// method hides QDialog::result().
uint64_t CFastSearchDlg::result() const {
    if (this->QDialog::result() != QDialog::Accepted)
        return 0;
    return std::max(m_oCtrl.m_nMark1, m_oCtrl.m_nMark2);
}

} // namespace MyLib
