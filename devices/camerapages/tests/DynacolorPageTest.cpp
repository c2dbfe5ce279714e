// The DYNACOLOR parameter sheet against the fake recorder: resolutions by text, the fixed ranges of
// the support reply, the second-stream lock by width, and what OK writes.
#include "camerapages/CDlgParameter_DYNACOLOR.h"
#include "CameraPageTestSupport.h"
#include "setup/SetupWidgets.h"

#include <devices/CCamObj_DYNACOLOR.h>

#include <QPushButton>
#include <QTest>

namespace dud::test {
namespace {

using devices::ParameterControls;
using devices::comboSelectedData;

constexpr int32_t kDyna = 2; // the camera entry of the fixture
const std::string kDynaEntry = "/root/Camera/Cam002";

// Keeps the support reply as an editable document: a test may change it, or the camera entry, up
// to openPage(), which serves the reply and shows the sheet on it.
class DynacolorPage : public ParameterPageTest {
public:
    void SetUp() override {
        ParameterPageTest::SetUp();
        support = loadPageFixture("support_dynacolor.xml");
    }
    void openPage() {
        // The reply has to be in place before open(), because showing the sheet is what fetches
        // it.
        serveSupport(support);
        cam = camera(kDyna);
        sheet = open<CDlgSetupPageParameter_DYNACOLOR, CCamObj_DYNACOLOR>(cam.get());
        page = static_cast<CDlgParameter_DYNACOLOR*>(sheet->parameterPage());
    }
    const ParameterControls& c() const { return page->controls(); }
    void clickOk() { QTest::mouseClick(sheet->okButton(), Qt::LeftButton); }
    // True only when the whole second stream is locked: "with FPS" is checked but cannot be
    // changed, and all four low-stream controls are disabled. A false result therefore proves only
    // that at least one of these conditions does not hold.
    bool locked() const {
        return c().withFps->isChecked() && !c().withFps->isEnabled() && !c().lowFps->isEnabled() &&
               !c().lowRateControl->isEnabled() && !c().lowQuality->isEnabled() && !c().lowBitrate->isEnabled();
    }

    CXmlObj support;
    CamPtr cam;
    // Declared after cam so that it is destroyed first: the sheet was built on a pointer to that
    // camera.
    std::unique_ptr<devices::ParameterSheet> sheet;
    CDlgParameter_DYNACOLOR* page = nullptr;
};

TEST_F(DynacolorPage, OpensWithTheStoredValuesWithinTheFixedRanges) {
    openPage();
    EXPECT_EQ(sheet->objectName(), QStringLiteral("CDlgSetupPageParameter_DYNACOLOR"));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Parameter"));
    // The last camerasupport request is the one this sheet sent, as the recorder is shared by the
    // suite and may hold requests of earlier tests.
    EXPECT_EQ(supportRequests().back().query.at("vendorid"), "10");
    // Resolutions as the camera spells them, after a fixed codec.
    EXPECT_EQ(itemsOf(c().profile),
              QStringList({"H264 / 1920x1080", "H264 / 1280x720", "H264 / 640x480", "H264 / 320x240"}));
    EXPECT_EQ(c().profile->currentIndex(), 1);
    // Index 2 is 640x480, the entry whose width decides from where on the second stream is locked.
    EXPECT_EQ(page->lowProfileIndex(), 2);
    EXPECT_EQ(itemsOf(c().fps), itemsOf(c().lowFps));
    // One entry for each rate from 1 to 25, so an entry's value is its index plus one.
    EXPECT_EQ(c().fps->count(), 25);
    EXPECT_EQ(comboSelectedData(c().fps), 20);
    EXPECT_EQ(comboSelectedData(c().lowFps), 5);
    EXPECT_EQ(itemsOf(c().protocol), QStringList({"TCP", "UDP"}));
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("UDP"));
    EXPECT_EQ(c().quality->count(), 10);
    EXPECT_EQ(comboSelectedData(c().quality), 4);
    EXPECT_EQ(c().lowQuality->count(), 5);
    EXPECT_EQ(comboSelectedData(c().lowQuality), 3);
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("2048"));
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("256"));
    EXPECT_EQ(comboSelectedData(c().inputGain), 1); // 0 clamped into 1-10
    EXPECT_EQ(comboSelectedData(c().outputGain), 3);
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate (512 ~ 8192 Kbps) : "));
    EXPECT_EQ(c().lowBitrateLabel->text(), QStringLiteral("Bitrate (64 ~ 1024 Kbps) : "));
    EXPECT_FALSE(locked());
    // Audio off: its controls off.
    EXPECT_FALSE(c().audioRecord->isEnabled());
    EXPECT_FALSE(c().inputGain->isEnabled());
}

struct DynacolorLockCase {
    int resolution;
    bool locked;
};

class DynacolorLock : public DynacolorPage, public ::testing::WithParamInterface<DynacolorLockCase> {};

