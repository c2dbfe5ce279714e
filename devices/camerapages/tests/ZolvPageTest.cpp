// The ZolvV5 and ZolvV6 parameter sheets against the fake recorder: what they show from the
// camera's entry and support reply, the second-stream lock across profile changes, and what OK
// and Cancel leave in the camera document.
#include "camerapages/CDlgParameter_ZolvV5.h"
#include "camerapages/CDlgParameter_ZolvV6.h"
#include "CameraPageTestSupport.h"
#include "setup/SetupWidgets.h"

#include <devices/CCamObj_ZolvV5.h>
#include <devices/CCamObj_ZolvV6.h>

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace dud::test {
namespace {

using devices::ParameterControls;
using devices::comboSelectedData;

// Indexes into the same camera document. kV5Entry further down spells out the path of entry 0 and
// must stay in step with kV5.
constexpr int32_t kV5 = 0; // camera entries of the fixture
constexpr int32_t kV6 = 1;

// Fixture for both sheets. A test first changes the support reply or the camera entry, then calls
// openV5 or openV6, and after that works on the controls of the page. The order matters because
// the reply is served, and the sheet built from it, at opening.
class ZolvPage : public ParameterPageTest {
public:
    void SetUp() override {
        ParameterPageTest::SetUp();
        // Loaded anew for each test, so a limit changed by one case cannot reach the next.
        support = loadPageFixture("support_zolv.xml");
    }
    // Serves the (changed) support reply and opens the sheet of camera entry `index`.
    void openV5(int32_t index = kV5) {
        // Changes made to the support document after this point do not reach the sheet until it is
        // opened again.
        serveSupport(support);
        cam = camera(index);
        sheet = open<CDlgSetupPageParameter_ZolvV5, CCamObj_ZolvV5>(cam.get());
        page = static_cast<CDlgParameter_ZolvV5*>(sheet->parameterPage());
    }
    void openV6(int32_t index = kV6) {
        serveSupport(support);
        cam = camera(index);
        sheet = open<CDlgSetupPageParameter_ZolvV6, CCamObj_ZolvV6>(cam.get());
        // Held as a V5 page so that the checks can be shared. The cast is valid only as long as
        // the V6 page derives from CDlgParameter_ZolvV5.
        page = static_cast<CDlgParameter_ZolvV5*>(sheet->parameterPage());
    }
    // Dereferences page, which is null until one of the sheets has been opened.
    const ParameterControls& c() const { return page->controls(); }
    // The element is a suffix with its own leading slash, such as "/Resolution001", or empty for
    // the root. A failed assertion leaves this helper but not the calling test, which runs on with
    // the failure recorded.
    void setSupport(const char* element, const char* key, const std::string& value) {
        ASSERT_TRUE(support.m_F_b_SetValue(std::string("/root/Support") + element, key, value));
    }
    void setStored(int32_t index, const char* key, const std::string& value) {
        ASSERT_TRUE(cameras()->m_F_b_SetValue(entryPath(index), key, value));
    }
    void clickOk() { QTest::mouseClick(sheet->okButton(), Qt::LeftButton); }

    CXmlObj support;
    // Declared before the sheet and therefore destroyed after it, because the sheet is opened on
    // the raw pointer from cam.get().
    CamPtr cam;
    std::unique_ptr<devices::ParameterSheet> sheet;
    // Borrowed from the sheet and replaced at each opening, so do not keep a copy across a second
    // call.
    CDlgParameter_ZolvV5* page = nullptr;
};

// True only for the complete lock: With FPS checked and disabled, and all four low controls
// disabled. One free control makes it false, so a false result does not prove that the stream is
// free, and the tests check single controls as well.
bool secondStreamLocked(const ParameterControls& c) {
    return c.withFps->isChecked() && !c.withFps->isEnabled() && !c.lowFps->isEnabled() &&
           !c.lowRateControl->isEnabled() && !c.lowQuality->isEnabled() && !c.lowBitrate->isEnabled();
}

TEST_F(ZolvPage, OpensWithTheStoredValuesWithinTheCamerasProfiles) {
    openV5();
    EXPECT_EQ(sheet->objectName(), QStringLiteral("CDlgSetupPageParameter_ZolvV5"));
    EXPECT_EQ(page->objectName(), QStringLiteral("CDlgParameter_ZolvV5"));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Parameter"));
    EXPECT_EQ(sheet->tabControl()->count(), 1);
    EXPECT_EQ(sheet->tabControl()->tabText(0), QStringLiteral("Base"));
    ASSERT_EQ(sheet->findChildren<QPushButton*>().size(), 2); // OK and Cancel: no Apply, no Help
    EXPECT_EQ(sheet->okButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("Cancel"));

    // The request went to the recorder with the camera's values.
    const auto requests = supportRequests();
    // Stops the test here if nothing was requested, since back() on an empty list is undefined.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().query.at("ip"), "127.0.0.11");
    EXPECT_EQ(requests.back().query.at("pwd"), "cam0");
    EXPECT_EQ(requests.back().query.at("vendorid"), "0");

    // The list shows format and resolution in capitals, while OK stores them in the spelling of
    // the reply, such as h265 and 1280x720.
    EXPECT_EQ(itemsOf(c().profile),
              QStringList({"H264 / 2592X1944", "H264 / 1920X1080", "H265 / 1280X720", "MJPEG / 640X480"}));
    EXPECT_EQ(c().profile->currentIndex(), 1);
    // The second stream takes its limits from the camera's default profile, here row 3 at 640x480,
    // and not from the profile selected for the first stream.
    EXPECT_EQ(page->lowProfileIndex(), 3);
    // One row per rate from 1 to 30, so row n holds rate n + 1. Later tests rely on this when they
    // choose rows 4, 6 and 14 for 5, 7 and 15 fps.
    EXPECT_EQ(c().fps->count(), 30);
    EXPECT_EQ(comboSelectedData(c().fps), 25);
    EXPECT_EQ(c().lowFps->count(), 15);
    EXPECT_EQ(comboSelectedData(c().lowFps), 10);
    EXPECT_EQ(itemsOf(c().protocol), QStringList({"TCP", "UDP", "Muticast"}));
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("TCP"));
    EXPECT_EQ(c().rateControl->currentText(), QStringLiteral("CBR"));
    EXPECT_EQ(c().lowRateControl->currentText(), QStringLiteral("VBR"));
    EXPECT_EQ(c().quality->currentText(), QStringLiteral("60"));
    EXPECT_EQ(c().lowQuality->currentText(), QStringLiteral("40"));
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("4096"));
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("384"));
    EXPECT_EQ(c().inputGain->currentText(), QStringLiteral("70"));
    EXPECT_EQ(c().outputGain->currentText(), QStringLiteral("90")); // 150 is outside 1-100
    // CBR: bitrate, not quality; the second stream (640 wide) is free below 1920 and on VBR.
    EXPECT_FALSE(c().quality->isEnabled());
    EXPECT_TRUE(c().bitrate->isEnabled());
    EXPECT_TRUE(c().withFps->isEnabled());
    EXPECT_FALSE(c().withFps->isChecked());
    EXPECT_TRUE(c().lowFps->isEnabled());
    EXPECT_TRUE(c().lowQuality->isEnabled());
    EXPECT_FALSE(c().lowBitrate->isEnabled());
    EXPECT_TRUE(c().audioRecord->isChecked());
    EXPECT_TRUE(c().inputGain->isEnabled());
    // Texts.
    EXPECT_EQ(c().protocolLabel->text(), QStringLiteral("Protocol : "));
    // The limits of the selected profile in row 1. The label below shows those of the default
    // profile in row 3.
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate (512 ~ 6144 Kbps) : "));
    EXPECT_EQ(c().lowBitrateLabel->text(), QStringLiteral("Bitrate (128 ~ 1024 Kbps) : "));
    EXPECT_EQ(c().bitrateGroup->title(), QStringLiteral("Bitrate Setting"));
    EXPECT_EQ(c().withFps->text(), QStringLiteral("With FPS"));
}

