// The SMAX parameter sheet against the fake recorder: its smaller control set, the frame rates the
// camera accepts filtered by the profile chosen at opening and by the second stream's range, what
// a profile change puts back, and what OK and Cancel leave in the camera document.
#include "camerapages/CDlgParameter_SMAX.h"
#include "CameraPageTestSupport.h"
#include "setup/SetupWidgets.h"

#include <devices/CCamObj_SMAX.h>

#include <QPushButton>
#include <QTest>

namespace dud::test {
namespace {

using devices::comboSelectedData;
using Controls = CDlgParameter_SMAX::Controls;

// This index and the path in kSmaxEntry name the same camera entry, index 1 being Cam001. Change
// both together, or the prepare steps would edit one camera while the checks read another.
constexpr int32_t kSmax = 1; // the camera entry of the fixture
const std::string kSmaxEntry = "/root/Camera/Cam001";

// The expected values in the tests below come from the camera and support XML files named here, so
// an edit to either file shifts them.
class SmaxPage : public FamilyPageTest<CDlgSetupPageParameter_SMAX, CCamObj_SMAX, CDlgParameter_SMAX> {
public:
    SmaxPage() : FamilyPageTest("CameraXML_pixord_smax_zavio.xml", "support_smax.xml", kSmax) {}
    // Binds the camera index so that a test names the key alone. The base call is qualified
    // because this one-argument version hides the inherited one.
    std::string stored(const char* key) { return ParameterPageTest::stored(kSmax, key); }
};

TEST_F(SmaxPage, OpensItsOwnControlsWithTheStoredValues) {
    openPage();
    EXPECT_EQ(sheet->objectName(), QStringLiteral("CDlgSetupPageParameter_SMAX"));
    EXPECT_EQ(page->objectName(), QStringLiteral("CDlgParameter_SMAX"));
    EXPECT_EQ(supportRequests().back().query.at("vendorid"), "7");
    // No second-stream rate control or bitrate, no With FPS, gains or two-way audio.
    for (const char* absent : {"WithFPS", "LowRateControl", "LowBitrate", "InputGain", "OutputGain", "TwoWayAudio"})
        EXPECT_EQ(page->findChild<QWidget*>(QString::fromLatin1(absent)), nullptr) << absent;
    // The seven are profile, two FPS lists, protocol, rate control and two quality lists. The
    // total catches a surplus combo box whose name is not in the loop above.
    EXPECT_EQ(page->findChildren<QComboBox*>().size(), 7);

    EXPECT_EQ(itemsOf(c().profile), QStringList({"H264 / 1920x1080", "H264 / 1280x720", "H264 / 640x480"}));
    EXPECT_EQ(c().profile->currentIndex(), 1);
    // 1,5,10,15,25,30 within the chosen profile's 5-25, and within the second stream's 1-10.
    EXPECT_EQ(itemsOf(c().fps), QStringList({"5", "10", "15", "25"}));
    EXPECT_EQ(comboSelectedData(c().fps), 15);
    EXPECT_EQ(itemsOf(c().lowFps), QStringList({"1", "5", "10"}));
    // The selection is compared by item data, the rate itself, so it does not depend on which row
    // the filter leaves that rate in.
    EXPECT_EQ(comboSelectedData(c().lowFps), 5);
    EXPECT_EQ(itemsOf(c().protocol), QStringList({"HTTP", "TCP", "UDP"}));
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("HTTP"));
    EXPECT_EQ(itemsOf(c().rateControl), QStringList({"VBR", "CBR"}));
    EXPECT_EQ(c().rateControl->currentText(), QStringLiteral("CBR"));
    EXPECT_EQ(itemsOf(c().quality), QStringList({"Normal", "Fine", "Super Fine"}));
    EXPECT_EQ(itemsOf(c().lowQuality), itemsOf(c().quality));
    EXPECT_EQ(c().quality->currentText(), QStringLiteral("Super Fine"));
    EXPECT_EQ(c().lowQuality->currentText(), QStringLiteral("Fine"));
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("2048"));
    // CBR: bitrate, not quality.
    EXPECT_FALSE(c().quality->isEnabled());
    EXPECT_TRUE(c().bitrate->isEnabled());
    EXPECT_TRUE(c().enableAudio->isChecked());
    EXPECT_TRUE(c().audioRecord->isChecked());
    EXPECT_TRUE(c().audioRecord->isEnabled());
    // Texts.
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate (128 ~ 4096 Kbps) : "));
    EXPECT_EQ(c().protocolLabel->text(), QStringLiteral("Protocol : "));
    EXPECT_EQ(c().lowFpsLabel->text(), QStringLiteral("FPS : "));
    EXPECT_EQ(c().lowGroup->title(), QStringLiteral("Low Bitrate Setting"));
    EXPECT_EQ(c().audioRecord->text(), QStringLiteral("Audio Record"));
}

