// The FITI parameter sheet against the fake recorder: resolutions by text, the accepted frame rates
// each resolution allows, named quality levels, the one bitrate range, and what OK and Cancel
// leave in the camera entry.
#include "camerapages/CDlgParameter_FITI.h"
#include "CameraPageTestSupport.h"
#include "setup/SetupWidgets.h"

#include <devices/CCamObj_FITI.h>

namespace dud::test {
namespace {

using devices::FitiControls;
using devices::comboSelectedData;

constexpr int32_t kFiti = 0; // the camera entry of the fixture
const std::string kFitiEntry = "/root/Camera/Cam000";

// Uses a camera document of its own, which replaces the suite's document during SetUp, and starts
// from entry 0 of it.
class FitiPage : public FamilyPageTest<CDlgSetupPageParameter_FITI, CCamObj_FITI, CDlgParameter_FITI> {
public:
    FitiPage() : FamilyPageTest("CameraXML_fiti_onvif.xml", "support_fiti.xml", kFiti) {}
};

TEST_F(FitiPage, OpensWithTheStoredValuesAndItsOwnControls) {
    openPage();
    EXPECT_EQ(sheet->objectName(), QStringLiteral("CDlgSetupPageParameter_FITI"));
    EXPECT_EQ(page->objectName(), QStringLiteral("CDlgParameter_FITI"));
    EXPECT_EQ(supportRequests().back().query.at("vendorid"), "8");
    EXPECT_EQ(itemsOf(c().profile),
              QStringList({"H264 / 1920x1080", "H264 / 1280x720", "H264 / 640x480", "H264 / 320x240"}));
    EXPECT_EQ(c().profile->currentIndex(), 1);
    // At 1280x720 the resolution's range lets all seven accepted rates through; other resolutions
    // shorten this list.
    EXPECT_EQ(itemsOf(c().fps), QStringList({"1", "5", "10", "15", "20", "25", "30"}));
    EXPECT_EQ(c().fps->currentText(), QStringLiteral("20"));
    EXPECT_EQ(itemsOf(c().protocol), QStringList({"TCP", "UDP", "Muticast"}));
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("UDP"));
    EXPECT_EQ(itemsOf(c().rateControl), QStringList({"VBR", "CBR", "EVBR"}));
    // EVBR is the one mode of the three that uses both quality and bitrate, so both fields are
    // expected to be enabled below.
    EXPECT_EQ(c().rateControl->currentText(), QStringLiteral("EVBR"));
    EXPECT_EQ(itemsOf(c().quality), QStringList({"Low", "Medium", "High"}));
    EXPECT_EQ(c().quality->currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("2048"));
    EXPECT_TRUE(c().quality->isEnabled());
    EXPECT_TRUE(c().bitrate->isEnabled());
    EXPECT_TRUE(c().enableAudio->isChecked());
    EXPECT_TRUE(c().audioRecord->isChecked());
    EXPECT_TRUE(c().audioRecord->isEnabled());
    EXPECT_FALSE(c().twoWayAudio->isChecked());
    EXPECT_TRUE(c().twoWayAudio->isEnabled());
    EXPECT_EQ(c().bitrateGroup->title(), QStringLiteral("Bitrate Setting"));
    EXPECT_EQ(c().protocolLabel->text(), QStringLiteral("Protocol : "));
    EXPECT_EQ(c().rateControlLabel->text(), QStringLiteral("Rate Control : "));
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate (256 ~ 4096 Kbps) : "));
    EXPECT_EQ(c().twoWayAudio->text(), QStringLiteral("Two Way Audio"));
    // One stream and no gains.
    EXPECT_EQ(page->findChild<QGroupBox*>(QStringLiteral("LowBitrateSetting")), nullptr);
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("InputGain")), nullptr);
}

