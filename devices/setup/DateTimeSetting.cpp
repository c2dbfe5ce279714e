/*
 * Turns daylight-saving pickers into the recorder's rule texts and back, and fills a combo box
 * with numbered time zones. Reading splits a text at separators and blanks and takes the leading
 * digits of each part, with 0 for an absent one, so a malformed text still ends as plain numbers,
 * which load() checks before it touches a picker. A caller runs load() first and then applyRule()
 * or setAllEnabled(), since loading leaves the enabled state as it was. A click on a radio button
 * changes the flag and runs applyRule() by itself.
 */
#include "DateTimeSetting.h"

#include <platform/LeadingNumber.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QTimeEdit>

#include <cstdio>

namespace dud::devices {

// A stored zone number is a place in this table, so inserting, removing or sorting entries would
// change what stored numbers mean. Index 18, for example, is the GMT entry with London.
const std::array<const char*, 49> kTimeZones = {
    "GMT-14",
    "GMT-13",
    "GMT-12 (Eniwetok, Kwajalein)",
    "GMT-11 (Midway Isl., Samoa)",
    "GMT-10 (Hawaii, Aleutian Isl.)",
    "GMT-09 (Alaska)",
    "GMT-08 (Las Begas, San Francisco, Vancouver)",
    "GMT-07 (Calgary, Denver, Salt Lake City)",
    "GMT-06 (Chicago, Dallas, Mexico City, New Orleans)",
    "GMT-05 (Cuba)",
    "GMT-05 (New York, Toronto, Washington DC)",
    "GMT-04 (Paraguay)",
    "GMT-04 (Chile)",
    "GMT-04 (Charlottetown, Manaus)",
    "GMT-03:30 (Newfoundland)",
    "GMT-03 (Brazilia, Sao Paulo)",
    "GMT-02 (Noronha, Mid-Atlantic)",
    "GMT-01 (Azores, Cap Verde Isl.)",
    "GMT (Dublin, Lisbon, London, Reykjavik)",
    "GMT+01 (Amsterdam, Berlin, Rome, Stockholm, Warswa)",
    "GMT+02 (Athens, Helsinki, Istanbul, Riga)",
    "GMT+02 (Egypt)",
    "GMT+02 (Israel)",
    "GMT+02 (Lebanon)",
    "GMT+02 (Syria)",
    "GMT+03 (Moscow, Riyadh)",
    "GMT+03 (Iraq)",
    "GMT+03:30 (Iran)",
    "GMT+04 (Abu Dubai, Baku)",
    "GMT+04:30 (Kabul)",
    "GMT+05 (Islamabad, Karachi, Tashkent)",
    "GMT+05:30 (Bombay, Calcutta, New Delhi)",
    "GMT+05:45 (Kathmandu)",
    "GMT+06 (Novosibirsk, Omsk)",
    "GMT+06:30 (Rangoon)",
    "GMT+07 (Bangkok, Hanoi, Jakarta)",
    "GMT+08 (Beijing, Hong Kong, Shanghai, Singapore, Taipei)",
    "GMT+09 (Seoul, Osaka, Sapporo, Tokyo)",
    "GMT+09:30 (Darwin)",
    "GMT+09:30 (Adelaide)",
    "GMT+10 (Canberra, Melbourne, Sydney)",
    "GMT+11 (Solomon Isl.)",
    "GMT+11:30 (Norfolk)",
    "GMT+12 (Auckland, Wellington)",
    "GMT+12 (Fiji)",
    "GMT+12 (Kamchatka)",
    "GMT+12 (Marshall Isl.)",
    "GMT+13 (Tongatapu, Nuku' alofa)",
    "GMT+13:45 (Chatham)",
};

void addTimeZones(QComboBox* combo) {
    for (size_t zone = 0; zone < kTimeZones.size(); ++zone)
        combo->addItem(QString::fromLatin1(kTimeZones[zone]), int32_t(zone));
}

namespace {

// The leading decimal digits of a field, no more once the value passes 99999; 0 for none.
int32_t leadingNumber(const std::string& field) {
    // Reading stops once the value passes 99999, so the value has at most six digits and the cast
    // to int32_t cannot overflow.
    return int32_t(dud::platform::readLeadingNumber(field, dud::platform::NumberFront::Digits, 99999).value);
}

// The `index`-th piece of `text` split at `separator`; empty when there are fewer.
std::string piece(const std::string& text, char separator, size_t index) {
    size_t begin = 0;
    // Each round moves begin just past one more separator. Piece 1 of "2024-05-15" at '-' starts
    // at 5, ends before 7 and is "05". Two separators in a row give an empty piece, whereas
    // field() skips runs of blanks.
    for (size_t i = 0; i < index; ++i) {
        begin = text.find(separator, begin);
        if (begin == std::string::npos)
            return {};
        ++begin;
    }
    const size_t end = text.find(separator, begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The blank-separated fields of `text`, empty ones skipped.
std::string field(const std::string& text, size_t index) {
    size_t at = 0;
    for (size_t i = 0;; ++i) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string::npos)
            return {};
        const size_t end = text.find(' ', at);
        if (i == index)
            return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos)
            return {};
        at = end;
    }
}

} // namespace