// The accepted frame rates as the two lists filter them.
struct RatesCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(CXmlObj& support, CXmlObj& cameras)> prepare;
    QStringList fps;
    // A row number, or -1 when the list is empty, which is Qt's value for no selection.
    int fpsIndex; // the entry selected
    QStringList lowFps;
    int lowFpsIndex;
};

class SmaxRates : public SmaxPage, public ::testing::WithParamInterface<RatesCase> {};

TEST_P(SmaxRates, ListTheAcceptedRatesWithinTheirRanges) {
    const RatesCase& rc = GetParam();
    // The changes must go in before the page is opened, because the lists checked below are those
    // built at opening.
    rc.prepare(support, *cameras());
    openPage();
    EXPECT_EQ(itemsOf(c().fps), rc.fps);
    EXPECT_EQ(c().fps->currentIndex(), rc.fpsIndex);
    EXPECT_EQ(itemsOf(c().lowFps), rc.lowFps);
    EXPECT_EQ(c().lowFps->currentIndex(), rc.lowFpsIndex);
}

// Passes the text through unsplit, so a case can hold odd lists. For example ",5,, 10,15," gives
// the rows "5", " 10" and "15": empty elements vanish, while the blank before 10 stays in the row
// text.
void setRates(CXmlObj& s, const char* rates) {
    s.m_F_b_SetValue("/root/Support", "FPS", rates);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, SmaxRates,
    ::testing::Values(
        RatesCase{"AClampedValueNotListedLeavesTheFirst",
                  [](CXmlObj& s, CXmlObj& d) {
                      setRates(s, "1,5,10,15,30");
                      s.m_F_b_SetValue("/root/Support/Resolution001", "MinFPS", "1");
                      // The profile's range is now 1-25, so the stored 30 is clamped to 25. The
                      // camera does not list 25 among its rates, no row matches, and row 0 stays
                      // selected.
                      d.m_F_b_SetValue(kSmaxEntry, "FPS", "30");
                  },
                  {"1", "5", "10", "15"}, 0, {"1", "5", "10"}, 1},
        RatesCase{"EmptyElementsAddNothingAndBlanksStay",
                  [](CXmlObj& s, CXmlObj&) { setRates(s, ",5,, 10,15,"); }, {"5", " 10", "15"}, 2, {"5", " 10"}, 0},
        RatesCase{"TheSecondStreamHasItsOwnRange",
                  [](CXmlObj& s, CXmlObj&) {
                      setRates(s, "5,10,30");
                      // With 6-30 the second list keeps 10 and 30, while the first still uses the
                      // profile's 5-25 and keeps 5 and 10. The stored 15 and the stored 5, raised
                      // to 6, match no row, so both lists show row 0.
                      s.m_F_b_SetValue("/root/Support", "MinMjpgFPS", "6");
                      s.m_F_b_SetValue("/root/Support", "MaxMjpgFPS", "30");
                  },
                  {"5", "10"}, 0, {"10", "30"}, 0},
        RatesCase{"WithoutASecondStreamRangeZeroToThirty",
                  [](CXmlObj& s, CXmlObj&) {
                      setRates(s, "0,5,30,60");
                      // Without limits the second list falls back to 0-30: 0, 5 and 30 stay, 60 is
                      // dropped, and the stored 5 is row 1. The first list keeps 5 alone, from the
                      // profile's 5-25.
                      s.m_F_b_SetValue("/root/Support", "MinMjpgFPS", "");
                      s.m_F_b_SetValue("/root/Support", "MaxMjpgFPS", "");
                  },
                  {"5"}, 0, {"0", "5", "30"}, 1},
        RatesCase{"AnUnmatchedResolutionFiltersByZeroToThirty",
                  [](CXmlObj& s, CXmlObj& d) {
                      setRates(s, "1,15,30,60");
                      // The trailing blank is enough to miss the 1280x720 profile, so the first
                      // list uses 0-30 instead of 5-25. It keeps 1, 15 and 30, with the stored 15
                      // in row 1. The second list is not affected by the profile and keeps 1 from
                      // 1-10.
                      d.m_F_b_SetValue(kSmaxEntry, "Resolution", "1280x720 ");
                  },
                  {"1", "15", "30"}, 1, {"1"}, 0},
        RatesCase{"NoRatesLeaveBothListsEmpty", [](CXmlObj& s, CXmlObj&) { setRates(s, ""); }, {}, -1, {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmaxPage, AHugeRateListIsCut) {
    std::string rates;
    for (int i = 0; i < 3000; ++i)
        rates += "5,";
    // 5 lies in both ranges and repeated rates are not merged, so the entry limit is what ends
    // both lists. The count of 3000 must stay above kMaxListEntries for this to be tested.
    setRates(support, rates.c_str());
    openPage();
    EXPECT_EQ(c().fps->count(), devices::kMaxListEntries);
    EXPECT_EQ(c().lowFps->count(), devices::kMaxListEntries);
}

TEST_F(SmaxPage, AProfileChangeBringsBackRateControlAndBitrateOnly) {
    openPage();
    // Row 0 is VBR, which swaps the two edits: quality becomes editable and bitrate is turned off.
    // Both states must be reversed when the profile changes below.
    choose(c().rateControl, 0);
    EXPECT_TRUE(c().quality->isEnabled());
    EXPECT_FALSE(c().bitrate->isEnabled());
    c().bitrate->setText(QStringLiteral("300"));
    // Row 3 is 25 fps, different from the 15 shown at opening, so a reset of the list would be
    // noticed.
    c().fps->setCurrentIndex(3);
    c().quality->setCurrentIndex(0);
    c().lowQuality->setCurrentIndex(2);
    choose(c().protocol, 2);

    choose(c().profile, 0);
    // CBR and 2048 are the values shown at opening. The typed 300 is lost, and the enabled states
    // follow the restored rate control.
    EXPECT_EQ(c().rateControl->currentText(), QStringLiteral("CBR"));
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("2048"));
    EXPECT_FALSE(c().quality->isEnabled());
    EXPECT_TRUE(c().bitrate->isEnabled());
    // The FPS list keeps the filter of the opening and the operator's choice.
    EXPECT_EQ(itemsOf(c().fps), QStringList({"5", "10", "15", "25"}));
    EXPECT_EQ(c().fps->currentText(), QStringLiteral("25"));
    // The two quality lists and the protocol are outside the reset and keep the rows chosen before
    // the profile change.
    EXPECT_EQ(c().quality->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(c().lowQuality->currentText(), QStringLiteral("Super Fine"));
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("UDP"));
}

TEST_F(SmaxPage, AudioRecordFollowsEnableAudio) {
    openPage();
    c().enableAudio->click();
    EXPECT_FALSE(c().audioRecord->isEnabled());
    // Turning audio off clears the record box as well as disabling it. Turning audio on again
    // enables the box but does not bring the check back, so OK stores 0 although the sheet opened
    // with it checked.
    EXPECT_FALSE(c().audioRecord->isChecked());
    c().enableAudio->click();
    EXPECT_TRUE(c().audioRecord->isEnabled());
    EXPECT_FALSE(c().audioRecord->isChecked());
    clickOk();
    EXPECT_EQ(stored("EnableAudio"), "1");
    EXPECT_EQ(stored("EnableAudio_Record"), "0");
}

TEST_F(SmaxPage, OKWritesTheElevenKeysInOrder) {
    // With the keys gone from the entry, OK has to add them, and their position then shows the
    // order of writing. Keys of the other camera families are removed too, so that one written by
    // mistake would appear in the result.
    for (const char* key : {"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                            "Bitrate", "LowFPS", "WithFPS", "LowRateControl", "LowCompression", "EnableAudio",
                            "EnableAudio_Record", "EnableTwoWayAudio", "InputGain", "OutputGain"})
        removeAttribute(*cameras(), kSmaxEntry, key);
    openPage();
    // The entry no longer names a profile or a resolution, so one is chosen here to give OK
    // something to store for both keys.
    choose(c().profile, 2);
    c().bitrate->setText(QStringLiteral("256"));
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    Keys keys = namesOf(entry(kSmax));
    // Drops the common keys ahead of the page's own. If ProfileID were missing, the whole list
    // would be erased and the comparison below would fail.
    keys.erase(keys.begin(), std::find(keys.begin(), keys.end(), "ProfileID"));
    EXPECT_EQ(keys, (Keys{"ProfileID", "Resolution", "FPS", "Protocol", "RateControl", "Compression", "Bitrate",
                          "LowFPS", "LowCompression", "EnableAudio", "EnableAudio_Record"}));
    EXPECT_EQ(stored("ProfileID"), "2");
    EXPECT_EQ(stored("Resolution"), "640x480");
}

TEST_F(SmaxPage, OKStoresWhatTheControlsShowAndCancelNothing) {
    const Attrs before = entry(kSmax);
    // Opens a fresh sheet and repeats the same edits, so Cancel and OK are compared on equal
    // input.
    const auto edit = [this] {
        openPage();
        choose(c().profile, 0);
        // Row 0 is stored as its rate, FPS=5, whereas protocol row 1 and low quality row 0 are
        // stored as the numbers 1 and 0.
        c().fps->setCurrentIndex(0);
        c().lowQuality->setCurrentIndex(0);
        choose(c().protocol, 1);
        c().bitrate->setText(QStringLiteral(" 300 kbps"));
    };
    edit();
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(entry(kSmax), before);

    edit();
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    // The checked number is stored, not the typed text; no key of the other families is touched.
    EXPECT_EQ(changedAttributes(before, entry(kSmax)),
              (std::vector<std::string>{"ProfileID=0", "Resolution=1920x1080", "FPS=5", "Protocol=1", "Bitrate=300",
                                        "LowCompression=0"}));
}

TEST_F(SmaxPage, OverRangeKeepsTheSheetOpenAndTheEntryWhole) {
    const Attrs before = entry(kSmax);
    openPage();
    choose(c().profile, 0);
    // One above the 4096 that the bitrate label gives as the maximum.
    c().bitrate->setText(QStringLiteral("4097"));
    // The expectation is set before the click because the message box comes up while OK is being
    // handled. A pending count of 0 afterwards shows that the box did appear.
    answerer.expectBox(QStringLiteral("Error"), QStringLiteral("Over Range"));
    clickOk();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_TRUE(sheet->isVisible());
    // The profile was changed as well, so an untouched entry shows that the range check comes
    // before the first write.
    EXPECT_EQ(entry(kSmax), before);
}

TEST_F(SmaxPage, AnUnmatchedResolutionRunsNoRuleAndKeepsTheProfileKeys) {
    // The capital X is enough to miss the profile: resolutions are compared with regard to case.
    cameras()->m_F_b_SetValue(kSmaxEntry, "Resolution", "1280X720");
    cameras()->m_F_b_SetValue(kSmaxEntry, "Bitrate", "9999");
    openPage();
    EXPECT_EQ(c().profile->currentIndex(), -1);
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("4096")); // clamped
    // The stored CBR would disable quality, but without a matching profile the rate control rule
    // is not applied and both edits stay enabled.
    EXPECT_TRUE(c().quality->isEnabled());
    EXPECT_TRUE(c().bitrate->isEnabled());
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    // With no profile row selected, OK leaves the profile and resolution keys alone, yet still
    // writes the bitrate, now 4096 instead of 9999.
    EXPECT_EQ(stored("ProfileID"), "1");
    EXPECT_EQ(stored("Resolution"), "1280X720");
    EXPECT_EQ(stored("Bitrate"), "4096");
}

} // namespace
} // namespace dud::test
