// The PIXORD and ZAVIO parameter sheets against the fake recorder: profiles by resolution text,
// the second stream on the first narrow profile (ZAVIO: from the entry's default profile index),
// named or numeric qualities and gains, what a profile change puts back on each page, and what OK
// and Cancel leave in the camera document.
#include "camerapages/CDlgParameter_PIXORD.h"
#include "camerapages/CDlgParameter_ZAVIO.h"
#include "CameraPageTestSupport.h"
#include "setup/SetupWidgets.h"

#include <devices/CCamObj_PIXORD.h>
#include <devices/CCamObj_ZAVIO.h>

#include <QPushButton>
#include <QTest>

namespace dud::test {
namespace {

using devices::ParameterControls;
using devices::comboSelectedData;

// Opens the PIXORD and ZAVIO parameter sheets on a camera document and a support reply, and checks
// what the controls show, how they react to edits and which attributes OK writes. The Family value
// picks the camera index, the reply and the sheet class, so one test body can run against both
// pages. SetUp loads both support documents; a test that needs other data changes them or the
// camera entry before openPage, which serves the reply and builds the camera, then the sheet.
// After that the tests work on the real controls through c() and read the document with stored()
// or entry().
enum class Family { Pixord, Zavio };

// The camera entries of the fixture.
constexpr int32_t kPixord = 0;
// The number and the entry path below have to name the same camera: index 2 is Cam002.
constexpr int32_t kZavio = 2;
const std::string kPixordEntry = "/root/Camera/Cam000";
const std::string kZavioEntry = "/root/Camera/Cam002";

// The result becomes part of generated test names, where GoogleTest accepts letters, digits and
// underscores, so it has to stay a plain word.
const char* familyName(Family f) {
    return f == Family::Pixord ? "Pixord" : "Zavio";
}

// The members are public because the check functions of the edge-case table are lambdas outside
// the class and use page, sheet, locked(), stored() and clickOk() directly.
class PixordZavioPage : public ParameterPageTest {
public:
    void SetUp() override {
        ParameterPageTest::SetUp();
        ASSERT_TRUE(cameras()->m_F_b_LoadXMLFile(pageFixturePath("CameraXML_pixord_smax_zavio.xml")));
        // Kept as editable documents and not served yet, so a test can alter a reply before the
        // sheet asks for it.
        pixordSupport = loadPageFixture("support_pixord.xml");
        zavioSupport = loadPageFixture("support_zavio.xml");
    }
    // Serves the family's (changed) support reply and opens its camera's sheet.
    void openPage(Family f) {
        // Set first, because index() and stored() depend on it; until then they refer to PIXORD
        // whatever the test is about.
        family = f;
        if (f == Family::Pixord) {
            // The reply has to be in place before the sheet opens, since opening is what sends the
            // support request.
            serveSupport(pixordSupport);
            cam = camera(kPixord);
            sheet = open<CDlgSetupPageParameter_PIXORD, CCamObj_PIXORD>(cam.get());
        } else {
            serveSupport(zavioSupport);
            cam = camera(kZavio);
            sheet = open<CDlgSetupPageParameter_ZAVIO, CCamObj_ZAVIO>(cam.get());
        }
        // Both pages are held as the PIXORD type, so controls() and lowProfileIndex() read alike.
        // The cast is unchecked and needs the ZAVIO page to derive from that class.
        page = static_cast<CDlgParameter_PIXORD*>(sheet->parameterPage());
    }
    int32_t index() const { return family == Family::Pixord ? kPixord : kZavio; }
    const ParameterControls& c() const { return page->controls(); }
    void clickOk() { QTest::mouseClick(sheet->okButton(), Qt::LeftButton); }
    // Fills in the open family's camera. This overload hides the inherited one, hence the
    // qualified call.
    std::string stored(const char* key) { return ParameterPageTest::stored(index(), key); }
    // True when With FPS is checked and greyed out and the four other low-stream controls are
    // disabled too. A false result means that at least one of these conditions fails, not that the
    // whole stream is free.
    bool locked() const {
        return c().withFps->isChecked() && !c().withFps->isEnabled() && !c().lowFps->isEnabled() &&
               !c().lowRateControl->isEnabled() && !c().lowQuality->isEnabled() && !c().lowBitrate->isEnabled();
    }