// Entry 0 is VBR, which works by quality and turns the bitrate off; entry 1 is CBR, which does the
// reverse. The stored EVBR, where both are on, is covered by the opening test.
TEST_F(FitiPage, TheRateControlRuleActsOnQualityAndBitrate) {
    openPage();
    choose(c().rateControl, 0);
    EXPECT_TRUE(c().quality->isEnabled());
    EXPECT_FALSE(c().bitrate->isEnabled());
    choose(c().rateControl, 1);
    EXPECT_FALSE(c().quality->isEnabled());
    EXPECT_TRUE(c().bitrate->isEnabled());
}

TEST_F(FitiPage, EnableAudioDrivesRecordAndTwoWayAudio) {
    openPage();
    // Two-way audio is stored as off and is checked first; otherwise the loop below could not tell
    // that switching audio off clears it.
    c().twoWayAudio->click();
    c().enableAudio->click();
    for (QCheckBox* box : {c().audioRecord, c().twoWayAudio}) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
    }
    // Switching audio on again only enables the two boxes. What was checked before is not
    // remembered, so both remain unchecked.
    c().enableAudio->click();
    for (QCheckBox* box : {c().audioRecord, c().twoWayAudio}) {
        EXPECT_TRUE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
    }
}

// One frame rate chosen on 1280x720 and what becomes of it when another resolution with a
// different range is selected.
struct ProfileChangeCase {
    const char* name;
    const char* rates;    // the accepted rates
    int fpsBefore;        // the operator's choice (an index) on 1280x720
    int resolution;       // then chosen
    const char* selected; // the FPS shown afterwards
};

class FitiProfileChange : public FitiPage, public ::testing::WithParamInterface<ProfileChangeCase> {};

TEST_P(FitiProfileChange, TheOperatorsFrameRateSurvivesWhereListedAndTheRestComesBack) {
    // Changed before openPage(), so the page is filled from the rates of the case.
    support.m_F_b_SetValue("/root/Support", "FPS", GetParam().rates);
    openPage();
    choose(c().fps, GetParam().fpsBefore);
    // CBR disables quality, yet the quality chosen further down still takes effect, because
    // choose() sets the list directly and does not go through a mouse click.
    choose(c().rateControl, 1);
    c().bitrate->setText(QStringLiteral("999"));
    choose(c().protocol, 0);
    choose(c().quality, 2);
    c().enableAudio->click();
    // Refills the frame rates for the new range. From here on the edits made above either survive
    // or give way to the stored values.
    choose(c().profile, GetParam().resolution);
    EXPECT_EQ(c().fps->currentText(), QString::fromLatin1(GetParam().selected));
    // Rate control and bitrate go back to the stored values, with their rule.
    EXPECT_EQ(c().rateControl->currentText(), QStringLiteral("EVBR"));
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("2048"));
    // Follows from the return to EVBR: under the CBR chosen above, quality was disabled.
    EXPECT_TRUE(c().quality->isEnabled());
    // Protocol, quality and audio keep what the operator set.
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("TCP"));
    EXPECT_EQ(c().quality->currentText(), QStringLiteral("High"));
    EXPECT_FALSE(c().enableAudio->isChecked());
}

