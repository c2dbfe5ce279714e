/*
 * Shows the frames of a short span as ticked thumbnails and writes the ticked ones to disk. The
 * frames are first collected in the dialog's list through storePicture(); init() then builds the
 * strip over that list, one view per frame. The views hold pointers into the list, not copies, so
 * the list must keep its elements as long as the views can paint, and a frame stored after init()
 * gets no thumbnail. OK walks the views, saves each ticked one as a JPEG named after its local
 * time, and closes the dialog only if no file failed.
 */
#include "CFastSecDlg.h"

#include <common/TypedFolder.h>
#include <common/WindowPlacement.h>
#include <consoleshared/Prompts.h>
#include <murrowell/CFFMEncJpg.h>
#include <oskavel/MyFunc.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace MyLib {

using dud::fennick::SearchPicture;

namespace {
constexpr int kViewWidth = 320;
constexpr int kViewHeight = 260;
// The second column starts 18 pixels after the first one's 320 end.
constexpr int kRightColumn = 338;
constexpr int kCheckHeight = 20;
} // namespace

// ---- CFastSecView

CFastSecView::CFastSecView(const SearchPicture* picture, int index, const TIME_ZONE_INFORMATION* zone,
                           QWidget* parent)
    : QWidget(parent), m_pPicture(picture), m_pCheck(new QCheckBox(this)) {
    const SYSTEMTIME st = dud::fennick::localTime(picture->time, zone);
    // The index counts from 0 but the caption from 1: index 0 at 14:07:09 local time reads
    // 01-14:07:09.
    m_pCheck->setText(QString::asprintf("%02d-%02d:%02d:%02d", index + 1, st.wHour, st.wMinute, st.wSecond));
    m_pCheck->setGeometry(0, 0, kViewWidth, kCheckHeight);
    // Each frame starts ticked, so OK without any change saves the whole span.
    m_pCheck->setChecked(true);
}

void CFastSecView::paintEvent(QPaintEvent*) {
    const BITMAPINFOHEADER& h = m_pPicture->header.bmi;
    // The check box takes the top 20 of the 260 pixels, which leaves 320 x 240 for the picture.
    const QRect area = rect().adjusted(0, kCheckHeight, 0, 0);
    // QRect::right() and bottom() name the last pixel inside, while a RECT ends one past it, hence
    // the + 1.
    m_objRender.m_F_s_DrawPicture(this, 0, m_pPicture->pixels.data(), &h, RECT {0, 0, h.biWidth, h.biHeight}, false,
                                  true, RECT {area.left(), area.top(), area.right() + 1, area.bottom() + 1}, true);
}

// ---- CFastSecScroll

CFastSecScroll::CFastSecScroll(const std::list<SearchPicture>& pictures, const TIME_ZONE_INFORMATION* zone,
                               QWidget* parent)
    : QWidget(parent), m_pContent(new QWidget(this)), m_pBar(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("FastSecScroll"));
    int j = 0;
    // Elements of a std::list keep their addresses when others are added, which is what lets a
    // view hold on to the pointer.
    for (const SearchPicture& picture : pictures) {
        auto* view = new CFastSecView(&picture, j, zone, m_pContent);
        // Even numbers go left, odd ones right: j = 3 lands at x 338, y 270, the right of the
        // second row.
        view->setGeometry(j % 2 ? kRightColumn : 0, (j / 2) * kRowStep, kViewWidth, kViewHeight);
        m_arrViews.push_back(view);
        ++j;
    }
    const int count = int(m_arrViews.size());
    // One row less than the pictures need, and at least one row: 5 pictures make 3 rows, so m_nMax
    // is 540 and the bar below runs from 0 to 270, just far enough to bring the third row into a
    // strip two rows high.
    m_nMax = kRowStep * std::max(1, (count + 1) / 2 - 1);
    m_pBar->setRange(0, std::max(0, m_nMax - kRowStep));
    m_pBar->setPageStep(kRowStep);
    m_pBar->setSingleStep(kRowStep);
    // Four thumbnails fill the two visible rows; only a fifth gives something to scroll to.
    m_pBar->setEnabled(count > 4);
    connect(m_pBar, &QScrollBar::valueChanged, this, &CFastSecScroll::scrollTo);
}

// Slides the content widget up under the strip. This is both the bar's slot and the path of the
// wheel, and setValue() calls it again through valueChanged; that ends after one round because the
// signal comes only when the value really changes.
void CFastSecScroll::scrollTo(int position) {
    m_nPos = std::clamp(position, 0, std::max(0, m_nMax - kRowStep));
    m_pBar->setValue(m_nPos);
    const int barWidth = m_pBar->sizeHint().width();
    m_pBar->setGeometry(width() - barWidth, 0, barWidth, height());
    // m_nMax is one row short of the content, so a step is added: for 5 pictures 540 + 270 = 810,
    // three full rows.
    m_pContent->setGeometry(0, -m_nPos, width() - barWidth, m_nMax + kRowStep);
}

void CFastSecScroll::scrollRows(int rows) {
    if (!m_pBar->isEnabled())
        return;
    scrollTo(m_nPos + rows * kRowStep);
}

void CFastSecScroll::wheelEvent(QWheelEvent* event) {
    // Turned towards the user scrolls down.
    scrollRows(event->angleDelta().y() < 0 ? 1 : -1);
}

void CFastSecScroll::enterEvent(QEnterEvent*) {
    setFocus();
}

// ---- CFastSecDlg

