/*
 * Gives single tree items their own text colour, kept as a number in the item's data. The setters
 * write or clear that value, the getter reads it back, and a delegate turns it into palette
 * colours just before a cell is painted.
 */
#include <controls/CTreeCtrlEx.h>

#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

namespace {

// The item's own colour lives in its data, beside the native roles.
constexpr int kColourRole = Qt::UserRole + 0x7C0;

class ColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant colour = index.data(kColourRole);
        // Selected items keep the palette's colours, so their text still suits the highlight.
        if (!colour.isValid() || (option->state & QStyle::State_Selected))
            return;
        const uint32_t ref = colour.toUInt();
        // Red sits in the lowest byte: 0x0000FF gives pure red, 0xFF0000 pure blue.
        const QColor text(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
        option->palette.setColor(QPalette::Text, text);
        option->palette.setColor(QPalette::WindowText, text);
    }
};

} // namespace

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent) : QTreeWidget(parent) {
    setItemDelegate(new ColourDelegate(this));
}

CTreeCtrlEx::~CTreeCtrlEx() = default;

void CTreeCtrlEx::m_S_SetItemColor(QTreeWidgetItem* item, uint32_t colour) {
    if (!item)
        return;
    // Clearing the value is what makes the getter answer vs_nNativeColour again.
    if (colour == vs_nNativeColour)
        item->setData(0, kColourRole, QVariant());
    else
        item->setData(0, kColourRole, colour & 0xFFFFFFu);
}

void CTreeCtrlEx::m_S_ClearColorFont() {
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setData(0, kColourRole, QVariant());
}

uint32_t CTreeCtrlEx::s_F_n_GetItemColor(const QTreeWidgetItem* item) {
    const QVariant colour = item ? item->data(0, kColourRole) : QVariant();
    return colour.isValid() ? colour.toUInt() : vs_nNativeColour;
}