TEST_F(ZolvPage, EveryOpeningReadsTheSupportReplyAfresh) {
    // Counted first because the check below is on the difference, so requests made before this
    // test's openings do not matter.
    const size_t earlier = supportRequests().size();
    openV5();
    sheet->reject();
    setSupport("/Resolution001", "MaxFPS", "12");
    openV5();
    EXPECT_EQ(supportRequests().size(), earlier + 2);
    EXPECT_EQ(c().fps->count(), 12);
    // The stored 25 is above the new maximum and is clamped to 12, the last of the 12 rows.
    EXPECT_EQ(comboSelectedData(c().fps), 12);
}

// The profile is a row of the list, not a ProfileID.
struct ZolvLockCase {
    int profile;
    bool locked;
};

class ZolvLock : public ZolvPage, public ::testing::WithParamInterface<ZolvLockCase> {};

TEST_P(ZolvLock, TheSecondStreamIsLockedUnlessTheDefaultProfileIsNarrower) {
    openV5();
    // The sheet opens on row 1, so each case is a real change of profile and not the state of the
    // opening.
    choose(c().profile, GetParam().profile);
    EXPECT_EQ(secondStreamLocked(c()), GetParam().locked);
    if (GetParam().locked) {
        // Low FPS follows FPS, clamped into the default profile's 1-15.
        EXPECT_EQ(comboSelectedData(c().lowFps), 15);
        // Row 4 is 5 fps. It lies within 1-15, so the locked Low FPS takes it unchanged.
        choose(c().fps, 4);
        EXPECT_EQ(comboSelectedData(c().lowFps), 5);
    } else {
        EXPECT_TRUE(c().withFps->isEnabled());
        EXPECT_FALSE(c().withFps->isChecked());
        EXPECT_TRUE(c().lowRateControl->isEnabled());
        // The stored Low FPS, since the stream does not follow FPS while With FPS is unchecked.
        EXPECT_EQ(comboSelectedData(c().lowFps), 10);
    }
    // Back on the stored 1920 profile the stream is free again, with the stored With FPS.
    choose(c().profile, 1);
    EXPECT_FALSE(secondStreamLocked(c()));
    EXPECT_TRUE(c().lowFps->isEnabled());
    // The lock had forced the check on. Leaving the lock must bring back the stored value, or OK
    // would store a With FPS the operator never chose.
    EXPECT_FALSE(c().withFps->isChecked());
}