CFastSecDlg::CFastSecDlg(dud::fennick::SearchEnvironment& env, QWidget* parent)
    : QDialog(parent), m_env(env), m_pFolder(new QLineEdit(this)), m_pType(new QComboBox(this)),
      m_pSaveTo(new QPushButton(this)), m_pOk(new QPushButton(this)), m_pCancel(new QPushButton(this)) {
    setObjectName(QStringLiteral("FastSecDlg"));
    m_pFolder->setObjectName(QStringLiteral("SaveFolder"));
    m_pSaveTo->setObjectName(QStringLiteral("SaveTo"));
    m_pOk->setObjectName(QStringLiteral("OK"));
    m_pCancel->setObjectName(QStringLiteral("Cancel"));
    connect(m_pSaveTo, &QPushButton::clicked, this, &CFastSecDlg::saveTo);
    connect(m_pOk, &QPushButton::clicked, this, &CFastSecDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CFastSecDlg::reject);
}

// A refused frame never enters the list, so the thumbnails are numbered on without a gap.
void CFastSecDlg::storePicture(uint64_t time, const void* header, const uint8_t* pixels) {
    SearchPicture picture;
    if (picture.assign(time, header, pixels))
        m_listPictures.push_back(std::move(picture));
}

// Call it once, after the last storePicture(): accept() reads the strip that is made here.
void CFastSecDlg::init() {
    setWindowTitle(QString());
    m_pStrip = new CFastSecScroll(m_listPictures, m_env.timeZone(), this);
    m_pStrip->setFixedSize(676, 540);
    m_pSaveTo->setFixedWidth(100);
    m_pType->setFixedWidth(50);
    m_pOk->setFixedWidth(60);
    m_pCancel->setFixedWidth(60);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pSaveTo);
    row->addWidget(m_pFolder, 1);
    row->addWidget(m_pType);
    row->addWidget(m_pOk);
    row->addWidget(m_pCancel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(m_pStrip);
    column->addLayout(row);
    column->addStretch();
    resize(712, 632);
    dud::common::keepFixed(this, dud::common::Fixed::Size);
    m_pFolder->setText(QString::fromStdString(m_env.preSavePath()));
    m_pType->addItem(QStringLiteral("jpg"));
    m_pType->setCurrentIndex(0);
    m_pSaveTo->setText(m_env.text("SaveTo", "Save To...", 2149));
    m_pOk->setText(m_env.text("OK", "OK", 2165));
    m_pCancel->setText(m_env.text("Cancel", "Cancel", 2166));
    m_pStrip->scrollRows(0);
    m_pStrip->update();
}

void CFastSecDlg::saveTo() {
    std::string folder;
    const std::string title = m_env.text("SaveTo", "Save To...", 2149).toStdString();
    const std::string current = m_pFolder->text().toStdString();
    const CSFunc::FolderTexts refusals {m_env.text("FolderNotFound", "This folder does not exist:", 0).toStdString(),
                                        m_env.text("FolderNotMade", "This folder could not be made:", 0).toStdString(),
                                        m_env.text("FolderIsFile", "This is a file, not a folder:", 0).toStdString()};
    // A cancelled or empty choice leaves both the edit and the remembered path as they were.
    if (g_F_n_GetFolder(&folder, title.c_str(), this, nullptr, current.c_str(), true, refusals) && !folder.empty()) {
        m_pFolder->setText(QString::fromStdString(folder));
        m_env.setPreSavePath(folder);
    }
}

// Each early return leaves the dialog open with its ticks intact, so the user can correct the
// folder and press OK again.
void CFastSecDlg::accept() {
    const QString typed = m_pFolder->text().trimmed();
    if (typed.isEmpty()) {
        dud::consoleshared::Prompts::show(this, QString(), m_env.text("NoSavePath", "No availble record space!", 2600));
        return;
    }
    // Read as the folder chooser reads it; a relative name has no folder shown to lie in.
    const QString folder = dud::common::readTypedFolder(typed);
    if (folder.isEmpty()) {
        dud::consoleshared::Prompts::show(
            this, QString(),
            m_env.text("FolderNotFullPath", "Type the folder's full path, beginning with / or ~:", 0) + u'\n' + typed);
        return;
    }
    const QString type = m_pType->currentText();
    QStringList failed;
    if (type.toUpper() == QStringLiteral("JPG")) {
        // A file that fails does not stop the loop: the rest are still tried and the failures are
        // listed together afterwards.
        for (CFastSecView* view : m_pStrip->views()) {
            if (!view->checkBox()->isChecked())
                continue;
            const SearchPicture& picture = *view->picture();
            const SYSTEMTIME st = dud::fennick::localTime(picture.time, m_env.timeZone());
            // Local time down to the millisecond: 14:07:09.050 gives 140709050 after the eight
            // digits of the date, so sorting by name sorts by time.
            const QString name = QString::asprintf("%04d%02d%02d%02d%02d%02d%03d", st.wYear, st.wMonth, st.wDay,
                                                   st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
            // The name is digits only, so the file always lands inside the chosen folder.
            const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + type;
            CFFMEncJpg encoder;
            encoder.m_F_b_Encode(picture.header.bmi.biWidth, picture.header.bmi.biHeight, picture.pixels.data(), 75);
            if (!encoder.m_S_SaveImg(path.toLocal8Bit().constData()))
                failed << path;
        }
    }
    // After a failure a second OK writes all ticked pictures again, also those already saved.
    if (!failed.isEmpty()) {
        dud::consoleshared::Prompts::show(this, QString(),
                                          tr("These pictures could not be saved:") + QLatin1Char('\n') +
                                              failed.join(QLatin1Char('\n')));
        return;
    }
    QDialog::accept();
}

} // namespace MyLib
