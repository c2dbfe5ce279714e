/*
 * These helpers give the setup pages one way to build and read their small controls: an address
 * edit, combo entries found by an int, labelled grid rows, report lists and a dialog's button row.
 * A report list keeps an int in the Qt::UserRole data of its column 0 item, so a page can get from
 * a selected row back to its record without parsing text. The reading helpers signal "nothing
 * there" with -1 or an empty string, so callers test for these before using a result as an index.
 */
#include "SetupWidgets.h"

#include "SetupTexts.h"

#include <consoleshared/Prompts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidget>

namespace dud::devices {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Octet%1").arg(i));
        // The validator alone does not keep the field within 0-255: Qt treats 300 as an
        // intermediate input, because it has no more digits than 255, and lets it be typed. The
        // textEdited handler below closes that gap.
        edit->setValidator(new QIntValidator(0, 255, edit));
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        // Three digits above 255 are taken as 255, as the address controls do.
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
            // textEdited fires for typing and not for setText, so the correction does not call
            // this handler again.
            if (text.toInt() > 255)
                edit->setText(QStringLiteral("255"));
        });
        m_arrField[size_t(i)] = edit;
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        layout->addWidget(edit);
    }
    layout->addStretch(1);
}

QString IpAddressEdit::address() const {
    QStringList parts;
    for (QLineEdit* edit : m_arrField) {
        bool ok = false;
        const int value = edit->text().toInt(&ok);
        parts << QString::number(ok && value >= 0 && value <= 255 ? value : 0);
    }
    return parts.join(QLatin1Char('.'));
}

bool IpAddressEdit::setAddress(const QString& address) {
    // Empty parts are kept by split, so "1..2.3" has four parts and is refused for its empty one,
    // while "1.2.3" is refused by the count.
    const QStringList parts = address.trimmed().split(QLatin1Char('.'));
    std::array<int, 4> values{};
    bool valid = parts.size() == 4;
    for (int i = 0; valid && i < 4; ++i) {
        const QString& part = parts[i];
        bool ok = false;
        values[size_t(i)] = part.toInt(&ok);
        valid = ok && !part.isEmpty() && part.size() <= 3 && values[size_t(i)] >= 0 && values[size_t(i)] <= 255;
    }
    if (!valid) {
        clear();
        return false;
    }
    for (int i = 0; i < 4; ++i)
        m_arrField[size_t(i)]->setText(QString::number(values[size_t(i)]));
    return true;
}

void IpAddressEdit::clear() {
    for (QLineEdit* edit : m_arrField)
        edit->clear();
}

QLineEdit* IpAddressEdit::field(int index) const {
    return index >= 0 && index < 4 ? m_arrField[size_t(index)] : nullptr;
}

int32_t comboSelectedData(const QComboBox* combo) {
    if (!combo || combo->currentIndex() < 0)
        return -1;
    bool ok = false;
    // Entry data that does not convert to an int also ends as -1, so -1 is unsuitable as the data
    // of a real entry.
    const int32_t data = combo->currentData().toInt(&ok);
    return ok ? data : -1;
}

bool comboSelectData(QComboBox* combo, int32_t data) {
    if (!combo)
        return false;
    const int index = combo->findData(data);
    if (index < 0)
        return false;
    // This emits the combo's change signals when the index differs, so connected handlers run
    // before the function returns.
    combo->setCurrentIndex(index);
    return true;
}

QLineEdit* readOnlyEdit(QWidget* parent, const char* name) {
    auto* edit = named(new QLineEdit(parent), name);
    edit->setReadOnly(true);
    return edit;
}

void addFieldRow(QGridLayout* grid, const QString& label, std::initializer_list<QWidget*> fields) {
    // An empty QGridLayout already reports one row, so the first call fills row 1 and the next row
    // 2.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label), row, 0);
    auto* line = new QHBoxLayout;
    for (QWidget* field : fields)
        line->addWidget(field);
    line->addStretch(1);
    grid->addLayout(line, row, 1);
}

QTableWidget* makeReportList(QWidget* parent, const QString& objectName, const QStringList& columns,
                             int columnWidth) {
    auto* list = new QTableWidget(0, int(columns.size()), parent);
    list->setObjectName(objectName);
    list->setHorizontalHeaderLabels(columns);
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < columns.size(); ++i)
        list->setColumnWidth(i, columnWidth);
    return list;
}

int32_t reportSelectedRow(const QTableWidget* list) {
    if (!list)
        return -1;
    int32_t first = -1;
    // Qt does not promise an order for selectedRows, hence the search for the smallest row.
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void reportReselect(QTableWidget* list, int32_t row) {
    if (!list)
        return;
    if (row >= 0 && row < list->rowCount()) {
        // The current cell is moved along with the selection, so that arrow keys continue from
        // this row.
        list->setCurrentCell(row, 0);
        list->selectRow(row);
    } else {
        list->clearSelection();
    }
    list->setFocus();
}

void reportFollowRow(QTableWidget* list, QObject* context, const std::function<void()>& showRow) {
    QObject::connect(list, &QTableWidget::itemSelectionChanged, context, showRow);
    // A click on the row already selected changes no selection, so it needs this second signal. A
    // click on another row can raise both, so showRow must tolerate running twice.
    QObject::connect(list, &QTableWidget::cellClicked, context, showRow);
}

void reportReselectQuietly(QTableWidget* list, int32_t row) {
    // The blocker silences the list until this function returns, then restores its former signal
    // state.
    const QSignalBlocker quiet(list);
    reportReselect(list, row);
}

void reportSetRow(QTableWidget* list, int32_t row, const QStringList& texts, int32_t data) {
    // Surplus texts or columns are ignored. The row must already exist, because setItem does not
    // add rows; it takes ownership of the item and replaces the previous one.
    for (int i = 0; i < texts.size() && i < list->columnCount(); ++i) {
        auto* item = new QTableWidgetItem(texts[i]);
        if (i == 0)
            item->setData(Qt::UserRole, data);
        list->setItem(row, i, item);
    }
}

int32_t reportRowData(const QTableWidget* list, int32_t row) {
    const QTableWidgetItem* item = list ? list->item(row, 0) : nullptr;
    // An item without stored data yields 0, which differs from the -1 for a missing item.
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

QString reportText(const QTableWidget* list, int32_t row, int32_t column) {
    const QTableWidgetItem* item = list ? list->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

QHBoxLayout* okCancelRow(QDialog* dialog, const CWndNvrBase* nvr, const std::function<void()>& onOk) {
    auto* ok = named(new QPushButton(setupText(nvr, "OK", "OK"), dialog), "1");
    auto* cancel = named(new QPushButton(setupText(nvr, "Cancel", "Cancel"), dialog), "2");
    ok->setDefault(true);
    // Nothing here accepts the dialog, so onOk has to close it when the input is good; that lets
    // it keep the dialog open otherwise.
    QObject::connect(ok, &QPushButton::clicked, dialog, onOk);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void showPassword(QLineEdit* edit, const QCheckBox* shown) {
    const QString text = edit->text();
    edit->setEchoMode(shown->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
    // Putting the text back moves the cursor to the end and clears the undo history.
    edit->setText(text);
}

void showNoCgi(QWidget* parent) {
    consoleshared::Prompts::show(parent, QStringLiteral("Error"), QStringLiteral("No CGI"));
}

} // namespace dud::devices