std::string daylightRuleText(const QDate& date, const QTime& time) {
    // dayOfWeek() is 1 (Monday) to 7 (Sunday): Sunday 0 .. Saturday 6, less one.
    const int weekday = date.dayOfWeek() % 7 - 1;
    char text[96];
    // Wednesday 2024-05-15 at 02:00 gives "5.3.2/02:00(2024-05-15 02:00:00)": month 5, 15 / 7 + 1
    // = 3, and 3 % 7 - 1 = 2 for the weekday.
    std::snprintf(text, sizeof text, "%d.%d.%d/%02d:%02d(%04d-%02d-%02d %02d:%02d:%02d)", date.month(),
                  date.day() / 7 + 1, weekday, time.hour(), time.minute(), date.year(), date.month(), date.day(),
                  time.hour(), time.minute(), time.second());
    return text;
}

RuleDateTime readDaylightRule(const std::string& rule) {
    RuleDateTime out;
    // The month, week and weekday in front of the parenthesis are not read back, because the whole
    // date follows it. In "5.3.2/02:00(2024-05-15 02:00:00)" the time field is "02:00:00)", and
    // the closing parenthesis drops out since only leading digits count. A text without "(" gives
    // six zeros.
    const size_t open = rule.find('(');
    if (open == std::string::npos)
        return out;
    const std::string rest = rule.substr(open + 1);
    const std::string date = field(rest, 0);
    const std::string time = field(rest, 1);
    out.year = leadingNumber(piece(date, '-', 0));
    out.month = leadingNumber(piece(date, '-', 1));
    out.day = leadingNumber(piece(date, '-', 2));
    out.hour = leadingNumber(piece(time, ':', 0));
    out.minute = leadingNumber(piece(time, ':', 1));
    out.second = leadingNumber(piece(time, ':', 2));
    return out;
}

std::string daylightOffsetText(const QTime& offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", offset.hour(), offset.minute());
    return text;
}

void readDaylightOffset(const std::string& text, int32_t& hours, int32_t& minutes) {
    // "01:30" gives 1 and 30. A text without a colon is taken as hours with 0 minutes, and no
    // range is checked here.
    hours = leadingNumber(piece(text, ':', 0));
    minutes = leadingNumber(piece(text, ':', 1));
}

