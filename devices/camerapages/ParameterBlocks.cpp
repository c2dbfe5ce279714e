/*
 * Fills and reads the combo boxes of camera parameter pages and enables or disables the controls
 * that depend on each other. Most lists carry their value as item data, and selection goes through
 * selectDataOrFirst, which falls back to the first entry. The percent lists carry none and work by
 * index instead. Range lists may be cut short, so later clamping should use the range that
 * fillRangeList returns. All state lives in the widgets passed in.
 */
#include "ParameterBlocks.h"

#include "setup/SetupWidgets.h"

#include <platform/Debug.h>
#include <platform/LeadingNumber.h>

#include <QCheckBox>
#include <QComboBox>

#include <climits>

namespace dud::devices {

namespace {
constexpr const char* kProtocolNames[] = {"HTTP", "TCP", "UDP", "Muticast"};
constexpr const char* kRateControlNames[] = {"VBR", "CBR", "EVBR"};
constexpr int32_t kPercentEntries = 100;

// Item data keeps the flag position because rows close up over unsupported names: "1010" for the
// protocols gives row 0 "HTTP" with data 0 and row 1 "UDP" with data 2. Stored values must
// therefore be matched by data, never by row.
void addFlagged(QComboBox* list, const std::string& flags, const char* const* names, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (flagSet(flags, i))
            list->addItem(QString::fromLatin1(names[i]), i);
}
} // namespace

int32_t clampInto(int32_t value, ValueRange range) {
    if (value > range.max)
        return range.max;
    return value < range.min ? range.min : value;
}

int32_t boundedCount(int32_t count, const char* what) {
    if (count < 0)
        return 0;
    if (count > kMaxListEntries) {
        platform::debugLine(std::string("camera parameters: ") + what + " " + std::to_string(count) + " is cut to " +
                            std::to_string(kMaxListEntries));
        return kMaxListEntries;
    }
    return count;
}

bool flagSet(const std::string& flags, int32_t position) {
    // The negative test must come first, as the cast to size_t would turn -1 into a huge position.
    return position >= 0 && size_t(position) < flags.size() && flags[size_t(position)] == '1';
}

void fillProtocolList(QComboBox* list, const std::string& flags, int32_t stored) {
    list->clear();
    addFlagged(list, flags, kProtocolNames, int32_t(std::size(kProtocolNames)));
    selectDataOrFirst(list, stored);
}

void fillRateControlLists(QComboBox* main, QComboBox* low, const std::string& flags, int32_t storedMain,
                          int32_t storedLow) {
    main->clear();
    addFlagged(main, flags, kRateControlNames, int32_t(std::size(kRateControlNames)));
    selectDataOrFirst(main, storedMain);
    if (!low)
        return;
    low->clear();
    addFlagged(low, flags, kRateControlNames, int32_t(std::size(kRateControlNames)));
    selectDataOrFirst(low, storedLow);
}

ValueRange fillRangeList(QComboBox* list, ValueRange range, const char* what) {
    list->clear();
    if (range.max < range.min)
        return range;
    // Worked out in 64 bits because min + 999 could overflow near INT_MAX. A range of 1 to 5000
    // ends at 1000; a range of 1 to 30 keeps 30.
    const int64_t last = std::min<int64_t>(range.max, int64_t(range.min) + kMaxListEntries - 1);
    if (last < range.max)
        platform::debugLine(std::string("camera parameters: the ") + what + " range " + std::to_string(range.min) +
                            " .. " + std::to_string(range.max) + " is cut after " + std::to_string(kMaxListEntries) +
                            " entries");
    // The 64-bit counter lets the loop end even when the last entry is INT_MAX.
    for (int64_t n = range.min; n <= last; ++n)
        list->addItem(QString::number(n), int32_t(n));
    // Clamping into this range instead of the requested one lands on a listed entry. With 1 to
    // 5000 cut at 1000, a stored 3000 then selects 1000 and not the first entry.
    return {range.min, int32_t(last)};
}

void selectClamped(QComboBox* list, int32_t value, ValueRange range) {
    selectDataOrFirst(list, clampInto(value, range));
}

void selectDataOrFirst(QComboBox* list, int32_t value) {
    list->setCurrentIndex(0);
    comboSelectData(list, value);
}

void fillPercentList(QComboBox* list) {
    list->clear();
    for (int32_t n = 1; n <= kPercentEntries; ++n)
        list->addItem(QString::number(n));
}

void selectPercent(QComboBox* list, int32_t value) {
    // Index and value differ by one: 50 selects index 49, and percentValue turns that back into
    // 50. The -1 clears the selection, which percentValue reports as 0.
    list->setCurrentIndex(value >= 1 && value <= kPercentEntries ? value - 1 : -1);
}

int32_t percentValue(const QComboBox* list) {
    return list->currentIndex() + 1;
}

void applyRateControlRule(int32_t rateControl, QWidget* quality, QWidget* bitrate) {
    if (rateControl < 0 || rateControl > 2)
        return;
    // Two tests cover the three modes, since 2 differs from both 1 and 0 and so enables both
    // controls.
    quality->setEnabled(rateControl != 1);
    bitrate->setEnabled(rateControl != 0);
}

void applyWithFpsRule(const QCheckBox* withFps, const QComboBox* fps, QComboBox* lowFps, ValueRange lowRange) {
    if (!withFps->isChecked()) {
        lowFps->setEnabled(true);
        return;
    }
    lowFps->setEnabled(false);
    // With FPS at 30 and a low range of 1 to 15, the disabled list shows 15.
    selectClamped(lowFps, comboSelectedData(fps), lowRange);
}

void showStoredLowFps(QCheckBox* withFps, const QComboBox* fps, QComboBox* lowFps, int32_t withFpsStored,
                      int32_t lowFpsStored, ValueRange lowRange) {
    withFps->setChecked(withFpsStored != 0);
    int32_t value = lowFpsStored;
    // Only the checked case touches the enabled state; otherwise the list keeps the state it had.
    if (withFps->isChecked()) {
        value = comboSelectedData(fps);
        lowFps->setEnabled(false);
    }
    selectClamped(lowFps, value, lowRange);
}

void applyEnableAudioRule(const QCheckBox* enable, QCheckBox* record, QCheckBox* twoWay, QWidget* inputGain,
                          QWidget* outputGain) {
    const bool on = enable->isChecked();
    // The casts give the braced list a single element type, which the range-for needs to deduce
    // it.
    for (QWidget* w : {static_cast<QWidget*>(record), static_cast<QWidget*>(twoWay), inputGain, outputGain})
        if (w)
            w->setEnabled(on);
    // Switching audio back on does not restore the two boxes; they stay cleared until something
    // sets them.
    if (on)
        return;
    for (QCheckBox* box : {record, twoWay})
        if (box)
            box->setChecked(false);
}

QString bitrateLabel(const QString& bitrateText, ValueRange range) {
    return QStringLiteral("%1 (%2 ~ %3 Kbps) : ").arg(bitrateText).arg(range.min).arg(range.max);
}

bool bitrateWithin(const QString& text, ValueRange range, int32_t* value) {
    const int32_t n = platform::leadingInt(text.toStdString());
    if (n < range.min || n > range.max)
        return false;
    // The output is written only on success, so a caller's earlier value survives a rejected text.
    // Null asks for the check alone.
    if (value)
        *value = n;
    return true;
}

ValueRange openWhereZero(ValueRange bounds) {
    // Each side is opened on its own: {0, 8000} accepts anything up to 8000, and {0, 0} accepts
    // every integer.
    return {bounds.min == 0 ? INT_MIN : bounds.min, bounds.max == 0 ? INT_MAX : bounds.max};
}

} // namespace dud::devices