// The default profile is 640 wide. Against row 0 (2592) and row 2 (1280) it is narrower, so the
// stream is free. Row 3 is the default profile itself, 640 against 640, so the stream is locked.
// Row 1 is covered by the return at the end of the test.
INSTANTIATE_TEST_SUITE_P(Profiles, ZolvLock,
                         ::testing::Values(ZolvLockCase{0, false}, ZolvLockCase{2, false}, ZolvLockCase{3, true}));

TEST_F(ZolvPage, AProfileChangeBringsBackTheStoredStreamValuesAndKeepsTheRest) {
    openV5();
    // Row 6 is 7 fps, the rate Low FPS must show once With FPS is checked.
    choose(c().fps, 6);
    choose(c().rateControl, 0);
    choose(c().protocol, 2);
    c().quality->setCurrentIndex(9);
    c().bitrate->setText(QStringLiteral("999"));
    c().lowBitrate->setText(QStringLiteral("200"));
    // With FPS checked: Low FPS follows FPS.
    c().withFps->click();
    EXPECT_FALSE(c().lowFps->isEnabled());
    EXPECT_EQ(comboSelectedData(c().lowFps), 7);

    choose(c().profile, 0);
    EXPECT_EQ(comboSelectedData(c().fps), 20); // 25 clamped into 1-20
    // The stored CBR replaces the VBR chosen above, and the stored quality and With FPS return
    // with it. Low FPS goes from the followed 7 back to the stored 10.
    EXPECT_EQ(c().rateControl->currentText(), QStringLiteral("CBR"));
    EXPECT_EQ(c().quality->currentText(), QStringLiteral("60"));
    EXPECT_FALSE(c().withFps->isChecked());
    EXPECT_EQ(comboSelectedData(c().lowFps), 10);
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("6144")); // the profile's own
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate (1024 ~ 8192 Kbps) : "));
    // Protocol does not depend on the profile, and the low bitrate belongs to the default profile,
    // which has not changed, so both edits survive.
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("Muticast"));
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("200"));
}

