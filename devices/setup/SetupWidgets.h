#pragma once
// Small widgets and helpers every setup page shares. GUI thread only.

#include <devices/VessamonExport.h>

#include <QWidget>

#include <array>
#include <initializer_list>
#include <cstdint>

class QComboBox;
class QGridLayout;
class QLineEdit;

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

// The answer of the pages' Test buttons that have no recorder command behind them: "No CGI" with
// the caption "Error", both fixed (not looked up).
VESSAMON_EXPORT void showNoCgi(QWidget* parent);

} // namespace dud::devices