// Opens on 1280x720, where the second stream is free, moves to the resolution of the case and then
// returns, so both directions of the lock are covered.
TEST_P(DynacolorLock, TheSecondStreamIsFreeOnlyAboveTheLowStreamWidth) {
    openPage();
    choose(c().profile, GetParam().resolution);
    EXPECT_EQ(locked(), GetParam().locked);
    if (GetParam().locked) {
        EXPECT_EQ(c().lowFps->currentIndex(), c().fps->currentIndex());
        // A locked low stream goes on following the main one: index 2 is 3 frames per second, and
        // the low list must show 3 as well.
        choose(c().fps, 2);
        EXPECT_EQ(comboSelectedData(c().lowFps), 3);
    }
    // The labels do not follow the resolution.
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate (512 ~ 8192 Kbps) : "));
    choose(c().profile, 1);
    EXPECT_FALSE(locked());
    EXPECT_TRUE(c().lowFps->isEnabled());
    // The stored low rate 5 comes back once the lock is released; the 3 mirrored while it was
    // locked must not stay behind.
    EXPECT_EQ(comboSelectedData(c().lowFps), 5);
}

// Widths 1920 and 1280 leave the second stream free, while 640 and 320 lock it. The 640 case pins
// the boundary: the low-stream width itself already counts as locked.
INSTANTIATE_TEST_SUITE_P(Resolutions, DynacolorLock,
                         ::testing::Values(DynacolorLockCase{0, false}, DynacolorLockCase{1, false}, DynacolorLockCase{2, true},
                                           DynacolorLockCase{3, true}));

TEST_F(DynacolorPage, AResolutionChangePutsTheStoredStreamValuesBackAndKeepsProtocolAndAudio) {
    openPage();
    // Each edit moves a control away from its stored value, so that after the resolution change it
    // shows whether the control was reset or kept. The frame rate, for example, goes to index 3,
    // which is 4, and has to return to 20.
    c().bitrate->setText(QStringLiteral("4000"));
    choose(c().protocol, 0);
    choose(c().rateControl, 0);
    choose(c().fps, 3);
    // Audio is off in the stored entry, so this click switches it on.
    c().enableAudio->click();
    choose(c().profile, 0);
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("2048"));
    EXPECT_EQ(c().rateControl->currentText(), QStringLiteral("CBR"));
    EXPECT_EQ(comboSelectedData(c().fps), 20);
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("TCP"));
    EXPECT_TRUE(c().enableAudio->isChecked());
}

TEST_F(DynacolorPage, OKWritesTheSixteenKeysInOrderAndNoProfileKeys) {
    // A key that is already in the entry would keep its old place when written. With the keys
    // removed, OK has to add them anew, and their order in the entry becomes the order of writing.
    for (const char* key : {"ProfileID", "FPS", "Protocol", "RateControl", "Compression", "Bitrate", "LowFPS",
                            "WithFPS", "LowRateControl", "LowCompression", "LowBitrate", "EnableAudio",
                            "EnableAudio_Record", "EnableTwoWayAudio", "InputGain", "OutputGain"})
        removeAttribute(*cameras(), kDynaEntry, key);
    // The resolution goes last, so the written order shows after it.
    removeAttribute(*cameras(), kDynaEntry, "Resolution");
    // Added back with a resolution the camera lists, so the page opens with a valid selection
    // before another one is chosen.
    cameras()->m_F_b_SetValue(kDynaEntry, "Resolution", "1280x720");
    openPage();
    choose(c().profile, 0);
    // Typed after the resolution is chosen, because a resolution change puts the stored bitrate
    // back and would discard the 600.
    c().bitrate->setText(QStringLiteral("600"));
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    Keys keys = namesOf(entry(kDyna));
    // Drops the attributes that stand before the first written key. If "Resolution" were absent,
    // everything would be erased and the comparison below would fail.
    keys.erase(keys.begin(), std::find(keys.begin(), keys.end(), "Resolution"));
    EXPECT_EQ(keys, (Keys{"Resolution", "FPS", "Protocol", "RateControl", "Compression", "Bitrate", "WithFPS",
                          "LowFPS", "LowRateControl", "LowCompression", "LowBitrate", "EnableAudio",
                          "EnableAudio_Record", "EnableTwoWayAudio", "InputGain", "OutputGain"}));
    EXPECT_EQ(stored(kDyna, "Resolution"), "1920x1080");
    EXPECT_EQ(stored(kDyna, "Bitrate"), "600");
    // The attribute was removed above, so this is not a kept value: the gain list starts at 1, and
    // its selected entry is what OK stores.
    EXPECT_EQ(stored(kDyna, "InputGain"), "1");
    // "<missing>" is the default that stored() passes, so this says that OK did not create the
    // key.
    EXPECT_EQ(stored(kDyna, "ProfileID"), "<missing>");
}

TEST_F(DynacolorPage, OverRangeKeepsTheSheetOpenAndTheEntryWhole) {
    // Taken before the sheet opens, so a write made while opening would be noticed too.
    const Attrs before = entry(kDyna);
    openPage();
    // A valid change next to the bad bitrate: were the values written one by one as they are
    // checked, the new protocol would already be in the entry when OK is refused.
    choose(c().protocol, 0);
    // One above the upper limit 1024 of the second stream; the main stream would accept this
    // value.
    c().lowBitrate->setText(QStringLiteral("1025"));
    answerer.expectBox(QStringLiteral("Error"), QStringLiteral("Over Range"));
    clickOk();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(entry(kDyna), before);
}