TEST_F(ZolvPage, OKWritesTheEighteenKeysInOrder) {
    // An entry with the common keys only: the page's keys are added in the order written.
    for (const char* key : {"ProfileID", "ProfileName", "DefaultProfileName", "Format", "Resolution", "FPS", "Protocol",
                            "RateControl", "Compression", "Bitrate", "LowFPS", "WithFPS", "LowRateControl",
                            "LowCompression", "LowBitrate", "EnableAudio", "EnableAudio_Record", "EnableTwoWayAudio",
                            "InputGain", "OutputGain"})
        removeAttribute(*cameras(), entryPath(kV5), key);
    // Set again after its removal, so that it comes behind the common keys and marks where the
    // page's own keys begin. The value must match a profile of the reply: with none selected, OK
    // writes no profile keys.
    setStored(kV5, "ProfileID", "3");
    openV5();
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    Keys keys = namesOf(entry(kV5));
    // Cuts off the common keys. Without a ProfileID nothing would remain, and the comparison would
    // fail.
    keys.erase(keys.begin(), std::find(keys.begin(), keys.end(), "ProfileID"));
    // WithFPS is written before LowFPS. The two profile name keys removed above are not written
    // back by the page.
    EXPECT_EQ(keys, (Keys{"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl",
                          "Compression", "Bitrate", "WithFPS", "LowFPS", "LowRateControl", "LowCompression",
                          "LowBitrate", "EnableAudio", "EnableAudio_Record", "EnableTwoWayAudio", "InputGain",
                          "OutputGain"}));
}

TEST_F(ZolvPage, OKStoresWhatTheControlsShowAndCancelNothing) {
    const Attrs before = entry(kV5);
    const auto edit = [this] {
        openV5();
        // Row 2 is the H265 profile, stored as ProfileID=3. The change also brings that profile's
        // bitrate, which is why Bitrate=2048 is among the changes without having been typed.
        choose(c().profile, 2);
        choose(c().fps, 14);
        // Protocol is stored counting from one: row 1 gives 2 here, and row 2 gives 3 in the range
        // test below.
        choose(c().protocol, 1);
        // Row 1 is CBR, which turns on the low bitrate edit that the stored VBR keeps disabled.
        choose(c().lowRateControl, 1);
        // The blank, the leading zero and the letters are dropped, and 512 is stored.
        c().lowBitrate->setText(QStringLiteral(" 0512kb"));
        // Switches the record box off too, so two keys change with one click.
        c().enableAudio->click();
    };
    edit();
    sheet->reject();
    EXPECT_EQ(entry(kV5), before);

    edit();
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    // OutputGain is listed although nobody edited it: the stored 150 is outside the list, the page
    // shows 90 instead, and OK writes what is shown.
    EXPECT_EQ(changedAttributes(before, entry(kV5)),
              (std::vector<std::string>{"EnableAudio=0", "EnableAudio_Record=0", "OutputGain=90", "ProfileID=3",
                                        "Format=h265", "Resolution=1280x720", "FPS=15", "Protocol=2", "Bitrate=2048",
                                        "LowRateControl=1", "LowBitrate=512"}));
}

struct ZolvRangeCase {
    const char* name;
    const char* bitrate;
    const char* lowBitrate;
    bool accepted;
    // Read only for accepted cases; the refused ones leave it empty.
    const char* storedBitrate;
};

class ZolvRange : public ZolvPage, public ::testing::WithParamInterface<ZolvRangeCase> {};

TEST_P(ZolvRange, BothBitratesAreCheckedBeforeAnyKeyIsWritten) {
    const ZolvRangeCase& rc = GetParam();
    const Attrs before = entry(kV5);
    openV5();
    // CBR enables the low bitrate edit, so both texts are live when OK is pressed.
    choose(c().lowRateControl, 1);
    // A second edit that serves as a witness: it must be stored as 3 when the bitrates pass, and
    // must not be stored when either of them fails.
    choose(c().protocol, 2);
    c().bitrate->setText(QString::fromUtf8(rc.bitrate));
    c().lowBitrate->setText(QString::fromUtf8(rc.lowBitrate));
    if (!rc.accepted)
        answerer.expectBox(QStringLiteral("Error"), QStringLiteral("Over Range"));
    clickOk();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(sheet->isVisible(), !rc.accepted);
    if (rc.accepted) {
        EXPECT_EQ(stored(kV5, "Bitrate"), rc.storedBitrate);
        EXPECT_EQ(stored(kV5, "Protocol"), "3");
        return;
    }
    EXPECT_EQ(sheet->activeIndex(), 0);
    // Compared right after the refusal and again after closing, so neither the failed OK nor the
    // later reject may leave a partial write.
    EXPECT_EQ(entry(kV5), before);
    sheet->reject();
    EXPECT_EQ(entry(kV5), before);
}

