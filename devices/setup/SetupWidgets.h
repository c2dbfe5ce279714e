#pragma once
// Small widgets and helpers every setup page shares. GUI thread only.

#include <devices/VessamonExport.h>

#include <QStringList>
#include <QWidget>

#include <array>
#include <initializer_list>
#include <functional>
#include <cstdint>

class CWndNvrBase;
class QCheckBox;
class QDialog;
class QHBoxLayout;
class QComboBox;
class QGridLayout;
class QLineEdit;

class QTableWidget;

namespace dud::devices {

// An IPv4 address typed into four fields of 0-255, as the address controls of the pages. A blank
// field reads as 0, so an empty edit gives "0.0.0.0"; a typed value above 255 becomes 255. The fields are named "Octet0" .. "Octet3".
class VESSAMON_EXPORT IpAddressEdit : public QWidget {
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    // "a.b.c.d" of the four fields.
    QString address() const;
    // Fills the fields from a dotted address; false (fields emptied) for anything else.
    bool setAddress(const QString& address);
    // Empties the four fields.
    void clear();
    QLineEdit* field(int index) const;

private:
    std::array<QLineEdit*, 4> m_arrField{};
};

// The item data (an int) of the combo box's selected entry; -1 when nothing is selected.
VESSAMON_EXPORT int32_t comboSelectedData(const QComboBox* combo);
// Selects the first entry whose item data is `data`; false (selection unchanged) when none has it.
VESSAMON_EXPORT bool comboSelectData(QComboBox* combo, int32_t data);

// Gives the widget its object name (tests find the pages' controls by it) and returns it.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
// A read-only edit named `name`.
VESSAMON_EXPORT QLineEdit* readOnlyEdit(QWidget* parent, const char* name);
// One labelled row of a page's grid: the label in column 0, the fields side by side in column 1.
VESSAMON_EXPORT void addFieldRow(QGridLayout* grid, const QString& label, std::initializer_list<QWidget*> fields);

// Report lists (the pages' list views): one row per record, single full-row selection, grid
// lines, no editing in place; texts are plain. Each column is `columnWidth` pixels wide.
VESSAMON_EXPORT QTableWidget* makeReportList(QWidget* parent, const QString& objectName, const QStringList& columns,
                                             int columnWidth);
// The first selected row; -1 when none is.
VESSAMON_EXPORT int32_t reportSelectedRow(const QTableWidget* list);
// Selects and focuses `row` (nothing is selected when it is outside the list) and gives the list
// the input focus.
VESSAMON_EXPORT void reportReselect(QTableWidget* list, int32_t row);
// Runs `showRow` whenever the selected row changes, by a click or a key, and on every click on a
// row: what a page shows beside its list is always the selected row.
VESSAMON_EXPORT void reportFollowRow(QTableWidget* list, QObject* context, const std::function<void()>& showRow);
// reportReselect without telling reportFollowRow's handler.
VESSAMON_EXPORT void reportReselectQuietly(QTableWidget* list, int32_t row);
// Sets the row's texts, one per column, and keeps `data` (an int) with column 0.
VESSAMON_EXPORT void reportSetRow(QTableWidget* list, int32_t row, const QStringList& texts, int32_t data);
// The int kept with the row's column 0; -1 for no such row.
VESSAMON_EXPORT int32_t reportRowData(const QTableWidget* list, int32_t row);
VESSAMON_EXPORT QString reportText(const QTableWidget* list, int32_t row, int32_t column);

// The OK ("1", default) and Cancel ("2", rejects) buttons of a small dialog, right-aligned, with
// the recorder object's texts; OK runs `onOk`.
VESSAMON_EXPORT QHBoxLayout* okCancelRow(QDialog* dialog, const CWndNvrBase* nvr, const std::function<void()>& onOk);

// A password edit drawn masked unless `shown` is checked; its text stays.
VESSAMON_EXPORT void showPassword(QLineEdit* edit, const QCheckBox* shown);

// The Test buttons of the notification, network and system pages: "No CGI" (caption "Error"),
// texts not looked up; nothing is sent.
VESSAMON_EXPORT void showNoCgi(QWidget* parent);

} // namespace dud::devices
