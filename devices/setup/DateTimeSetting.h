#pragma once
// The date-time vocabulary the System page and the date and time dialog share: the recorders'
// 49 time zones, the daylight-saving rule text, and the daylight-saving controls (the Disable /
// Enable pair and the five pickers) read from and written to the rule texts. GUI thread only for
// the widgets; the text functions are pure.

#include <devices/VessamonExport.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>
#include <cstdint>
#include <string>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QRadioButton;
class QTimeEdit;
class QWidget;

namespace dud::devices {

// The zone number is the index; the recorder stores the number.
VESSAMON_EXPORT extern const std::array<const char*, 49> kTimeZones;

// Adds the 49 zones in zone order, each with its number as item data.
VESSAMON_EXPORT void addTimeZones(QComboBox* combo);

// "%d.%d.%d/%02d:%02d(%04d-%02d-%02d %02d:%02d:%02d)": month, week of the month (day / 7 + 1),
// day of the week from Monday = 0 (a Sunday gives -1, as recorders have always received), hour,
// minute, then the whole date and time.
VESSAMON_EXPORT std::string daylightRuleText(const QDate& date, const QTime& time);

// The date and time a rule text carries after its first "(": "Y-M-D h:m:s", each number the
// leading digits of its field, an absent or empty field 0.
struct RuleDateTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    bool operator==(const RuleDateTime&) const = default;
};
VESSAMON_EXPORT RuleDateTime readDaylightRule(const std::string& rule);

// "%02d:%02d" of the time's hours and minutes, and its reader (split at ":", leading digits).
VESSAMON_EXPORT std::string daylightOffsetText(const QTime& offset);
VESSAMON_EXPORT void readDaylightOffset(const std::string& text, int32_t& hours, int32_t& minutes);

// The daylight-saving radio buttons and pickers of a page or dialog. Object names: "DaylightDisable",
// "DaylightEnable", "DaylightStartDate", "DaylightStartTime", "DaylightEndDate", "DaylightEndTime",
// "DaylightOffset". The flag is what is written: the stored value until a button is clicked.
class VESSAMON_EXPORT DaylightControls {
public:
    // Makes the controls as children of `parent`; the caller lays them out.
    explicit DaylightControls(QWidget* parent);

    // Takes the stored flag (checks the matching button, neither for another value) and the three
    // stored texts into the pickers. The caller runs the enabling rule when its own rules say so.
    void load(int32_t flag, const std::string& start, const std::string& stop, const std::string& offset);
    // Enables the five pickers exactly when the flag is 1 (also what a click on a button runs).
    void applyRule();
    // Enables or disables the two buttons and the five pickers together.
    void setAllEnabled(bool enabled);

    int32_t flag() const { return m_nFlag; }
    std::string startText() const;
    std::string stopText() const;
    std::string offsetText() const;

    QRadioButton* disableButton() const { return m_pDisable; }
    QRadioButton* enableButton() const { return m_pEnable; }
    QDateEdit* startDate() const { return m_pStartDate; }
    QTimeEdit* startTime() const { return m_pStartTime; }
    QDateEdit* endDate() const { return m_pEndDate; }
    QTimeEdit* endTime() const { return m_pEndTime; }
    QTimeEdit* offset() const { return m_pOffset; }

private:
    void setPickersEnabled(bool enabled);

    int32_t m_nFlag = 0;
    QRadioButton* m_pDisable = nullptr;
    QRadioButton* m_pEnable = nullptr;
    QButtonGroup* m_pGroup = nullptr;
    QDateEdit* m_pStartDate = nullptr;
    QTimeEdit* m_pStartTime = nullptr;
    QDateEdit* m_pEndDate = nullptr;
    QTimeEdit* m_pEndTime = nullptr;
    QTimeEdit* m_pOffset = nullptr;
};

} // namespace dud::devices