DaylightControls::DaylightControls(QWidget* parent)
    : m_pDisable(new QRadioButton(parent)), m_pEnable(new QRadioButton(parent)), m_pGroup(new QButtonGroup(parent)),
      m_pStartDate(new QDateEdit(parent)), m_pStartTime(new QTimeEdit(parent)), m_pEndDate(new QDateEdit(parent)),
      m_pEndTime(new QTimeEdit(parent)), m_pOffset(new QTimeEdit(parent)) {
    m_pDisable->setObjectName(QStringLiteral("DaylightDisable"));
    m_pEnable->setObjectName(QStringLiteral("DaylightEnable"));
    m_pStartDate->setObjectName(QStringLiteral("DaylightStartDate"));
    m_pStartTime->setObjectName(QStringLiteral("DaylightStartTime"));
    m_pEndDate->setObjectName(QStringLiteral("DaylightEndDate"));
    m_pEndTime->setObjectName(QStringLiteral("DaylightEndTime"));
    m_pOffset->setObjectName(QStringLiteral("DaylightOffset"));
    m_pGroup->addButton(m_pDisable, 0);
    m_pGroup->addButton(m_pEnable, 1);
    // The clock is read once, so all the pickers start from the same moment until load() replaces
    // it.
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateEdit* date : {m_pStartDate, m_pEndDate}) {
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setDate(now.date());
    }
    for (QTimeEdit* time : {m_pStartTime, m_pEndTime}) {
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        time->setTime(now.time());
    }
    m_pOffset->setDisplayFormat(QStringLiteral("HH:mm"));
    m_pOffset->setTime(now.time());
    // idClicked comes from clicks and not from setChecked(), so load() can check a button without
    // running this. The lambda holds this object's address while the group belongs to the parent
    // widget, so the object must stay in place for as long as the group can report clicks.
    QObject::connect(m_pGroup, &QButtonGroup::idClicked, m_pGroup, [this](int id) {
        m_nFlag = id;
        applyRule();
    });
}

void DaylightControls::load(int32_t flag, const std::string& start, const std::string& stop,
                            const std::string& offset) {
    m_nFlag = flag;
    m_pDisable->setChecked(flag == 0);
    m_pEnable->setChecked(flag == 1);
    // One value carries the parsed parts into each picker; a picker keeps what it showed when the
    // parts make no valid date or time.
    const auto loadPair = [](QDateEdit* dateEdit, QTimeEdit* timeEdit, const std::string& rule) {
        // Date and time are judged separately. A rule without "(" gives 0-0-0, which is no valid
        // date and leaves the date picker alone, but 0:0:0 is a valid time and sets the time
        // picker to midnight.
        const RuleDateTime parts = readDaylightRule(rule);
        const QDate date(parts.year, parts.month, parts.day);
        // A date can be valid and still lie outside the picker's range: year 24 is before the
        // default minimum of 1752, so "0024-05-15" changes nothing.
        if (date.isValid() && date >= dateEdit->minimumDate() && date <= dateEdit->maximumDate())
            dateEdit->setDate(date);
        const QTime time(parts.hour, parts.minute, parts.second);
        if (time.isValid())
            timeEdit->setTime(time);
    };
    loadPair(m_pStartDate, m_pStartTime, start);
    loadPair(m_pEndDate, m_pEndTime, stop);
    int32_t hours = 0;
    int32_t minutes = 0;
    readDaylightOffset(offset, hours, minutes);
    // The "HH:mm" display hides the seconds and offsetText() does not write them, so the picker's
    // own are carried over. Hours or minutes out of range, such as 90 hours, make the time invalid
    // and the picker keeps its value.
    const QTime offsetTime(hours, minutes, m_pOffset->time().second());
    if (offsetTime.isValid())
        m_pOffset->setTime(offsetTime);
}

void DaylightControls::applyRule() {
    setPickersEnabled(m_nFlag == 1);
}

void DaylightControls::setAllEnabled(bool enabled) {
    m_pDisable->setEnabled(enabled);
    m_pEnable->setEnabled(enabled);
    // This ignores the flag: setAllEnabled(true) opens the pickers even when the flag is 0. Call
    // applyRule() afterwards where the flag should decide.
    setPickersEnabled(enabled);
}

void DaylightControls::setPickersEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_pStartDate, m_pStartTime, m_pEndDate, m_pEndTime, m_pOffset})
        w->setEnabled(enabled);
}

std::string DaylightControls::startText() const {
    return daylightRuleText(m_pStartDate->date(), m_pStartTime->time());
}

std::string DaylightControls::stopText() const {
    return daylightRuleText(m_pEndDate->date(), m_pEndTime->time());
}

std::string DaylightControls::offsetText() const {
    return daylightOffsetText(m_pOffset->time());
}

} // namespace dud::devices