// Index 5 of the seven rates is 25, which 1920x1080 (5 to 25) still lists and 640x480 cuts to its
// maximum 15. In the third case index 4 is 25 as well, but 15 is not among the accepted rates, so
// the first entry, 1, is selected. In the last case, 1 lies below the minimum of 1920x1080 and
// becomes 5.
INSTANTIATE_TEST_SUITE_P(
    Rates, FitiProfileChange,
    ::testing::Values(ProfileChangeCase{"ListedInTheNewRange", "1,5,10,15,20,25,30", 5, 0, "25"},
                      ProfileChangeCase{"ClampedToTheNewMaximum", "1,5,10,15,20,25,30", 5, 2, "15"},
                      ProfileChangeCase{"ClampedButNotAccepted", "1,5,10,20,25,30", 4, 2, "1"},
                      ProfileChangeCase{"BelowTheNewMinimum", "1,5,10,15,20,25,30", 0, 0, "5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FitiPage, OKWritesTheTenKeysInOrder) {
    for (const char* key : {"ProfileID", "Resolution", "FPS", "Protocol", "RateControl", "Compression", "Bitrate",
                            "EnableAudio", "EnableAudio_Record", "EnableTwoWayAudio"})
        removeAttribute(*cameras(), kFitiEntry, key);
    // The first two go last, so the written order shows after them.
    setStored("ProfileID", "7");
    // The page selects by this text and not by ProfileID, so the 7 stored above has no effect on
    // opening and is replaced when OK writes.
    setStored("Resolution", "1280x720");
    openPage();
    // Differs from the stored resolution, so both the index and the text written by OK must have
    // changed.
    choose(c().profile, 0);
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    Keys keys = namesOf(entry(kFiti));
    // Keeps only what stands from the first written key on; attributes that OK does not write come
    // earlier in the entry.
    keys.erase(keys.begin(), std::find(keys.begin(), keys.end(), "ProfileID"));
    EXPECT_EQ(keys, (Keys{"ProfileID", "Resolution", "FPS", "Protocol", "RateControl", "Compression", "Bitrate",
                          "EnableAudio", "EnableAudio_Record", "EnableTwoWayAudio"}));
    // The index of the choice, the camera's own text; defaults elsewhere (rates from 5 on).
    EXPECT_EQ(stored(kFiti, "ProfileID"), "0");
    EXPECT_EQ(stored(kFiti, "Resolution"), "1920x1080");
    EXPECT_EQ(stored(kFiti, "FPS"), "5");
    // The 1 stands for TCP: what is stored is the value of the entry, not its index, which is 0.
    EXPECT_EQ(stored(kFiti, "Protocol"), "1");
    EXPECT_EQ(stored(kFiti, "Compression"), "0");
    // With no stored bitrate the lower limit of the range 256 to 4096 is used.
    EXPECT_EQ(stored(kFiti, "Bitrate"), "256");
}

// Makes the same edits twice and closes once with OK and once with Cancel, so the two expected
// lists differ by the button alone.
class FitiClose : public FitiPage, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FitiClose, OKStoresTheChoicesAndCancelNothing) {
    const Attrs before = entry(kFiti);
    openPage();
    // The resolution comes first, because choosing it refills the frame rates: index 2 then means
    // 15 in the list 5, 10, 15, 20, 25.
    choose(c().profile, 0);
    choose(c().fps, 2);
    choose(c().quality, 2);
    // The checked number goes out, not the typed text.
    c().bitrate->setText(QStringLiteral(" 3000ab"));
    // Audio is on in the stored entry, so this switches it off and clears the record box with it.
    // One click therefore changes two attributes.
    c().enableAudio->click();
    close(GetParam().ok);
    EXPECT_EQ(changedAttributes(before, entry(kFiti)), GetParam().changed);
}

// Only values that differ from the stored ones are listed. Protocol and rate control were not
// touched and two-way audio was off already, so they do not appear.
INSTANTIATE_TEST_SUITE_P(Buttons, FitiClose,
                         ::testing::Values(CloseCase{"OK",
                                                     true,
                                                     {"ProfileID=0", "Resolution=1920x1080", "FPS=15", "Compression=2",
                                                      "Bitrate=3000", "EnableAudio=0", "EnableAudio_Record=0"}},
                                           CloseCase{"Cancel", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FitiPage, OverRangeKeepsTheSheetOpenAndTheEntryWhole) {
    const Attrs before = entry(kFiti);
    openPage();
    // A valid edit that must not reach the entry while the bitrate is refused. It is still in the
    // list for the second OK, which does store it.
    choose(c().protocol, 0);
    // One above the upper limit; the 4096 typed later shows that the limit itself is accepted.
    c().bitrate->setText(QStringLiteral("4097"));
    expectRefusedOk(QStringLiteral("Over Range"), before);
    c().bitrate->setText(QStringLiteral("4096"));
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(stored(kFiti, "Protocol"), "1");
}

TEST_F(FitiPage, WithoutTheSupportReplyThePageStaysEmptyAndOKSaysWhy) {
    const Attrs before = entry(kFiti);
    // The steps of openPage() are repeated here by hand, because openPage() would serve the valid
    // support document.
    serveSupport(std::string("camera busy <root"));
    cam = camera(kFiti);
    sheet = open<CDlgSetupPageParameter_FITI, CCamObj_FITI>(cam.get());
    page = static_cast<CDlgParameter_FITI*>(sheet->parameterPage());
    EXPECT_EQ(c().profile->count(), 0);
    // The label still has the text it had before any range was filled in, which shows that the
    // page was left as built.
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate(1000~4000)Kbps"));
    expectRefusedOk(QStringLiteral("Camera capability could not be read."), before);
    clickCancel();
    EXPECT_EQ(entry(kFiti), before);
}

// An unusual support reply or stored value and what the page shows or stores for it. The first
// function gets the test object as well, so that it can change the camera entry through
// setStored().
struct FitiEdgeCase {
    const char* name;
    std::function<void(CXmlObj& support, FitiPage& test)> prepare;
    std::function<void(FitiPage& test, const FitiControls& c)> check;
};

class FitiEdges : public FitiPage, public ::testing::WithParamInterface<FitiEdgeCase> {};

TEST_P(FitiEdges, Shows) {
    // Comes before openPage(), which serves the support document and reads the stored entry.
    GetParam().prepare(support, *this);
    openPage();
    GetParam().check(*this, c());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitiEdges,
    ::testing::Values(
        FitiEdgeCase{"ARateAboveTheResolutionsMaximumSelectsTheMaximum",
                 [](CXmlObj&, FitiPage& t) {
                     t.setStored("Resolution", "1920x1080");
                     // Above the maximum 25 of this resolution, so it is clamped to 25, which the
                     // list holds.
                     t.setStored("FPS", "30");
                 },
                 [](FitiPage&, const FitiControls& c) {
                     EXPECT_EQ(itemsOf(c.fps), QStringList({"5", "10", "15", "20", "25"}));
                     EXPECT_EQ(c.fps->currentText(), QStringLiteral("25"));
                 }},
        FitiEdgeCase{"ARateTheCameraDoesNotAcceptLeavesTheFirst",
                 [](CXmlObj&, FitiPage& t) {
                     t.setStored("Resolution", "1920x1080");
                     // Within 5 to 25, so clamping leaves it at 12. No entry has that value, and
                     // the first one is selected, not the nearest.
                     t.setStored("FPS", "12");
                 },
                 [](FitiPage&, const FitiControls& c) { EXPECT_EQ(c.fps->currentText(), QStringLiteral("5")); }},
        FitiEdgeCase{"EmptyPiecesAreSkippedAndBlanksKept",
                 [](CXmlObj& s, FitiPage& t) {
                     // Splits into "1", " 5" and "10"; the empty pieces at both ends and between
                     // the double comma are dropped.
                     s.m_F_b_SetValue("/root/Support", "FPS", ",1,, 5,10,");
                     // From 0: an empty piece would count as 0 and show.
                     t.setStored("Resolution", "320x240");
                     t.setStored("FPS", "5");
                 },
                 [](FitiPage&, const FitiControls& c) {
                     EXPECT_EQ(itemsOf(c.fps), QStringList({"1", " 5", "10"}));
                     EXPECT_EQ(c.fps->currentText(), QStringLiteral(" 5"));
                     // The blank belongs to the shown text only. The value is read as the number
                     // 5, and that is how the stored 5 finds this entry.
                     EXPECT_EQ(comboSelectedData(c.fps), 5);
                 }},
        FitiEdgeCase{"NoAcceptedRatesStoreMinusOne",
                 [](CXmlObj& s, FitiPage&) { removeAttribute(s, "/root/Support", "FPS"); },
                 [](FitiPage& t, const FitiControls& c) {
                     // Without the attribute there is nothing to split and the list stays empty.
                     // OK is still accepted and stores -1, the value for no selection.
                     EXPECT_EQ(c.fps->count(), 0);
                     t.clickOk();
                     EXPECT_FALSE(t.sheet->isVisible());
                     EXPECT_EQ(t.stored(kFiti, "FPS"), "-1");
                 }},
        FitiEdgeCase{"AnUnnamedLevelLeavesQualityEmptyAndStoresMinusOne",
                 [](CXmlObj&, FitiPage& t) { t.setStored("Compression", "3"); },
                 [](FitiPage& t, const FitiControls& c) {
                     // The camera names the levels 0 to 2, so a stored 3 has no entry to select.
                     EXPECT_EQ(c.quality->currentIndex(), -1);
                     t.clickOk();
                     EXPECT_EQ(t.stored(kFiti, "Compression"), "-1");
                 }},
        FitiEdgeCase{"AResolutionOfAnotherCaseMatchesNothingAndOKKeepsIt",
                 [](CXmlObj&, FitiPage& t) {
                     t.setStored("Resolution", "1280X720");
                     t.setStored("FPS", "30");
                 },
                 [](FitiPage& t, const FitiControls& c) {
                     EXPECT_EQ(c.profile->currentIndex(), -1);
                     // The defaults 0 to 30 let every accepted rate through.
                     EXPECT_EQ(c.fps->count(), 7);
                     EXPECT_EQ(c.fps->currentText(), QStringLiteral("30"));
                     t.clickOk();
                     EXPECT_FALSE(t.sheet->isVisible());
                     // No resolution is selected, yet the stored index stays and is not
                     // overwritten with -1, just as the text below keeps its own spelling.
                     EXPECT_EQ(t.stored(kFiti, "ProfileID"), "1");
                     EXPECT_EQ(t.stored(kFiti, "Resolution"), "1280X720");
                     EXPECT_EQ(t.stored(kFiti, "FPS"), "30");
                 }},
        FitiEdgeCase{"NoBitrateRangeAllowsOnlyZero",
                 [](CXmlObj& s, FitiPage&) { s.m_F_b_RemoveNods("/root/Support", "Bitrate"); },
                 [](FitiPage& t, const FitiControls& c) {
                     EXPECT_EQ(c.bitrateLabel->text(), QStringLiteral("Bitrate (0 ~ 0 Kbps) : "));
                     // The stored 2048 is clamped to the only value allowed, so a single step up
                     // to 1 is refused.
                     EXPECT_EQ(c.bitrate->text(), QStringLiteral("0"));
                     const Attrs before = t.entry(kFiti);
                     c.bitrate->setText(QStringLiteral("1"));
                     t.expectRefusedOk(QStringLiteral("Over Range"), before);
                 }},
        FitiEdgeCase{"HugeListsAreCut",
                 [](CXmlObj& s, FitiPage&) {
                     std::string rates;
                     // The same rate 1500 times: it lies within the range and duplicates are not
                     // merged, so each piece would add an entry and the limit has to stop it.
                     for (int i = 0; i < 1500; ++i)
                         rates += "5,";
                     s.m_F_b_SetValue("/root/Support", "FPS", rates);
                     // The other way to a huge list: here the reply does not hold the entries but
                     // only claims a number of them.
                     s.m_F_b_SetValue("/root/Support/Quality", "Count", "2000000000");
                 },
                 [](FitiPage&, const FitiControls& c) {
                     EXPECT_EQ(c.fps->count(), devices::kMaxListEntries);
                     EXPECT_EQ(c.quality->count(), devices::kMaxListEntries);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dud::test