// The limits are 512-6144 for the first stream and 128-1024 for the second. The cases sit on the
// edges: 6144 and 1024 pass, while 6145, 1025 and 127 are refused. An empty text counts as 0,
// which is below 512.
INSTANTIATE_TEST_SUITE_P(
    Edits, ZolvRange,
    ::testing::Values(ZolvRangeCase{"BlankAndLettersAroundANumber", " 512ab", "128", true, "512"},
                      ZolvRangeCase{"TheMaximum", "6144", "1024", true, "6144"},
                      ZolvRangeCase{"AboveTheMaximum", "6145", "128", false, ""},
                      ZolvRangeCase{"EmptyReadsAsZero", "", "128", false, ""},
                      ZolvRangeCase{"LowAboveItsMaximum", "4096", "1025", false, ""},
                      ZolvRangeCase{"LowBelowItsMinimum", "4096", "127", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* name;
    const char* reply; // null: the recorder has no such document
};

class ZolvNoSupport : public ZolvPage, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ZolvNoSupport, ThePageStaysEmptyOKSaysWhyAndCancelCloses) {
    const Attrs before = entry(kV5);
    if (GetParam().reply)
        serveSupport(GetParam().reply);
    // Opened by hand because openV5 would serve the good support reply and undo the case.
    cam = camera(kV5);
    sheet = open<CDlgSetupPageParameter_ZolvV5, CCamObj_ZolvV5>(cam.get());
    page = static_cast<CDlgParameter_ZolvV5*>(sheet->parameterPage());
    EXPECT_EQ(c().profile->count(), 0);
    EXPECT_EQ(c().protocol->count(), 0);
    // The label keeps the text it has before a reply fills the page, so this shows that the
    // filling step was not reached.
    EXPECT_EQ(c().protocolLabel->text(), QStringLiteral("Protocal"));
    answerer.expectBox(QStringLiteral("Error"), QStringLiteral("Camera capability could not be read."));
    clickOk();
    EXPECT_EQ(answerer.pending(), 0u);
    // OK reports the reason and stays open, so Cancel is the way out that is checked next.
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(entry(kV5), before);
}

INSTANTIATE_TEST_SUITE_P(Replies, ZolvNoSupport,
                         ::testing::Values(ReplyCase{"Missing", nullptr}, ReplyCase{"NotXml", "camera busy <root"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The edge cases of the page, each a change of the support reply or the entry and what it shows.
struct ZolvEdgeCase {
    const char* name;
    std::function<void(CXmlObj& support, CXmlObj& cameras)> prepare;
    // Gets the fixture as well as the controls, so that a case can press OK and read back what was
    // stored.
    std::function<void(ZolvPage& test, const ParameterControls& c)> check;
};

class ZolvEdges : public ZolvPage, public ::testing::WithParamInterface<ZolvEdgeCase> {};

TEST_P(ZolvEdges, Shows) {
    // Has to run before openV5, which serves the support document as it stands at that moment.
    GetParam().prepare(support, *cameras());
    openV5();
    GetParam().check(*this, c());
}

// The prepare functions get only the two documents and no fixture, so they cannot call entryPath()
// and use this path instead.
const std::string kV5Entry = "/root/Camera/Cam000";

INSTANTIATE_TEST_SUITE_P(
    Cases, ZolvEdges,
    ::testing::Values(
        ZolvEdgeCase{"NoProfiles",
                 [](CXmlObj& s, CXmlObj&) { s.m_F_b_SetValue("/root/Support/Resolution", "Count", "0"); },
                 [](ZolvPage&, const ParameterControls& c) {
                     EXPECT_EQ(c.profile->count(), 0);
                     // The range of an entry that is not there: 0 to 30.
                     EXPECT_EQ(c.fps->count(), 31);
                     EXPECT_EQ(c.fps->itemText(0), QStringLiteral("0"));
                 }},
        ZolvEdgeCase{"GainsOutsideTheListShowNinety",
                 [](CXmlObj&, CXmlObj& d) {
                     // The gain lists run from 1 to 100. 0 lies just below and is replaced by 90,
                     // while 1 is the lowest value that is kept.
                     d.m_F_b_SetValue(kV5Entry, "InputGain", "0");
                     d.m_F_b_SetValue(kV5Entry, "OutputGain", "1");
                 },
                 [](ZolvPage&, const ParameterControls& c) {
                     EXPECT_EQ(c.inputGain->currentText(), QStringLiteral("90"));
                     EXPECT_EQ(c.outputGain->currentText(), QStringLiteral("1"));
                 }},
        ZolvEdgeCase{"CompressionZeroLeavesNoQualityAndStoresZero",
                 [](CXmlObj&, CXmlObj& d) { d.m_F_b_SetValue(kV5Entry, "Compression", "0"); },
                 [](ZolvPage& t, const ParameterControls& c) {
                     // No row stands for 0, so nothing is selected. OK must write the 0 back and
                     // not turn it into the first quality.
                     EXPECT_EQ(c.quality->currentIndex(), -1);
                     t.clickOk();
                     EXPECT_EQ(t.stored(kV5, "Compression"), "0");
                 }},
        ZolvEdgeCase{"TheLaterOfTwoEqualProfilesIsChosen",
                 [](CXmlObj& s, CXmlObj&) { s.m_F_b_SetValue("/root/Support/Resolution002", "ProfileID", "2"); },
                 [](ZolvPage&, const ParameterControls& c) { EXPECT_EQ(c.profile->currentIndex(), 2); }},
        ZolvEdgeCase{"NoDefaultProfileLeavesTheSecondStreamOnItsDefaults",
                 [](CXmlObj&, CXmlObj& d) { d.m_F_b_SetValue(kV5Entry, "DefaultProfileID", "9"); },
                 [](ZolvPage& t, const ParameterControls& c) {
                     // No profile has the ID 9. Without one the second stream falls back to 0-30
                     // fps, which gives 31 rows, and to a bitrate range of 0 to 0.
                     EXPECT_EQ(t.page->lowProfileIndex(), -1);
                     EXPECT_EQ(c.lowFps->count(), 31);
                     EXPECT_EQ(c.lowBitrate->text(), QStringLiteral("0"));
                     // Width 0 below any profile: free even on the narrowest.
                     choose(c.profile, 3);
                     EXPECT_TRUE(c.withFps->isEnabled());
                     EXPECT_EQ(c.lowBitrateLabel->text(), QStringLiteral("Bitrate (0 ~ 0 Kbps) : "));
                 }},
        ZolvEdgeCase{"AnEmptyRateControlListStoresMinusOne",
                 [](CXmlObj& s, CXmlObj&) { s.m_F_b_SetValue("/root/Support", "RateControl", ""); },
                 [](ZolvPage& t, const ParameterControls& c) {
                     EXPECT_EQ(c.rateControl->count(), 0);
                     t.clickOk();
                     // The rate control is stored as its row number, and an empty list has the
                     // current row -1.
                     EXPECT_EQ(t.stored(kV5, "RateControl"), "-1");
                     EXPECT_EQ(t.stored(kV5, "LowRateControl"), "-1");
                 }},
        ZolvEdgeCase{"AnUnknownProfileKeepsTheStoredProfileKeys",
                 [](CXmlObj&, CXmlObj& d) {
                     d.m_F_b_SetValue(kV5Entry, "ProfileID", "77");
                     // With no profile selected a bitrate of 0 is accepted, so OK closes the sheet
                     // and the check of the kept keys can follow.
                     d.m_F_b_SetValue(kV5Entry, "Bitrate", "0");
                 },
                 [](ZolvPage& t, const ParameterControls& c) {
                     EXPECT_EQ(c.profile->currentIndex(), -1);
                     t.clickOk();
                     EXPECT_FALSE(t.sheet->isVisible());
                     EXPECT_EQ(t.stored(kV5, "ProfileID"), "77");
                     EXPECT_EQ(t.stored(kV5, "Format"), "H264");
                     EXPECT_EQ(t.stored(kV5, "Resolution"), "1920x1080");
                     EXPECT_EQ(t.stored(kV5, "Bitrate"), "0");
                 }},
        ZolvEdgeCase{"HugeRangesAndCountsAreCut",
                 [](CXmlObj& s, CXmlObj&) {
                     // Uncut, this range alone would add a billion rows. Both lists stop at
                     // kMaxListEntries instead.
                     s.m_F_b_SetValue("/root/Support/Resolution001", "MaxFPS", "1000000000");
                     s.m_F_b_SetValue("/root/Support/Resolution", "Count", "5000000");
                 },
                 [](ZolvPage&, const ParameterControls& c) {
                     EXPECT_EQ(c.fps->count(), devices::kMaxListEntries);
                     EXPECT_EQ(c.profile->count(), devices::kMaxListEntries);
                     // The reply describes four profiles, rows 0 to 3. Rows beyond them have
                     // neither format nor resolution, so only the separator remains.
                     EXPECT_EQ(c.profile->itemText(4), QStringLiteral(" / "));
                 }},
        ZolvEdgeCase{"SupportTextsArePlainText",
                 [](CXmlObj& s, CXmlObj&) {
                     s.m_F_b_SetValue("/root/Support/Resolution000", "Resolution", "<b>big</b>");
                 },
                 [](ZolvPage&, const ParameterControls& c) {
                     // The tags come through as capitals like the rest of the resolution, so they
                     // are ordinary characters of the row text.
                     EXPECT_EQ(c.profile->itemText(0), QStringLiteral("H264 / <B>BIG</B>"));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// ZolvV6: the bitrate edits show what the rate control targets.
TEST_F(ZolvPage, V6BitrateFollowsTheRateControlAndDiscardsTypedText) {
    openV6();
    EXPECT_EQ(page->objectName(), QStringLiteral("CDlgParameter_ZolvV6"));
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("4096")); // CBR: Bitrate
    EXPECT_EQ(c().lowBitrate->text(), QString());           // VBR: nothing
    // The rows are 0 for VBR, 1 for CBR and 2 for EVBR, in both rate control lists.
    choose(c().rateControl, 2);
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("5120")); // EVBR: MaxTargetBitrate
    c().bitrate->setText(QStringLiteral("777"));
    choose(c().rateControl, 1);
    // Each change of rate control refills the edit from the profile, so the typed 777 is gone even
    // though CBR was only reselected.
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("4096"));
    choose(c().lowRateControl, 2);
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("768"));
    choose(c().profile, 0);
    // The new profile's own bitrate under the restored CBR. The low text stays at 768 because the
    // default profile behind it is the same.
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("6144"));
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("768"));
    // Locked, the low handler does nothing: the text of the last profile change stays.
    choose(c().profile, 3);
    // Asserted because the rest of the test is meaningless on a free stream.
    ASSERT_TRUE(secondStreamLocked(c()));
    // Setting the row does not emit activated() in Qt, so the signal is sent by hand on the next
    // line to reach the handler while the combo box is disabled.
    c().lowRateControl->setCurrentIndex(1);
    emit c().lowRateControl->activated(1);
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("768"));
}

TEST_F(ZolvPage, V6ShowsAnOutOfRangeProfileBitrateUnclampedAndRefusesIt) {
    // Above 6144, the maximum the V5 sheet shows for this same profile.
    setSupport("/Resolution001", "Bitrate", "9000");
    openV6();
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("9000"));
    answerer.expectBox(QStringLiteral("Error"), QStringLiteral("Over Range"));
    clickOk();
    EXPECT_EQ(answerer.pending(), 0u);
    // Nothing was typed, yet OK refuses: the value shown is checked just like an edited one.
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(ZolvPage, V6UnderVBRTheEmptiedEditIsNotChecked) {
    setStored(kV6, "RateControl", "0");
    openV6();
    // VBR has no target bitrate, so the edit is empty and disabled. The V5 page reads an empty
    // text as 0 and refuses it; here OK has to pass over the edit, or a VBR camera could not be
    // saved.
    EXPECT_EQ(c().bitrate->text(), QString());
    EXPECT_FALSE(c().bitrate->isEnabled());
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    // Both bitrates are stored as empty text, replacing the earlier numbers, because both streams
    // are on VBR.
    EXPECT_EQ(stored(kV6, "Bitrate"), "");
    EXPECT_EQ(stored(kV6, "LowBitrate"), "");
    EXPECT_EQ(stored(kV6, "RateControl"), "0");
}

} // namespace
} // namespace dud::test