// One unusual input and what the page makes of it. The first function changes the support reply or
// the camera document before the sheet opens, the second looks at the open page.
struct DynacolorEdgeCase {
    const char* name;
    std::function<void(CXmlObj& support, CXmlObj& cameras)> prepare;
    std::function<void(DynacolorPage& test, const ParameterControls& c)> check;
};

class DynacolorEdges : public DynacolorPage, public ::testing::WithParamInterface<DynacolorEdgeCase> {};

TEST_P(DynacolorEdges, Shows) {
    // Must run before openPage(), which sends out the support document as it is at that moment and
    // fills the page from the camera entry.
    GetParam().prepare(support, *cameras());
    openPage();
    GetParam().check(*this, c());
}

// The first case sets the boundary from the other side: with 641 instead of 640, entry 2 is too
// wide and the low stream moves on to entry 3, which is 320 wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, DynacolorEdges,
    ::testing::Values(
        DynacolorEdgeCase{"Width641IsNotTheLowStream",
                 [](CXmlObj& s, CXmlObj&) { s.m_F_b_SetValue("/root/Support/Resolution002", "Width", "641"); },
                 [](DynacolorPage& t, const ParameterControls&) { EXPECT_EQ(t.page->lowProfileIndex(), 3); }},
        DynacolorEdgeCase{"NoNarrowEntryLeavesEveryWidthFree",
                 [](CXmlObj& s, CXmlObj&) {
                     // Both narrow entries, 640 and 320, are widened to 700, so none is left that
                     // fits the low stream.
                     s.m_F_b_SetValue("/root/Support/Resolution002", "Width", "700");
                     s.m_F_b_SetValue("/root/Support/Resolution003", "Width", "700");
                 },
                 [](DynacolorPage& t, const ParameterControls& c) {
                     // With -1 there is no width to compare against, so even the last resolution
                     // in the list leaves the second stream free.
                     EXPECT_EQ(t.page->lowProfileIndex(), -1);
                     choose(c.profile, 3);
                     EXPECT_FALSE(t.locked());
                 }},
        DynacolorEdgeCase{"NoFrameRateRangeListsOnlyZero",
                 [](CXmlObj& s, CXmlObj&) {
                     // Without the two limits the range reads as 0 to 0, which still gives one
                     // entry, the 0, and not an empty list.
                     removeAttribute(s, "/root/Support/Resolution", "MinFPS");
                     removeAttribute(s, "/root/Support/Resolution", "MaxFPS");
                 },
                 [](DynacolorPage&, const ParameterControls& c) {
                     EXPECT_EQ(itemsOf(c.fps), QStringList({"0"}));
                     EXPECT_EQ(itemsOf(c.lowFps), QStringList({"0"}));
                     EXPECT_EQ(c.fps->currentText(), QStringLiteral("0"));
                 }},
        DynacolorEdgeCase{"NoBitrateRangeAllowsOnlyZero",
                 [](CXmlObj& s, CXmlObj&) { s.m_F_b_RemoveNods("/root/Support", "Bitrate_M"); },
                 [](DynacolorPage& t, const ParameterControls& c) {
                     EXPECT_EQ(c.bitrateLabel->text(), QStringLiteral("Bitrate (0 ~ 0 Kbps) : "));
                     // The stored 2048 is clamped into the range 0 to 0, so the field shows 0 and
                     // typing 1 is already over range.
                     EXPECT_EQ(c.bitrate->text(), QStringLiteral("0"));
                     c.bitrate->setText(QStringLiteral("1"));
                     t.answerer.expectBox(QStringLiteral("Error"), QStringLiteral("Over Range"));
                     t.clickOk();
                     EXPECT_TRUE(t.sheet->isVisible());
                 }},
        DynacolorEdgeCase{"ADifferentCaseMatchesNoResolutionAndLocks",
                 [](CXmlObj&, CXmlObj& d) { d.m_F_b_SetValue(kDynaEntry, "Resolution", "1280X720"); },
                 [](DynacolorPage& t, const ParameterControls& c) {
                     // The stored text is compared with its case, so "1280X720" does not find
                     // "1280x720". Without a selected resolution the second stream counts as
                     // locked.
                     EXPECT_EQ(c.profile->currentIndex(), -1);
                     EXPECT_TRUE(t.locked());
                     // OK keeps the stored text rather than an empty one.
                     t.clickOk();
                     EXPECT_FALSE(t.sheet->isVisible());
                     EXPECT_EQ(t.stored(kDyna, "Resolution"), "1280X720");
                 }},
        DynacolorEdgeCase{"AHugeGainRangeIsCut",
                 [](CXmlObj& s, CXmlObj&) { s.m_F_b_SetValue("/root/Support/InputGain", "Max", "2000000000"); },
                 [](DynacolorPage&, const ParameterControls& c) {
                     // The list stops at the limit; otherwise opening the page would try to add
                     // two thousand million entries.
                     EXPECT_EQ(c.inputGain->count(), devices::kMaxListEntries);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dud::test
