/*
 * Paints a list header by hand: a repeating gradient, shortened titles, and a real QCheckBox in
 * each section whose record asks for one. The records come from m_S_AddColumn and are matched to
 * sections by column number. A click on a box flips its record and emits
 * m_S_ChangeAllCheckBoxStatus, so that a list can set its whole column.
 */
#include <controls/CHeaderCtrlEx.h>

#include "CheckBoxColumn.h"

#include <QCheckBox>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {

using dud::controls::kCheckBoxLeft;
using dud::controls::kCheckBoxSize;

constexpr QRgb kGradientTop = 0xFFFFFFF0;
constexpr QRgb kGradientBottom = 0xFFB4B4A5;
constexpr int kGradientPeriod = 20;
constexpr float kHeightFactor = 0.8f;
constexpr int kBoxTop = 3;
constexpr int kTitleLeft = 6;
constexpr int kTitleLeftWithBox = 25;

} // namespace

namespace dud::controls {

QString shownHeaderTitle(const QString& title, int room)
{
    // Reckons 10 pixels for a character and shows nothing in 15 pixels or less. With a room of 60,
    // six characters fit, so "Description" becomes "Descri...", while a title of six or fewer
    // stays whole.
    if (room <= 15)
        return {};
    const int chars = room / 10;
    return title.size() > chars ? title.left(chars) + QStringLiteral("...") : title;
}

} // namespace dud::controls

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

CHeaderCtrlEx::~CHeaderCtrlEx() = default;

void CHeaderCtrlEx::m_S_AddColumn(int column, int check, const QString& title)
{
    // Records are appended without a check for duplicates; m_F_p_Column returns the first one with
    // the number. The check box pointer stays null until the first paint.
    m_vecColumns.push_back({column, check, title.left(vs_nMaxTitle), nullptr});
}

const stDef_ListColumn* CHeaderCtrlEx::m_F_p_Column(int column) const
{
    for (const stDef_ListColumn& record : m_vecColumns)
        if (record.nColumn == column)
            return &record;
    return nullptr;
}

void CHeaderCtrlEx::OnBnClickedCheckBox(int id)
{
    // The id carries the column: vs_nFirstCheckBoxId + 2 means column 2. Unknown columns and
    // columns without a box (-1) are ignored.
    const int column = id - vs_nFirstCheckBoxId;
    auto* record = const_cast<stDef_ListColumn*>(m_F_p_Column(column));
    if (!record || record->nCheck == -1)
        return;
    record->nCheck = record->nCheck == 1 ? 0 : 1;
    // The record decides and the box follows. setChecked does not emit clicked, so this does not
    // call the method again.
    if (record->pCheckBox)
        record->pCheckBox->setChecked(record->nCheck == 1);
    emit m_S_ChangeAllCheckBoxStatus(record->nCheck == 1, column);
    viewport()->update();
}

void CHeaderCtrlEx::OnCancelSelectAll(int column)
{
    // Goes the same way as a click: it flips the present state and reports it for the whole
    // column.
    OnBnClickedCheckBox(vs_nFirstCheckBoxId + column);
}

QSize CHeaderCtrlEx::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    // The product is cut to a whole number: a height of 24 becomes 19.
    size.setHeight(static_cast<int>(static_cast<float>(size.height()) * kHeightFactor));
    return size;
}

void CHeaderCtrlEx::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, kGradientPeriod));
    gradient.setColorAt(0, QColor::fromRgba(kGradientTop));
    gradient.setColorAt(1, QColor::fromRgba(kGradientBottom));
    // The gradient is 20 pixels high and starts over below that in a taller header.
    gradient.setSpread(QGradient::RepeatSpread);
    painter.fillRect(viewport()->rect(), gradient);

    painter.setPen(Qt::black);
    painter.setFont(font());
    const int ascent = painter.fontMetrics().ascent();
    for (stDef_ListColumn& record : m_vecColumns) {
        // The record may name a section the header does not have, which has no place to draw.
        if (record.nColumn >= count())
            continue;
        const QRect r(sectionViewportPosition(record.nColumn), 0, sectionSize(record.nColumn), viewport()->height());
        // Boxes are made during the first paint and not later, so columns with a box have to be
        // added before the header is first shown.
        if (!m_bPainted && record.nCheck >= 0) {
            record.pCheckBox = new QCheckBox(viewport());
            record.pCheckBox->setObjectName(QString::number(vs_nFirstCheckBoxId + record.nColumn));
            record.pCheckBox->setFixedSize(kCheckBoxSize, kCheckBoxSize);
            // The box follows the record (select-all changes it through OnBnClickedCheckBox).
            connect(record.pCheckBox, &QCheckBox::clicked, this,
                    [this, id = vs_nFirstCheckBoxId + record.nColumn] { OnBnClickedCheckBox(id); });
            record.pCheckBox->show();
        }
        if (record.pCheckBox) {
            const QPoint at(r.left() + kCheckBoxLeft, r.top() + kBoxTop);
            // No update() here: the box is a child of what is being painted, so asking it to
            // paint from this paint would paint the header again, without end.
            if (record.pCheckBox->pos() != at)
                record.pCheckBox->move(at);
        }
        const int right = r.left() + r.width();
        painter.drawLine(right, r.top() + 3, right, r.top() + r.height() - 3);
        const int left = record.nCheck >= 0 ? kTitleLeftWithBox : kTitleLeft;
        const QString title = dud::controls::shownHeaderTitle(record.strTitle, r.width() - left);
        // drawText takes the baseline, so the ascent is added to put the top of the text 2 pixels
        // below the edge.
        if (!title.isEmpty())
            painter.drawText(r.left() + left, r.top() + 2 + ascent, title);
    }
    // Set after the loop, so that the first paint can make the boxes of all its columns.
    m_bPainted = true;
}

void CHeaderCtrlEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    QHeaderView::mouseDoubleClickEvent(event);
    viewport()->update();
}
