// The building blocks every parameter page shares, on real widgets, case by case.
#include "CameraPageTestSupport.h"
#include "camerapages/ParameterBlocks.h"
#include "setup/SetupWidgets.h"
#include "camerapages/SupportLists.h"

#include <climits>

namespace dud::test {
namespace {

using devices::ValueRange;

// Drives the shared fillers, selection helpers, enable rules and text checks on bare Qt widgets,
// with no page, camera or recorder behind them. The table suites follow one shape: a struct
// describes a case, the test builds fresh widgets, calls the helper and reads the outcome back
// from the widgets. Range lists need two calls in order: fillRangeList returns the range it really
// listed, and that returned range, not the requested one, goes on to selectClamped or
// applyWithFpsRule. Row and stored value are kept apart throughout, because a filtered list shifts
// its rows while the item data still holds what is stored.
struct ProtocolCase {
    const char* name;
    const char* flags;
    int32_t stored;
    QStringList items;
    QString selected;
};

class ProtocolList : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(ProtocolList, ListsTheFlaggedProtocolsAndSelectsTheStoredOneOrTheFirst) {
    const ProtocolCase& c = GetParam();
    QComboBox list;
    // A leftover entry makes the filler prove that it clears the list first; otherwise "stale"
    // would stay and the item comparison would fail.
    list.addItem(QStringLiteral("stale"));
    devices::fillProtocolList(&list, c.flags, c.stored);
    EXPECT_EQ(itemsOf(&list), c.items);
    EXPECT_EQ(list.currentText(), c.selected);
    // Item data is the position in the fixed list.
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(QStringList({"HTTP", "TCP", "UDP", "Muticast"}).at(list.itemData(i).toInt()), list.itemText(i));
}

// The stored number counts positions in the fixed list, not rows shown: with "0101" the value 3
// selects row 1, Muticast. A flag counts only as the character 1, so "1x11" drops TCP, and a short
// string leaves the remaining protocols out.
INSTANTIATE_TEST_SUITE_P(
    Flags, ProtocolList,
    ::testing::Values(ProtocolCase{"All", "1111", 1, {"HTTP", "TCP", "UDP", "Muticast"}, "TCP"},
                      ProtocolCase{"StoredNotListed", "0110", 3, {"TCP", "UDP"}, "TCP"},
                      ProtocolCase{"ByPosition", "0101", 3, {"TCP", "Muticast"}, "Muticast"},
                      ProtocolCase{"ShortString", "01", 2, {"TCP"}, "TCP"},
                      ProtocolCase{"OtherCharacters", "1x11", 3, {"HTTP", "UDP", "Muticast"}, "Muticast"},
                      ProtocolCase{"Empty", "", 1, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* name;
    ValueRange range;
    int32_t stored;
    // Both ends are listed, so {5, 25} gives 25 - 5 + 1 = 21 entries, unless the cap cuts the list
    // first.
    int count;
    int32_t selected; // item data; -1 none
};

class RangeList : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeList, ListsTheRangeCappedAndSelectsTheStoredValueClamped) {
    const RangeCase& c = GetParam();
    QComboBox list;
    // Selecting with the returned range matters when the list is cut: {0, 1000000000} stops after
    // 1000 entries and comes back ending at 999, so a stored 2000000 lands on 999 and not on a
    // value without a row.
    const ValueRange listed = devices::fillRangeList(&list, c.range, "FPS");
    devices::selectClamped(&list, c.stored, listed);
    // Fatal on purpose, because the last row is addressed through this count below.
    ASSERT_EQ(list.count(), c.count);
    EXPECT_EQ(devices::comboSelectedData(&list), c.selected);
    // A range whose maximum lies below its minimum lists nothing, so there is no first or last row
    // to read.
    if (c.count > 0) {
        EXPECT_EQ(list.itemText(0), QString::number(c.range.min));
        EXPECT_EQ(list.itemData(c.count - 1).toInt(), listed.max);
        EXPECT_EQ(list.itemText(c.count - 1), QString::number(listed.max));
    }
}

// The rows at INT_MAX and INT_MIN pin down the arithmetic: counting one step past INT_MAX would
// overflow, yet exactly three entries are expected there. {10, 5} gives an empty list, whose
// selected data is -1.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeList,
    ::testing::Values(RangeCase{"AboveTheMaximum", {5, 25}, 30, 21, 25}, RangeCase{"BelowTheMinimum", {5, 25}, 2, 21, 5},
                      RangeCase{"Within", {0, 30}, 12, 31, 12}, RangeCase{"MaximumBelowMinimum", {10, 5}, 7, 0, -1},
                      RangeCase{"OneValue", {0, 0}, 30, 1, 0},
                      RangeCase{"HugeMaximumIsCut", {0, 1000000000}, 5, 1000, 5},
                      RangeCase{"HugeStoredValueTakesTheLastListed", {0, 1000000000}, 2000000, 1000, 999},
                      RangeCase{"AtTheTopOfTheIntegers", {INT_MAX - 2, INT_MAX}, INT_MAX, 3, INT_MAX},
                      RangeCase{"FromTheBottomOfTheIntegers", {INT_MIN, INT_MIN + 1}, 0, 2, INT_MIN + 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct RateListCase {
    const char* name;
    const char* flags;
    int32_t storedMain;
    int32_t storedLow;
    QStringList items;
    QString main;
    QString low;
};

// One flag string fills both lists, while the stored choices are independent. With "011" neither 0
// nor 7 is offered, so both lists fall back to the first entry, CBR.
class RateControlLists : public ::testing::TestWithParam<RateListCase> {};

TEST_P(RateControlLists, BothListsHoldTheFlaggedEntriesAndTheirStoredChoice) {
    const RateListCase& c = GetParam();
    QComboBox main;
    QComboBox low;
    devices::fillRateControlLists(&main, &low, c.flags, c.storedMain, c.storedLow);
    EXPECT_EQ(itemsOf(&main), c.items);
    EXPECT_EQ(itemsOf(&low), c.items);
    EXPECT_EQ(main.currentText(), c.main);
    EXPECT_EQ(low.currentText(), c.low);
}

INSTANTIATE_TEST_SUITE_P(Flags, RateControlLists,
                         ::testing::Values(RateListCase{"All", "111", 1, 2, {"VBR", "CBR", "EVBR"}, "CBR", "EVBR"},
                                           RateListCase{"StoredMissing", "011", 0, 7, {"CBR", "EVBR"}, "CBR", "CBR"},
                                           RateListCase{"Short", "1", 2, 0, {"VBR"}, "VBR", "VBR"},
                                           RateListCase{"None", "000", 1, 1, {}, "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// For the values 0 to 2 the state before is the opposite of the one expected, so a rule that did
// nothing would fail. For -1 and 3 the two states are equal, which shows that the widgets are left
// alone.
struct RuleCase {
    int32_t rateControl;
    bool qualityBefore, bitrateBefore;
    bool quality, bitrate;
};

class RateControlRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RateControlRule, EnablesQualityAndBitrateByTheRateControl) {
    const RuleCase& c = GetParam();
    QComboBox quality;
    QLineEdit bitrate;
    quality.setEnabled(c.qualityBefore);
    bitrate.setEnabled(c.bitrateBefore);
    devices::applyRateControlRule(c.rateControl, &quality, &bitrate);
    EXPECT_EQ(quality.isEnabled(), c.quality);
    EXPECT_EQ(bitrate.isEnabled(), c.bitrate);
}

INSTANTIATE_TEST_SUITE_P(Values, RateControlRule,
                         ::testing::Values(RuleCase{0, false, true, true, false}, RuleCase{1, true, false, false, true},
                                           RuleCase{2, false, false, true, true},
                                           // Any other value (an empty list gives -1) changes nothing.
                                           RuleCase{-1, false, true, false, true}, RuleCase{3, true, false, true, false}));

// Nothing is connected here, so Low FPS moves only when the rule is called. Checked, it copies the
// main rate clamped into 1-15: 25 becomes 15, and after the main rate drops to 4 it becomes 4.
TEST(WithFpsRule, CheckedFollowsTheMainFrameRateClampedIntoTheLowRangeUncheckedKeepsTheChoice) {
    QCheckBox withFps;
    QComboBox fps;
    QComboBox lowFps;
    const ValueRange main = devices::fillRangeList(&fps, {1, 30}, "FPS");
    const ValueRange low = devices::fillRangeList(&lowFps, {1, 15}, "low FPS");
    devices::selectClamped(&fps, 25, main);
    devices::selectClamped(&lowFps, 7, low);

    withFps.setChecked(false);
    // Disabled beforehand, so the unchecked rule has to enable the list itself; the chosen 7 must
    // survive that.
    lowFps.setEnabled(false);
    devices::applyWithFpsRule(&withFps, &fps, &lowFps, low);
    EXPECT_TRUE(lowFps.isEnabled());
    EXPECT_EQ(devices::comboSelectedData(&lowFps), 7);

    withFps.setChecked(true);
    devices::applyWithFpsRule(&withFps, &fps, &lowFps, low);
    EXPECT_FALSE(lowFps.isEnabled());
    EXPECT_EQ(devices::comboSelectedData(&lowFps), 15);
    devices::selectClamped(&fps, 4, main);
    devices::applyWithFpsRule(&withFps, &fps, &lowFps, low);
    EXPECT_EQ(devices::comboSelectedData(&lowFps), 4);
}

// Unchecking loses the two dependent choices for good: the rule clears the boxes, and checking
// again merely makes them usable. The lists have no check state, so only their enabling is looked
// at.
TEST(EnableAudioRule, UncheckedDisablesAndClearsCheckedEnablesWithoutChecking) {
    QCheckBox enable, record, twoWay;
    QComboBox in, out;
    record.setChecked(true);
    twoWay.setChecked(true);
    enable.setChecked(false);
    devices::applyEnableAudioRule(&enable, &record, &twoWay, &in, &out);
    // The casts give the braced list a single element type; the mixed widget pointers would not
    // deduce one.
    for (QWidget* w : {static_cast<QWidget*>(&record), static_cast<QWidget*>(&twoWay), static_cast<QWidget*>(&in),
                       static_cast<QWidget*>(&out)})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(record.isChecked());
    EXPECT_FALSE(twoWay.isChecked());

    enable.setChecked(true);
    devices::applyEnableAudioRule(&enable, &record, &twoWay, &in, &out);
    for (QWidget* w : {static_cast<QWidget*>(&record), static_cast<QWidget*>(&twoWay), static_cast<QWidget*>(&in),
                       static_cast<QWidget*>(&out)})
        EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(record.isChecked());
}

struct BitrateCase {
    const char* text;
    ValueRange range;
    bool within;
    // Read only when the text is within the range; the rejected rows carry a 0 that is never
    // compared.
    int32_t value;
};

class BitrateCheck : public ::testing::TestWithParam<BitrateCase> {};

TEST_P(BitrateCheck, TheEditIsWithinItsRangeBothEndsIncluded) {
    const BitrateCase& c = GetParam();
    // A marker outside the ranges in the table: if the check fails, the output must still hold it,
    // so callers can't pick up a rejected number.
    int32_t value = -12345;
    EXPECT_EQ(devices::bitrateWithin(QString::fromUtf8(c.text), c.range, &value), c.within);
    EXPECT_EQ(value, c.within ? c.value : -12345);
}

// Reading skips leading blanks and stops at the first character that is no digit, so " 512ab"
// gives 512. An empty text reads as 0, which is refused by 256-1024 but accepted by {0, 0}.
INSTANTIATE_TEST_SUITE_P(Texts, BitrateCheck,
                         ::testing::Values(BitrateCase{" 512ab", {256, 1024}, true, 512},
                                           BitrateCase{"", {256, 1024}, false, 0}, BitrateCase{"", {0, 0}, true, 0},
                                           BitrateCase{"256", {256, 1024}, true, 256},
                                           BitrateCase{"1024", {256, 1024}, true, 1024},
                                           BitrateCase{"1025", {256, 1024}, false, 0},
                                           BitrateCase{"255", {256, 1024}, false, 0}));

// The caption goes in unchanged, markup included, so rich text given by a caller still works in
// the label.
TEST(BitrateLabel, CarriesTheTextAndTheRange) {
    EXPECT_EQ(devices::bitrateLabel(QStringLiteral("Bitrate"), {256, 1024}), QStringLiteral("Bitrate (256 ~ 1024 Kbps) : "));
    EXPECT_EQ(devices::bitrateLabel(QStringLiteral("<b>B</b>"), {0, 0}), QStringLiteral("<b>B</b> (0 ~ 0 Kbps) : "));
}

struct PercentCase {
    int32_t stored;
    QString shown;
    int32_t value;
};

class PercentList : public ::testing::TestWithParam<PercentCase> {};

// The list shows 1 to 100, so 60 sits at index 59 and is stored as 59 + 1. No selection is index
// -1, which gives 0 by the same sum. Stored values outside 1-100, such as 101 or -3, clear the
// selection instead of being clamped.
TEST_P(PercentList, StoresTheIndexPlusOneAndZeroForNoSelection) {
    QComboBox list;
    devices::fillPercentList(&list);
    ASSERT_EQ(list.count(), 100);
    EXPECT_EQ(list.itemText(0), QStringLiteral("1"));
    EXPECT_EQ(list.itemText(99), QStringLiteral("100"));
    devices::selectPercent(&list, GetParam().stored);
    EXPECT_EQ(list.currentText(), GetParam().shown);
    EXPECT_EQ(devices::percentValue(&list), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, PercentList,
                         ::testing::Values(PercentCase{0, "", 0}, PercentCase{1, "1", 1}, PercentCase{60, "60", 60},
                                           PercentCase{100, "100", 100}, PercentCase{101, "", 0},
                                           PercentCase{-3, "", 0}));

// A count from a reply can be negative or huge; bounding it to 0 up to kMaxListEntries keeps a
// loop over it short. An empty list reports -1, which no protocol position can equal.
TEST(StorageForms, AnEmptyListStoresMinusOneAndCountsAreBounded) {
    QComboBox empty;
    devices::fillProtocolList(&empty, "0000", 1);
    EXPECT_EQ(devices::comboSelectedData(&empty), -1);
    EXPECT_EQ(devices::boundedCount(-5, "count"), 0);
    EXPECT_EQ(devices::boundedCount(4, "count"), 4);
    EXPECT_EQ(devices::boundedCount(5000000, "count"), devices::kMaxListEntries);
}

struct AcceptedRateCase {
    const char* name;
    const char* rates;
    ValueRange range;
    QStringList items;
    // Runs parallel to items: the number parsed from the piece in the same row.
    std::vector<int32_t> values;
};

class AcceptedRateList : public ::testing::TestWithParam<AcceptedRateCase> {};

// The text of a row is the raw piece and its data the parsed number, so " 10fps" is shown with its
// blank and suffix but stands for 10.
TEST_P(AcceptedRateList, ListsThePiecesAsWrittenWithinTheRange) {
    const AcceptedRateCase& c = GetParam();
    QComboBox list;
    list.addItem(QStringLiteral("stale"));
    devices::fillAcceptedRates(&list, c.rates, c.range, "FPS");
    EXPECT_EQ(itemsOf(&list), c.items);
    std::vector<int32_t> values;
    for (int i = 0; i < list.count(); ++i)
        values.push_back(list.itemData(i).toInt());
    EXPECT_EQ(values, c.values);
}

// The range filters on the parsed number: {5, 25} drops 1 and 30. "x" parses as 0 and stays
// because {0, 30} includes 0, whereas an empty piece is skipped before it could count as 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceptedRateList,
    ::testing::Values(AcceptedRateCase{"BothEndsIncluded", "1,5,10,15,20,25,30", {5, 25}, {"5", "10", "15", "20", "25"},
                                       {5, 10, 15, 20, 25}},
                      AcceptedRateCase{"EmptyPiecesSkippedFromZero", ",,7,", {0, 30}, {"7"}, {7}},
                      AcceptedRateCase{"PiecesKeptAsWritten", " 5, 10fps,x", {0, 30}, {" 5", " 10fps", "x"}, {5, 10, 0}},
                      AcceptedRateCase{"StringOrderKept", "30,1,15", {1, 30}, {"30", "1", "15"}, {30, 1, 15}},
                      AcceptedRateCase{"NothingUsable", ",,", {0, 30}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two sides are opened independently: a 0 minimum becomes INT_MIN and a 0 maximum INT_MAX,
// while nonzero bounds, negative ones too, pass through.
TEST(OpenBounds, AZeroBoundIsNoBoundOnItsSide) {
    EXPECT_EQ(devices::openWhereZero({0, 0}), (ValueRange{INT_MIN, INT_MAX}));
    EXPECT_EQ(devices::openWhereZero({64, 0}), (ValueRange{64, INT_MAX}));
    EXPECT_EQ(devices::openWhereZero({0, 4096}), (ValueRange{INT_MIN, 4096}));
    EXPECT_EQ(devices::openWhereZero({-5, 10}), (ValueRange{-5, 10}));
    // Above a nonzero maximum shows the maximum, else below a nonzero minimum the minimum.
    EXPECT_EQ(devices::clampInto(5000, devices::openWhereZero({100, 50})), 50);
    // With a 0 minimum the lower side is open, so -7 stays as it is rather than being raised to 0.
    EXPECT_EQ(devices::clampInto(-7, devices::openWhereZero({0, 50})), -7);
}

} // namespace
} // namespace dud::test
