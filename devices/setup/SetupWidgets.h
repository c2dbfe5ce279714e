#pragma once
// Small widgets and helpers every setup page shares. GUI thread only.

#include <devices/VessamonExport.h>

#include <QWidget>

#include <array>
#include <cstdint>

class QComboBox;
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

} // namespace dud::devices