    CXmlObj pixordSupport;
    CXmlObj zavioSupport;
    Family family = Family::Pixord;
    CamPtr cam;
    // Declared after cam and therefore destroyed before it, so the sheet does not outlive the
    // camera object it was opened on.
    std::unique_ptr<devices::ParameterSheet> sheet;
    // Belongs to the open sheet: null until openPage and replaced with each new sheet.
    CDlgParameter_PIXORD* page = nullptr;
};

TEST_F(PixordZavioPage, PixordOpensOnTheLaterEqualResolutionWithTheStoredValuesShown) {
    openPage(Family::Pixord);
    EXPECT_EQ(sheet->objectName(), QStringLiteral("CDlgSetupPageParameter_PIXORD"));
    EXPECT_EQ(page->objectName(), QStringLiteral("CDlgParameter_PIXORD"));
    EXPECT_EQ(supportRequests().back().query.at("vendorid"), "9");
    // Only the codec is upper-cased; 1280x720 is offered twice and the later one is chosen.
    EXPECT_EQ(itemsOf(c().profile), QStringList({"H264 / 1920x1080", "H264 / 1280x720", "MJPEG / 1280x720",
                                                 "H264 / 640x480", "H264 / 320x240"}));
    EXPECT_EQ(c().profile->currentIndex(), 2);
    // Row 3 is the first narrow profile, 640 wide, and comes before the 320 of row 4. It is found
    // by width, independent of the profile chosen above.
    EXPECT_EQ(page->lowProfileIndex(), 3);
    EXPECT_EQ(c().fps->count(), 15);
    EXPECT_EQ(comboSelectedData(c().fps), 15); // 25 clamped into 1-15
    EXPECT_EQ(itemsOf(c().lowFps).first(), QStringLiteral("5"));
    // The low list takes its range from the low-stream profile, 5 to 20, hence 20 - 5 + 1 = 16
    // entries, while the main list takes 1-15 from the chosen row 2.
    EXPECT_EQ(c().lowFps->count(), 16);
    EXPECT_EQ(comboSelectedData(c().lowFps), 8);
    EXPECT_EQ(itemsOf(c().protocol), QStringList({"TCP", "UDP", "Muticast"}));
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("UDP"));
    EXPECT_EQ(c().rateControl->currentText(), QStringLiteral("CBR"));
    EXPECT_EQ(c().lowRateControl->currentText(), QStringLiteral("VBR"));
    EXPECT_EQ(itemsOf(c().quality), QStringList({"Low", "Medium", "High", "Highest"}));
    EXPECT_EQ(itemsOf(c().lowQuality), itemsOf(c().quality));
    EXPECT_EQ(c().quality->currentText(), QStringLiteral("High"));
    EXPECT_EQ(c().lowQuality->currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("8192")); // 9000 clamped
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("512"));
    EXPECT_EQ(c().inputGain->count(), 11);
    EXPECT_EQ(c().inputGain->currentText(), QStringLiteral("10")); // 12 clamped into 0-10
    EXPECT_EQ(itemsOf(c().outputGain), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(c().outputGain->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(c().twoWayAudio->isChecked());
    EXPECT_TRUE(c().inputGain->isEnabled());
    // 1280 wide above the 640 of the low stream: free; CBR: bitrate, not quality.
    EXPECT_FALSE(locked());
    EXPECT_FALSE(c().quality->isEnabled());
    EXPECT_TRUE(c().bitrate->isEnabled());
    // The second stream is free, but its stored rate control is VBR, which leaves quality editable
    // and the bitrate not.
    EXPECT_FALSE(c().lowBitrate->isEnabled());
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate (256 ~ 8192 Kbps) : "));
    EXPECT_EQ(c().lowBitrateLabel->text(), QStringLiteral("Bitrate (64 ~ 1024 Kbps) : "));
    EXPECT_EQ(c().protocolLabel->text(), QStringLiteral("Protocol : "));
    EXPECT_EQ(c().lowQualityLabel->text(), QStringLiteral("Quality : "));
}

// Same controls as on the PIXORD page with the kinds swapped: here the qualities are numbers and
// the gains are names, so a stored gain is a position in the list.
TEST_F(PixordZavioPage, ZavioOpensWithNumericQualitiesAndNamedGains) {
    openPage(Family::Zavio);
    EXPECT_EQ(sheet->objectName(), QStringLiteral("CDlgSetupPageParameter_ZAVIO"));
    EXPECT_EQ(page->objectName(), QStringLiteral("CDlgParameter_ZAVIO"));
    EXPECT_EQ(supportRequests().back().query.at("vendorid"), "6");
    EXPECT_EQ(itemsOf(c().profile), QStringList({"H264 / 1920x1080", "H264 / 1280x720", "MJPEG / 640x480",
                                                 "H264 / 320x240"}));
    EXPECT_EQ(c().profile->currentIndex(), 0);
    // The default profile index 0 is replaced by the first narrow profile.
    EXPECT_EQ(page->lowProfileIndex(), 2);
    EXPECT_EQ(comboSelectedData(c().fps), 20);
    // Profile 2 allows 1 to 15 frames, so the low list has 15 entries and the stored 10 fits
    // unchanged.
    EXPECT_EQ(c().lowFps->count(), 15);
    EXPECT_EQ(comboSelectedData(c().lowFps), 10);
    EXPECT_EQ(itemsOf(c().quality), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(itemsOf(c().lowQuality), itemsOf(c().quality));
    EXPECT_EQ(c().quality->currentText(), QStringLiteral("3"));
    EXPECT_EQ(c().lowQuality->currentText(), QStringLiteral("5")); // 9 clamped
    EXPECT_EQ(itemsOf(c().inputGain), QStringList({"Low", "Medium", "High"}));
    EXPECT_EQ(c().inputGain->currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(itemsOf(c().outputGain), QStringList({"-6 dB", "0 dB"}));
    EXPECT_EQ(c().outputGain->currentText(), QStringLiteral("0 dB"));
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("4096"));
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("384"));
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate (512 ~ 6144 Kbps) : "));
    EXPECT_EQ(c().lowBitrateLabel->text(), QStringLiteral("Bitrate (64 ~ 768 Kbps) : "));
    // VBR on the main stream, EVBR on the free second stream.
    EXPECT_TRUE(c().quality->isEnabled());
    EXPECT_FALSE(c().bitrate->isEnabled());
    EXPECT_FALSE(locked());
    // EVBR leaves quality and bitrate both editable, unlike VBR on the main stream, which greys
    // out the bitrate.
    EXPECT_TRUE(c().lowQuality->isEnabled());
    EXPECT_TRUE(c().lowBitrate->isEnabled());
    // Audio on without record: the boxes as stored.
    EXPECT_TRUE(c().enableAudio->isChecked());
    EXPECT_FALSE(c().audioRecord->isChecked());
}

struct PixordZavioLockCase {
    Family family;
    int profile;
    bool locked;
    int32_t lowFps;      // Low FPS once the profile is chosen
    int32_t lowAfterFps; // and once FPS is on its first entry
};

// The fixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class PixordZavioLock : public PixordZavioPage, public ::testing::WithParamInterface<PixordZavioLockCase> {};

// Choosing a profile no wider than the low-stream profile locks the second stream: With FPS is
// forced on and Low FPS copies the main rate, clamped into the low stream's own range. A wider
// profile leaves the stored Low FPS alone.
TEST_P(PixordZavioLock, TheSecondStreamIsFreeOnlyAboveTheLowStreamWidth) {
    const PixordZavioLockCase& lc = GetParam();
    openPage(lc.family);
    choose(c().profile, lc.profile);
    EXPECT_EQ(locked(), lc.locked);
    EXPECT_EQ(comboSelectedData(c().lowFps), lc.lowFps);
    EXPECT_EQ(c().withFps->isChecked(), lc.locked);
    // Locked, Low FPS follows every FPS change; free, it keeps its own.
    choose(c().fps, 0);
    EXPECT_EQ(comboSelectedData(c().lowFps), lc.lowAfterFps);
    // The low bitrate is checked also while the stream is locked.
    c().lowBitrate->setText(QStringLiteral("100"));
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    // The forced check mark is not just display: OK stores it, together with the Low FPS that
    // followed the main rate.
    EXPECT_EQ(stored("WithFPS"), lc.locked ? "1" : "0");
    EXPECT_EQ(stored("LowFPS"), std::to_string(lc.lowAfterFps));
}

// For ZAVIO profile 2 the stored FPS 20 is clamped to 15 by its 1-15 range and Low FPS copies 15;
// choosing the first FPS entry, 1, then takes Low FPS down to 1. For PIXORD profile 4 that same
// first entry, 1, is raised to 5, the low stream's minimum.
INSTANTIATE_TEST_SUITE_P(
    Profiles, PixordZavioLock,
    ::testing::Values(
        // PIXORD: the low stream is profile 3 (640 wide, 5-20 frames); stored FPS 25, LowFPS 8.
        PixordZavioLockCase{Family::Pixord, 0, false, 8, 8}, PixordZavioLockCase{Family::Pixord, 1, false, 8, 8},
        PixordZavioLockCase{Family::Pixord, 3, true, 20, 5}, // the low-stream profile itself: FPS 20 follows
        PixordZavioLockCase{Family::Pixord, 4, true, 10, 5}, // narrower: FPS 10 (1-10) follows, 1 clamped to 5
        // ZAVIO: the low stream is profile 2 (640 wide, 1-15 frames); stored FPS 20, LowFPS 10.
        PixordZavioLockCase{Family::Zavio, 1, false, 10, 10}, PixordZavioLockCase{Family::Zavio, 2, true, 15, 1},
        PixordZavioLockCase{Family::Zavio, 3, true, 10, 1}),
    [](const auto& info) {
        return std::string(familyName(info.param.family)) + "Profile" + std::to_string(info.param.profile);
    });

// What one control shows, what the operator changes it to, and whether a profile change puts the
// stored value back on that family's page.
struct RestoreCase {
    const char* name;
    Family family;
    // Held as std::function so that lambdas of different types fit in one table.
    std::function<void(const ParameterControls& c)> change;
    std::function<QString(const ParameterControls& c)> value;
    bool restored;
};

class PixordZavioRestore : public PixordZavioPage, public ::testing::WithParamInterface<RestoreCase> {};

// Reads a control, changes it, switches the profile and reads it again. A restored control must be
// back at its opening value, the others must keep the edit, so both kinds are checked by one
// comparison.
TEST_P(PixordZavioRestore, AProfileChangePutsBackOnlyWhatThePageRestores) {
    const RestoreCase& rc = GetParam();
    openPage(rc.family);
    const QString before = rc.value(c());
    rc.change(c());
    const QString changed = rc.value(c());
    // If the edit did not alter the control, restored and kept would look the same and the case
    // would prove nothing, so it stops here.
    ASSERT_NE(changed, before);
    // A wide profile keeps the second stream free on both pages.
    choose(c().profile, 1);
    EXPECT_EQ(rc.value(c()), rc.restored ? before : changed);
}

QString textOf(const QComboBox* list) {
    return list->currentText();
}

// Builds two cases per control, one for each family, from a single pair of functions; the last two
// arguments of add say whether PIXORD and ZAVIO restore it. An edit must therefore differ from the
// opening value on both pages.
std::vector<RestoreCase> restoreCases() {
    std::vector<RestoreCase> out;
    const auto add = [&](const char* name, auto change, auto value, bool pixord, bool zavio) {
        out.push_back({name, Family::Pixord, change, value, pixord});
        out.push_back({name, Family::Zavio, change, value, zavio});
    };
    // Row 2 differs from both opening choices, CBR on PIXORD and VBR on ZAVIO.
    add("RateControl", [](const ParameterControls& c) { choose(c.rateControl, 2); },
        [](const ParameterControls& c) { return textOf(c.rateControl); }, true, true);
    // Takes row 0, or row 1 if row 0 is already selected, so the edit is a real change whatever
    // the page opens on.
    add("Quality", [](const ParameterControls& c) { c.quality->setCurrentIndex(c.quality->currentIndex() == 0 ? 1 : 0); },
        [](const ParameterControls& c) { return textOf(c.quality); }, true, true);
    // From here to the low bitrate the families differ: PIXORD puts the stored value back, while
    // ZAVIO keeps what the operator entered.
    add("LowRateControl", [](const ParameterControls& c) { choose(c.lowRateControl, 1); },
        [](const ParameterControls& c) { return textOf(c.lowRateControl); }, true, false);
    add("LowQuality", [](const ParameterControls& c) { c.lowQuality->setCurrentIndex(0); },
        [](const ParameterControls& c) { return textOf(c.lowQuality); }, true, false);
    add("Bitrate", [](const ParameterControls& c) { c.bitrate->setText(QStringLiteral("700")); },
        [](const ParameterControls& c) { return c.bitrate->text(); }, true, false);
    add("LowBitrate", [](const ParameterControls& c) { c.lowBitrate->setText(QStringLiteral("70")); },
        [](const ParameterControls& c) { return c.lowBitrate->text(); }, true, false);
    // Row 2 means 7 on PIXORD, whose low list starts at 5, and 3 on ZAVIO, whose list starts at 1;
    // neither is the stored 8 or 10.
    add("LowFps", [](const ParameterControls& c) { c.lowFps->setCurrentIndex(2); },
        [](const ParameterControls& c) { return textOf(c.lowFps); }, true, true);
    // click() has an effect only on an enabled box, which holds because both pages open with the
    // second stream free.
    add("WithFps", [](const ParameterControls& c) { c.withFps->click(); },
        [](const ParameterControls& c) { return QString::number(c.withFps->isChecked()); }, true, true);
    // Protocol, gain and two-way audio do not depend on the profile, so an edit to them survives
    // on both pages.
    add("Protocol", [](const ParameterControls& c) { choose(c.protocol, 2); },
        [](const ParameterControls& c) { return textOf(c.protocol); }, false, false);
    add("InputGain", [](const ParameterControls& c) { c.inputGain->setCurrentIndex(0); },
        [](const ParameterControls& c) { return textOf(c.inputGain); }, false, false);
    add("TwoWayAudio", [](const ParameterControls& c) { c.twoWayAudio->click(); },
        [](const ParameterControls& c) { return QString::number(c.twoWayAudio->isChecked()); }, false, false);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Controls, PixordZavioRestore, ::testing::ValuesIn(restoreCases()), [](const auto& info) {
    return std::string(familyName(info.param.family)) + info.param.name;
});

TEST_F(PixordZavioPage, AProfileChangeRefillsFpsFromTheChosenProfileWithTheStoredValue) {
    openPage(Family::Pixord);
    // An operator's choice that must not survive: the refill below starts from the stored 25, not
    // from this row.
    choose(c().fps, 3);
    choose(c().profile, 4);
    EXPECT_EQ(c().fps->count(), 10);
    EXPECT_EQ(comboSelectedData(c().fps), 10); // 25 clamped into 1-10
    // Going back to a profile with 30 rates brings 25 back. The clamped 10 was only shown, so
    // switching through a slow profile loses nothing.
    choose(c().profile, 0);
    EXPECT_EQ(c().fps->count(), 30);
    EXPECT_EQ(comboSelectedData(c().fps), 25);
    // The fixed ranges do not follow the profile.
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate (256 ~ 8192 Kbps) : "));
}

struct OrderCase {
    Family family;
    const char* entry;
};

class PixordZavioOrder : public PixordZavioPage, public ::testing::WithParamInterface<OrderCase> {};

// Removing the keys first makes the written order visible, since an existing attribute would keep
// its old place. DefaultProfileID is removed too but not written, so 19 removed keys turn into 18
// written ones.
TEST_P(PixordZavioOrder, OKWritesTheEighteenKeysInOrder) {
    // An entry with the common keys only: the page's keys are added in the order written.
    for (const char* key : {"ProfileID", "DefaultProfileID", "Format", "Resolution", "FPS", "Protocol",
                            "RateControl", "Compression", "Bitrate", "LowFPS", "WithFPS", "LowRateControl",
                            "LowCompression", "LowBitrate", "EnableAudio", "EnableAudio_Record", "EnableTwoWayAudio",
                            "InputGain", "OutputGain"})
        removeAttribute(*cameras(), GetParam().entry, key);
    openPage(GetParam().family);
    // Without a stored Resolution no profile matches, so none is selected until the test picks
    // one.
    EXPECT_EQ(c().profile->currentIndex(), -1);
    choose(c().profile, 1);
    // 1024 and the 128 below fit the ranges of both families, so the range check cannot stop OK.
    c().bitrate->setText(QStringLiteral("1024"));
    c().lowBitrate->setText(QStringLiteral("128"));
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    Keys keys = namesOf(entry(index()));
    // Drops the attributes the entry had before; this works because ProfileID is the first key the
    // page adds.
    keys.erase(keys.begin(), std::find(keys.begin(), keys.end(), "ProfileID"));
    EXPECT_EQ(keys, (Keys{"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                          "Bitrate", "WithFPS", "LowFPS", "LowRateControl", "LowCompression", "LowBitrate",
                          "EnableAudio", "EnableAudio_Record", "EnableTwoWayAudio", "InputGain", "OutputGain"}));
    // The list index, and the codec as the camera spells it.
    EXPECT_EQ(stored("ProfileID"), "1");
    EXPECT_EQ(stored("Format"), "h264");
    EXPECT_EQ(stored("Resolution"), "1280x720");
}

INSTANTIATE_TEST_SUITE_P(Families, PixordZavioOrder,
                         ::testing::Values(OrderCase{Family::Pixord, "/root/Camera/Cam000"},
                                           OrderCase{Family::Zavio, "/root/Camera/Cam002"}),
                         [](const auto& info) { return std::string(familyName(info.param.family)); });

TEST_F(PixordZavioPage, PixordOKStoresWhatTheControlsShowAndCancelNothing) {
    const Attrs before = entry(kPixord);
    // Run twice so that Cancel and OK follow exactly the same edits; the second run opens a new
    // sheet on the document Cancel left.
    const auto edit = [this] {
        openPage(Family::Pixord);
        c().quality->setCurrentIndex(3);
        choose(c().protocol, 0);
        c().enableAudio->click();
    };
    edit();
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(entry(kPixord), before);

    edit();
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    // Some changes come from opening alone: FPS 25, bitrate 9000 and gain 12 were clamped to 15,
    // 8192 and 10, and the later 1280x720 profile makes it ProfileID 2 with mjpeg. Protocol row 0
    // is TCP, stored as its fixed position 1. Switching audio off also clears the record and
    // two-way keys.
    EXPECT_EQ(changedAttributes(before, entry(kPixord)),
              (std::vector<std::string>{"EnableAudio=0", "EnableAudio_Record=0", "EnableTwoWayAudio=0",
                                        "InputGain=10", "ProfileID=2", "Format=mjpeg", "FPS=15", "Protocol=1",
                                        "Compression=3", "Bitrate=8192"}));
}

TEST_F(PixordZavioPage, ZavioOKStoresQualityValuesAndGainIndexesAndCancelNothing) {
    const Attrs before = entry(kZavio);
    const auto edit = [this] {
        openPage(Family::Zavio);
        c().inputGain->setCurrentIndex(2);
        choose(c().profile, 1);
    };
    edit();
    // Ends the dialog without its Cancel button, the way Escape does; this path must leave the
    // entry alone as well.
    sheet->reject();
    EXPECT_EQ(entry(kZavio), before);

    edit();
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    // LowCompression changes without an edit because the stored 9 was clamped to 5 on opening.
    // Format is missing from the list since profiles 0 and 1 share the codec, and the gain is
    // stored as row 2, not by name.
    EXPECT_EQ(changedAttributes(before, entry(kZavio)),
              (std::vector<std::string>{"InputGain=2", "ProfileID=1", "Resolution=1280x720", "LowCompression=5"}));
}

struct PixordZavioRangeCase {
    const char* name;
    Family family;
    const char* bitrate;
    const char* lowBitrate;
    bool accepted;
    // Left empty in the refused rows, where the whole entry is compared instead.
    const char* storedBitrate;
    const char* storedLowBitrate;
};

class PixordZavioRange : public PixordZavioPage, public ::testing::WithParamInterface<PixordZavioRangeCase> {};

TEST_P(PixordZavioRange, BothBitratesAreCheckedBeforeAnyKeyIsWritten) {
    const PixordZavioRangeCase& rc = GetParam();
    // Chosen by the case and not by index(), because no page is open yet and index() would still
    // answer for PIXORD.
    const Attrs before = entry(rc.family == Family::Pixord ? kPixord : kZavio);
    openPage(rc.family);
    // A valid edit made along with the bitrates: if OK wrote keys before checking both ranges,
    // this one would already be in the entry after a refusal.
    choose(c().protocol, 2);
    c().bitrate->setText(QString::fromUtf8(rc.bitrate));
    c().lowBitrate->setText(QString::fromUtf8(rc.lowBitrate));
    if (!rc.accepted)
        answerer.expectBox(QStringLiteral("Error"), QStringLiteral("Over Range"));
    // The error box is expected before this click because the box opens while the click is being
    // handled.
    clickOk();
    EXPECT_EQ(answerer.pending(), 0u);
    // After a refusal the sheet stays open with the edits in it, so the operator can correct the
    // number.
    EXPECT_EQ(sheet->isVisible(), !rc.accepted);
    if (rc.accepted) {
        EXPECT_EQ(stored("Bitrate"), rc.storedBitrate);
        EXPECT_EQ(stored("LowBitrate"), rc.storedLowBitrate);
        EXPECT_EQ(stored("Protocol"), "3");
        return;
    }
    EXPECT_EQ(entry(index()), before);
}

// Both ends belong to the range: 8192 and 64 pass, while 8193, 63 and 769 fail by one. An empty
// edit reads as 0, below ZAVIO's minimum of 512. Trailing text is ignored, so "64kb" is stored as
// 64.
INSTANTIATE_TEST_SUITE_P(
    Edits, PixordZavioRange,
    ::testing::Values(PixordZavioRangeCase{"PixordNumbersInText", Family::Pixord, " 512ab", "64kb", true, "512", "64"},
                      PixordZavioRangeCase{"PixordBothMaxima", Family::Pixord, "8192", "1024", true, "8192", "1024"},
                      PixordZavioRangeCase{"PixordAboveTheMaximum", Family::Pixord, "8193", "100", false, "", ""},
                      PixordZavioRangeCase{"PixordLowBelowItsMinimum", Family::Pixord, "1000", "63", false, "", ""},
                      PixordZavioRangeCase{"ZavioEmptyReadsAsZero", Family::Zavio, "", "100", false, "", ""},
                      PixordZavioRangeCase{"ZavioLowAboveItsMaximum", Family::Zavio, "1000", "769", false, "", ""},
                      PixordZavioRangeCase{"ZavioBothMinima", Family::Zavio, "512", "64", true, "512", "64"}),
    [](const auto& info) { return std::string(info.param.name); });

// The edge cases of both pages, each a change of the support reply or the entry and what it shows.
struct PixordZavioEdgeCase {
    const char* name;
    Family family;
    // Runs before the sheet opens and gets the same documents that openPage serves and reads, so
    // its changes are what the page sees.
    std::function<void(CXmlObj& support, CXmlObj& cameras)> prepare;
    std::function<void(PixordZavioPage& test, const ParameterControls& c)> check;
};

class PixordZavioEdges : public PixordZavioPage, public ::testing::WithParamInterface<PixordZavioEdgeCase> {};

TEST_P(PixordZavioEdges, Shows) {
    GetParam().prepare(GetParam().family == Family::Pixord ? pixordSupport : zavioSupport, *cameras());
    openPage(GetParam().family);
    GetParam().check(*this, c());
}

// The index is the profile's row in the list, padded to three digits: 3 gives Resolution003. The
// buffer holds the fixed 24 characters plus the longest int.
void setWidth(CXmlObj& s, int index, const char* width) {
    char path[40];
    std::snprintf(path, sizeof path, "/root/Support/Resolution%03d", index);
    s.m_F_b_SetValue(path, "Width", width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PixordZavioEdges,
    ::testing::Values(
        PixordZavioEdgeCase{"PixordNoNarrowProfileLeavesEveryProfileFree", Family::Pixord,
                 [](CXmlObj& s, CXmlObj&) {
                     // 700 is too wide to count as narrow, so with both small profiles widened the
                     // page finds no low-stream profile.
                     setWidth(s, 3, "700");
                     setWidth(s, 4, "700");
                 },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     EXPECT_EQ(t.page->lowProfileIndex(), -1);
                     EXPECT_EQ(c.lowFps->count(), 31); // the defaults 0 to 30
                     choose(c.profile, 4);
                     EXPECT_FALSE(t.locked());
                 }},
        PixordZavioEdgeCase{"PixordUnmatchedResolutionOffersTheDefaultsAndKeepsTheProfileKeys", Family::Pixord,
                 [](CXmlObj&, CXmlObj& d) {
                     // The match compares the text exactly, so a capital X is enough to leave no
                     // profile selected.
                     d.m_F_b_SetValue(kPixordEntry, "Resolution", "1280X720");
                     d.m_F_b_SetValue(kPixordEntry, "WithFPS", "1");
                 },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     EXPECT_EQ(c.profile->currentIndex(), -1);
                     EXPECT_EQ(c.fps->count(), 31);
                     EXPECT_EQ(comboSelectedData(c.fps), 25);
                     // No profile change ran: both streams stay enabled, Low FPS follows FPS.
                     EXPECT_TRUE(c.quality->isEnabled());
                     EXPECT_TRUE(c.bitrate->isEnabled());
                     EXPECT_TRUE(c.withFps->isEnabled());
                     EXPECT_TRUE(c.lowBitrate->isEnabled());
                     EXPECT_FALSE(c.lowFps->isEnabled());
                     EXPECT_EQ(comboSelectedData(c.lowFps), 20); // 25 clamped into 5-20
                     t.clickOk();
                     EXPECT_FALSE(t.sheet->isVisible());
                     // With no row selected, OK leaves ProfileID, Format and Resolution as they
                     // were instead of writing -1 and empty texts over them.
                     EXPECT_EQ(t.stored("ProfileID"), "1");
                     EXPECT_EQ(t.stored("Format"), "h264");
                     EXPECT_EQ(t.stored("Resolution"), "1280X720");
                     EXPECT_EQ(t.stored("FPS"), "25");
                 }},
        PixordZavioEdgeCase{"PixordCompressionNamingNoLevelOpensOnTheFirst", Family::Pixord,
                 [](CXmlObj&, CXmlObj& d) { d.m_F_b_SetValue(kPixordEntry, "Compression", "7"); },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     // The levels sit in rows 0 to 3, so 7 names none. OK then writes the row
                     // shown, and the unknown value is replaced by 0.
                     EXPECT_EQ(c.quality->currentText(), QStringLiteral("Low"));
                     t.clickOk();
                     EXPECT_EQ(t.stored("Compression"), "0");
                 }},
        PixordZavioEdgeCase{"PixordNoProtocolStoresMinusOne", Family::Pixord,
                 [](CXmlObj& s, CXmlObj&) { s.m_F_b_SetValue("/root/Support", "Protocol", "0000"); },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     // With no protocol on offer nothing is selected, and OK stores that as -1
                     // instead of refusing.
                     EXPECT_EQ(c.protocol->count(), 0);
                     t.clickOk();
                     EXPECT_EQ(t.stored("Protocol"), "-1");
                 }},
        PixordZavioEdgeCase{"PixordHugeCountsAndRangesAreCut", Family::Pixord,
                 [](CXmlObj& s, CXmlObj&) {
                     s.m_F_b_SetValue("/root/Support/Quality", "Count", "5000000");
                     // The range from here to 5 would mean about two billion entries; the cap
                     // keeps the list at kMaxListEntries.
                     s.m_F_b_SetValue("/root/Support/OutputGain", "Min", "-2000000000");
                 },
                 [](PixordZavioPage&, const ParameterControls& c) {
                     EXPECT_EQ(c.quality->count(), devices::kMaxListEntries);
                     // Four levels have names in the reply, so row 4 exists because of the count
                     // but has an empty text.
                     EXPECT_EQ(c.quality->itemText(4), QString());
                     EXPECT_EQ(c.outputGain->count(), devices::kMaxListEntries);
                 }},
        PixordZavioEdgeCase{"ZavioDefaultProfileIsTheLowStreamWithoutANarrowProfile", Family::Zavio,
                 [](CXmlObj& s, CXmlObj& d) {
                     // With no profile narrow enough, ZAVIO falls back to the entry's
                     // DefaultProfileID; PIXORD in the same situation ends up with -1.
                     setWidth(s, 2, "1000");
                     setWidth(s, 3, "1000");
                     d.m_F_b_SetValue(kZavioEntry, "DefaultProfileID", "1");
                 },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     EXPECT_EQ(t.page->lowProfileIndex(), 1);
                     EXPECT_EQ(c.lowFps->count(), 25);
                     // The comparison includes equal width: 1280 against 1280 locks, 1000 locks as
                     // well, and just the 1920 of row 0 is wider and frees the stream.
                     choose(c.profile, 1); // as wide as the low stream
                     EXPECT_TRUE(t.locked());
                     choose(c.profile, 2); // 1000 is narrower
                     EXPECT_TRUE(t.locked());
                     choose(c.profile, 0);
                     EXPECT_FALSE(t.locked());
                 }},
        PixordZavioEdgeCase{"ZavioDefaultProfileBeyondTheListReadsTheDefaults", Family::Zavio,
                 [](CXmlObj& s, CXmlObj& d) {
                     setWidth(s, 2, "1000");
                     setWidth(s, 3, "1000");
                     // An entry the count does not include is never read.
                     s.m_F_b_SetValue("/root/Support/Resolution005", "Width", "100");
                     s.m_F_b_SetValue("/root/Support/Resolution005", "MaxFPS", "3");
                     // The list has rows 0 to 3, so 5 points outside it and the low stream gets
                     // the default range, 31 entries from 0 to 30.
                     d.m_F_b_SetValue(kZavioEntry, "DefaultProfileID", "5");
                 },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     EXPECT_EQ(t.page->lowProfileIndex(), -1);
                     EXPECT_EQ(c.lowFps->count(), 31);
                     choose(c.profile, 3);
                     EXPECT_FALSE(t.locked()); // compared against width 0
                 }},
        PixordZavioEdgeCase{"ZavioNegativeDefaultProfileReadsTheDefaults", Family::Zavio,
                 [](CXmlObj& s, CXmlObj& d) {
                     setWidth(s, 2, "1000");
                     setWidth(s, 3, "1000");
                     // A negative index is treated like one beyond the list: no low-stream profile
                     // and the default range.
                     d.m_F_b_SetValue(kZavioEntry, "DefaultProfileID", "-3");
                 },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     EXPECT_EQ(t.page->lowProfileIndex(), -1);
                     EXPECT_EQ(c.lowFps->count(), 31);
                 }},
        PixordZavioEdgeCase{"ZavioGainNotListedOpensOnTheFirstAndStoresZero", Family::Zavio,
                 [](CXmlObj&, CXmlObj& d) { d.m_F_b_SetValue(kZavioEntry, "InputGain", "7"); },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     // Three gains are listed, so a stored 7 matches no row. The first is
                     // selected, and OK replaces the 7 with its index 0.
                     EXPECT_EQ(c.inputGain->currentText(), QStringLiteral("Low"));
                     t.clickOk();
                     EXPECT_EQ(t.stored("InputGain"), "0");
                 }},
        PixordZavioEdgeCase{"ZavioNoOutputGainsStoresMinusOne", Family::Zavio,
                 [](CXmlObj& s, CXmlObj&) { s.m_F_b_SetValue("/root/Support/OutputGain", "Count", "0"); },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     // An empty gain list has no current row, so the stored index becomes -1.
                     EXPECT_EQ(c.outputGain->count(), 0);
                     t.clickOk();
                     EXPECT_EQ(t.stored("OutputGain"), "-1");
                 }},
        PixordZavioEdgeCase{"ZavioQualityBelowTheRangeSelectsTheMinimum", Family::Zavio,
                 [](CXmlObj&, CXmlObj& d) { d.m_F_b_SetValue(kZavioEntry, "Compression", "-4"); },
                 [](PixordZavioPage& t, const ParameterControls& c) {
                     // Numeric qualities are clamped to the nearer end of 1-5: -4 opens on 1, just
                     // as 9 opens on 5. PIXORD's named levels behave differently, since an unknown
                     // one opens on the first.
                     EXPECT_EQ(c.quality->currentText(), QStringLiteral("1"));
                     t.clickOk();
                     EXPECT_EQ(t.stored("Compression"), "1");
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dud::test
