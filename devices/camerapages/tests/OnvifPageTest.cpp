// The ONVIF parameter sheet against the fake recorder: video modes chosen by their size, the
// second stream bounded by the first narrow mode and locked below it, bitrate bounds where 0 is no
// bound, the audio encoders, and what OK and Cancel leave in the camera entry.
#include "camerapages/CDlgParameter_ONVIF.h"
#include "CameraPageTestSupport.h"
#include "setup/SetupWidgets.h"

#include <devices/CCamObj_ONVIF.h>

namespace dud::test {
namespace {

using devices::OnvifControls;
using devices::comboSelectedData;

constexpr int32_t kOnvif = 1; // the camera entry of the fixture
// Names the same entry as kOnvif, with the index written in three digits. The two constants must
// be changed together.
const std::string kOnvifEntry = "/root/Camera/Cam001";

// Binds the shared page fixture to the ONVIF sheet and its page. Changes to the support document
// or to the stored attributes belong before openPage(), since the tests check what the page made
// of them when it opened.
class OnvifPage : public FamilyPageTest<CDlgSetupPageParameter_ONVIF, CCamObj_ONVIF, CDlgParameter_ONVIF> {
public:
    OnvifPage() : FamilyPageTest("CameraXML_fiti_onvif.xml", "support_onvif.xml", kOnvif) {}
    // True only when As Above is checked and disabled and the three low-stream controls are
    // disabled too. A false result therefore means just that at least one of these differs, which
    // is why the tests of the free state also check As Above and Low FPS on their own.
    bool locked() const {
        return c().asAbove->isChecked() && !c().asAbove->isEnabled() && !c().lowFps->isEnabled() &&
               !c().lowQuality->isEnabled() && !c().lowBitrate->isEnabled();
    }
};

TEST_F(OnvifPage, OpensWithTheStoredValuesWithinTheChosenMode) {
    openPage();
    EXPECT_EQ(sheet->objectName(), QStringLiteral("CDlgSetupPageParameter_ONVIF"));
    EXPECT_EQ(page->objectName(), QStringLiteral("CDlgParameter_ONVIF"));
    EXPECT_EQ(supportRequests().back().query.at("vendorid"), "4");
    // The codec upper-cased, the resolution as the camera spells it.
    EXPECT_EQ(itemsOf(c().profile), QStringList({"H264 / 1920x1080", "H264 / 1280x720", "JPEG / 640x360"}));
    // The mode is found by the stored size: 1280x720 is the second item, so the index is 1.
    EXPECT_EQ(c().profile->currentIndex(), 1);
    // The low profile is the first mode narrow enough for the second stream, here the one of
    // 640x360. A width of 640 still counts and 641 does not, as an edge case further down shows.
    EXPECT_EQ(page->lowProfileIndex(), 2);
    EXPECT_EQ(c().fps->count(), 25);
    EXPECT_EQ(comboSelectedData(c().fps), 20);
    // The low lists come from the narrow mode and not from the chosen one, hence 15 rates here
    // against 25 for the main stream.
    EXPECT_EQ(c().lowFps->count(), 15);
    EXPECT_EQ(comboSelectedData(c().lowFps), 10);
    EXPECT_EQ(itemsOf(c().protocol), QStringList({"TCP", "UDP", "Muticast"}));
    EXPECT_EQ(c().protocol->currentText(), QStringLiteral("TCP"));
    EXPECT_EQ(c().quality->count(), 8);
    EXPECT_EQ(comboSelectedData(c().quality), 6);
    EXPECT_EQ(c().lowQuality->count(), 5);
    EXPECT_EQ(comboSelectedData(c().lowQuality), 3);
    EXPECT_EQ(c().bitrate->text(), QStringLiteral("3000"));
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("512"));
    EXPECT_FALSE(locked());
    EXPECT_FALSE(c().asAbove->isChecked());
    EXPECT_TRUE(c().lowFps->isEnabled());
    EXPECT_EQ(itemsOf(c().audioCodec), QStringList({"G711_64K", "AAC_32K", "AAC_64K"}));
    EXPECT_EQ(c().audioCodec->currentIndex(), 1);
    EXPECT_TRUE(c().enableAudio->isChecked());
    EXPECT_TRUE(c().audioCodec->isEnabled());
    EXPECT_TRUE(c().audioRecord->isEnabled());
    EXPECT_FALSE(c().audioRecord->isChecked());
    // Labels without ranges.
    EXPECT_EQ(c().bitrateLabel->text(), QStringLiteral("Bitrate : "));
    EXPECT_EQ(c().lowBitrateLabel->text(), QStringLiteral("Bitrate : "));
    EXPECT_EQ(c().lowFpsLabel->text(), QStringLiteral("FPS : "));
    EXPECT_EQ(c().asAbove->text(), QStringLiteral("As Above"));
    EXPECT_EQ(c().audioCodecLabel->text(), QStringLiteral("Codec : "));
    EXPECT_EQ(c().lowGroup->title(), QStringLiteral("Low Bitrate Setting"));
    // No rate control, no gains, no two-way audio.
    for (const char* name : {"RateControl", "LowRateControl", "InputGain", "OutputGain"})
        EXPECT_EQ(page->findChild<QComboBox*>(QString::fromLatin1(name)), nullptr) << name;
    // findChild also returns hidden widgets, so a null result proves that the control was not
    // created at all.
    EXPECT_EQ(page->findChild<QCheckBox*>(QStringLiteral("TwoWayAudio")), nullptr);
}

// `mode` is a position in the profile list: 0 is 1920x1080, 1 is 1280x720 and 2 is 640x360.
struct OnvifLockCase {
    int mode;
    bool locked;
    int fps; // FPS entries of the mode
};

// The parameter comes in through WithParamInterface because the fixture is already a GoogleTest
// test class. TestWithParam would add a second Test base.
class OnvifLock : public OnvifPage, public ::testing::WithParamInterface<OnvifLockCase> {};

TEST_P(OnvifLock, TheSecondStreamIsFreeOnlyAboveTheLowStreamWidth) {
    openPage();
    // Typed before the mode changes, so the later check can tell whether a change of mode, with or
    // without a lock, overwrites the operator's text.
    c().lowBitrate->setText(QStringLiteral("700"));
    choose(c().profile, GetParam().mode);
    EXPECT_EQ(locked(), GetParam().locked);
    EXPECT_EQ(c().fps->count(), GetParam().fps);
    // Low FPS keeps the low-stream entry's list; the Low Bitrate text is the operator's.
    EXPECT_EQ(c().lowFps->count(), 15);
    EXPECT_EQ(c().lowBitrate->text(), QStringLiteral("700"));
    // Going back to the middle mode must undo the lock completely. For the third case that
    // includes the check mark on As Above, which the lock had set.
    choose(c().profile, 1);
    EXPECT_FALSE(locked());
    EXPECT_FALSE(c().asAbove->isChecked());
    EXPECT_TRUE(c().lowFps->isEnabled());
}

// The modes 1920 and 1280 wide leave the second stream free. The third mode is the low profile
// itself, so there is nothing narrower to choose and the stream is locked.
INSTANTIATE_TEST_SUITE_P(Modes, OnvifLock,
                         ::testing::Values(OnvifLockCase{0, false, 30}, OnvifLockCase{1, false, 25}, OnvifLockCase{2, true, 15}));

TEST_F(OnvifPage, ALockedStreamShowsTheStoredLowRateUntilTheRateChanges) {
    openPage();
    choose(c().profile, 2);
    ASSERT_TRUE(locked());
    // The lock checks As Above but does not copy the rate, so the stored 10 stays until the main
    // rate changes.
    EXPECT_EQ(comboSelectedData(c().lowFps), 10);
    // A click on the disabled box changes nothing.
    page->OnBnClickedWithFps();
    EXPECT_EQ(comboSelectedData(c().lowFps), 10);
    // choose() takes a position, while comboSelectedData() gives the value. The list starts at 1,
    // so position 4 is a rate of 5, and the low rate follows although its box is disabled.
    choose(c().fps, 4);
    EXPECT_EQ(comboSelectedData(c().lowFps), 5);
    choose(c().fps, 14);
    EXPECT_EQ(comboSelectedData(c().lowFps), 15);
}

TEST_F(OnvifPage, ALockedStreamStoresAsAboveCheckedWithTheStoredLowRate) {
    openPage();
    choose(c().profile, 2);
    c().bitrate->setText(QStringLiteral("1000"));
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(stored(kOnvif, "WithFPS"), "1");
    // Written as 10 even though WithFPS is 1, because no rate was chosen after the lock set in.
    EXPECT_EQ(stored(kOnvif, "LowFPS"), "10");
    EXPECT_EQ(stored(kOnvif, "VEncoderWidth_M"), "640");
    // The codec is stored in lower case, although the profile list shows it as JPEG.
    EXPECT_EQ(stored(kOnvif, "Format"), "jpeg");
}

TEST_F(OnvifPage, AsAboveMakesLowFpsFollowWithinTheLowRange) {
    openPage();
    choose(c().fps, 24);
    // As Above is still unchecked, so the change of the main rate to 25 leaves the low rate alone.
    EXPECT_EQ(comboSelectedData(c().lowFps), 10);
    c().asAbove->click();
    EXPECT_FALSE(c().lowFps->isEnabled());
    // The main rate is 25 but the low list ends at 15, so the low rate takes its highest entry.
    EXPECT_EQ(comboSelectedData(c().lowFps), 15);
    choose(c().fps, 3);
    EXPECT_EQ(comboSelectedData(c().lowFps), 4);
    c().asAbove->click();
    EXPECT_TRUE(c().lowFps->isEnabled());
    // Clearing As Above frees the box but keeps the rate it last followed. It stays at 4 and does
    // not return to the stored 10.
    EXPECT_EQ(comboSelectedData(c().lowFps), 4);
}

TEST_F(OnvifPage, OKWritesTheSixteenKeysInOrder) {
    // The keys are removed first so that OK has to add them anew. Attributes that were still
    // present could keep their old places and hide the order of writing.
    for (const char* key : {"VEncoderWidth_M", "VEncoderHeight_M", "Format", "FPS", "Protocol", "Compression",
                            "Bitrate", "WithFPS", "LowFPS", "LowCompression", "LowBitrate", "EnableAudio",
                            "EnableAudio_Record", "AudioCodec", "AudioSampleRate", "AudioBitrate"})
        removeAttribute(*cameras(), kOnvifEntry, key);
    // The size goes last, so the written order shows after it.
    setStored("VEncoderWidth_M", "1280");
    // The size is put back because the page needs it to find the mode. Width comes before height,
    // the same order in which OK writes them.
    setStored("VEncoderHeight_M", "720");
    openPage();
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    Keys keys = namesOf(entry(kOnvif));
    // Drops the attributes that stand before the first written key. If that key were missing the
    // list would become empty, and the comparison below would fail.
    keys.erase(keys.begin(), std::find(keys.begin(), keys.end(), "VEncoderWidth_M"));
    EXPECT_EQ(keys, (Keys{"VEncoderWidth_M", "VEncoderHeight_M", "Format", "FPS", "Protocol", "Compression",
                          "Bitrate", "WithFPS", "LowFPS", "LowCompression", "LowBitrate", "EnableAudio",
                          "EnableAudio_Record", "AudioCodec", "AudioSampleRate", "AudioBitrate"}));
    EXPECT_EQ(stored(kOnvif, "Format"), "h264");
    // The removed bitrate is not written as 0 but raised to 64. The bounds test below shows the
    // same with a stored 10 under a minimum of 64.
    EXPECT_EQ(stored(kOnvif, "Bitrate"), "64");
    // With no stored codec the first encoder stays selected, and its sample rate of 8000 is stored
    // with it.
    EXPECT_EQ(stored(kOnvif, "AudioCodec"), "G711");
    EXPECT_EQ(stored(kOnvif, "AudioSampleRate"), "8000");
}

class OnvifClose : public OnvifPage, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(OnvifClose, OKStoresTheChoicesAndCancelNothing) {
    // Taken before the page opens, so that a write made while opening would also show up as a
    // change.
    const Attrs before = entry(kOnvif);
    openPage();
    // The mode must be chosen before the rate and the quality. Positions 29 and 9 exist in this
    // mode's lists, while the mode shown at opening has just 25 rates and 8 qualities.
    choose(c().profile, 0);
    choose(c().fps, 29);
    choose(c().quality, 9);
    // The unit after the number is allowed; OK stores the number alone, as 8000.
    c().bitrate->setText(QStringLiteral("8000 Kbps"));
    c().asAbove->click();
    choose(c().lowQuality, 0);
    c().audioRecord->click();
    choose(c().audioCodec, 2);
    close(GetParam().ok);
    EXPECT_EQ(changedAttributes(before, entry(kOnvif)), GetParam().changed);
}

// The list names just the attributes whose value differs. Format is absent because both modes are
// h264, and AudioCodec is absent because the second and third encoders are both AAC. LowFPS is 15
// and not 30 because As Above is limited by the low list.
INSTANTIATE_TEST_SUITE_P(
    Buttons, OnvifClose,
    ::testing::Values(CloseCase{"OK",
                                true,
                                {"VEncoderWidth_M=1920", "VEncoderHeight_M=1080", "FPS=30", "Compression=10",
                                 "Bitrate=8000", "WithFPS=1", "LowFPS=15", "LowCompression=1",
                                 "EnableAudio_Record=1", "AudioSampleRate=48000", "AudioBitrate=64000"}},
                      CloseCase{"Cancel", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// `stored` is the bitrate in the camera entry before the page opens and `shown` is what the box
// makes of it. `typed` then replaces the text before OK is clicked, so one row covers both the
// display and the check.
struct BoundsCase {
    const char* name;
    const char* minBitrate;
    const char* maxBitrate;
    const char* stored;
    const char* shown;
    const char* typed;
    bool low;            // typed into Low Bitrate (else Bitrate)
    const char* message; // null: OK passes
};

class OnvifBounds : public OnvifPage, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(OnvifBounds, ABoundOfZeroIsNoBound) {
    const BoundsCase& p = GetParam();
    // Resolution001 is the second mode, the one the page opens with, so these bounds apply without
    // choosing a profile.
    support.m_F_b_SetValue("/root/Support/Resolution001", "MinBitrate", p.minBitrate);
    support.m_F_b_SetValue("/root/Support/Resolution001", "MaxBitrate", p.maxBitrate);
    setStored("Bitrate", p.stored);
    // Taken after the bitrate was prepared, so that a refused OK is compared with the entry as the
    // page found it.
    const Attrs before = entry(kOnvif);
    openPage();
    EXPECT_EQ(c().bitrate->text(), QString::fromLatin1(p.shown));
    (p.low ? c().lowBitrate : c().bitrate)->setText(QString::fromLatin1(p.typed));
    if (p.message) {
        expectRefusedOk(QString::fromUtf8(p.message), before);
        // A refused OK stores nothing, so the checks for a closed sheet and a stored value do not
        // apply.
        return;
    }
    clickOk();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(stored(kOnvif, p.low ? "LowBitrate" : "Bitrate"), p.typed);
}

// With a minimum of 64 and no maximum, a stored 10 is shown as 64, 32 is refused and 100000
// passes. With a maximum of 4096 and no minimum, a stored 5000 is shown as 4096 and even -5
// passes. The bounds themselves are allowed: 4096 passes and 4097 does not. The message prints an
// absent bound as 0.
INSTANTIATE_TEST_SUITE_P(
    Bounds, OnvifBounds,
    ::testing::Values(BoundsCase{"NoBoundsShowAndPassAnything", "0", "0", "999999", "999999", "123456", false, nullptr},
                      BoundsCase{"OnlyAMinimumFailsBelowIt", "64", "0", "10", "64", "32", false, "Over Range (64 ~ 0)"},
                      BoundsCase{"OnlyAMinimumPassesAnythingAbove", "64", "0", "10", "64", "100000", false, nullptr},
                      BoundsCase{"OnlyAMaximumClampsTheShownValue", "0", "4096", "5000", "4096", "-5", false, nullptr},
                      BoundsCase{"TheMaximumIsIncluded", "64", "4096", "3000", "3000", "4096", false, nullptr},
                      BoundsCase{"AboveTheMaximum", "64", "4096", "3000", "3000", "4097", false,
                                 "Over Range (64 ~ 4096)"},
                      BoundsCase{"TheLowBitrateHasTheSameBounds", "64", "4096", "3000", "3000", "5000", true,
                                 "Over Range (64 ~ 4096)"}),
    [](const auto& info) { return std::string(info.param.name); });

// `prepare` runs before the page opens and `check` runs after it. Both receive the test object
// because the lambdas are not members of the fixture, so whatever they use there must be public.
struct OnvifEdgeCase {
    const char* name;
    std::function<void(CXmlObj& support, OnvifPage& test)> prepare;
    std::function<void(OnvifPage& test, const OnvifControls& c)> check;
};

class OnvifEdges : public OnvifPage, public ::testing::WithParamInterface<OnvifEdgeCase> {};

TEST_P(OnvifEdges, Shows) {
    GetParam().prepare(support, *this);
    openPage();
    GetParam().check(*this, c());
}

// Writes an encoder entry under its three-digit name, so index 1 becomes Audio001. The sample rate
// is not touched and keeps the fixture's value, which one case uses to tell which entry was
// chosen.
void setAudio(CXmlObj& s, int index, const char* codec, const char* bitrate) {
    char path[32];
    std::snprintf(path, sizeof path, "/root/Support/Audio%03d", index);
    s.m_F_b_SetValue(path, "Codec", codec);
    s.m_F_b_SetValue(path, "Bitrate", bitrate);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnvifEdges,
    ::testing::Values(
        OnvifEdgeCase{"ASizeOfNoModeLeavesNoSelectionEmptyRangesAndALock",
                 [](CXmlObj&, OnvifPage& t) { t.setStored("VEncoderWidth_M", "1281"); },
                 [](OnvifPage& t, const OnvifControls& c) {
                     // No mode is 1281 wide, so nothing is selected. The lists fall back to a
                     // single 0, the bitrate is shown without bounds, and the second stream is
                     // locked.
                     EXPECT_EQ(c.profile->currentIndex(), -1);
                     EXPECT_EQ(itemsOf(c.fps), QStringList({"0"}));
                     EXPECT_EQ(itemsOf(c.quality), QStringList({"0"}));
                     EXPECT_EQ(c.bitrate->text(), QStringLiteral("3000"));
                     EXPECT_TRUE(t.locked());
                     // OK keeps the stored size and codec rather than empty ones.
                     t.clickOk();
                     EXPECT_FALSE(t.sheet->isVisible());
                     EXPECT_EQ(t.stored(kOnvif, "VEncoderWidth_M"), "1281");
                     EXPECT_EQ(t.stored(kOnvif, "VEncoderHeight_M"), "720");
                     EXPECT_EQ(t.stored(kOnvif, "Format"), "h264");
                     // The rate is read from its list, whose one entry is 0, so it is written as 0
                     // while size and codec keep their stored values.
                     EXPECT_EQ(t.stored(kOnvif, "FPS"), "0");
                 }},
        OnvifEdgeCase{"ALaterModeOfTheSameSizeWins",
                 [](CXmlObj& s, OnvifPage&) {
                     // The count is raised together with the new element, so that index 3 lies
                     // within it.
                     s.m_F_b_SetValue("/root/Support/Resolution", "Count", "4");
                     s.m_F_b_SetValue("/root/Support/Resolution003", "Codec", "h265");
                     s.m_F_b_SetValue("/root/Support/Resolution003", "Resolution", "1280x720");
                     s.m_F_b_SetValue("/root/Support/Resolution003", "Width", "1280");
                     s.m_F_b_SetValue("/root/Support/Resolution003", "Height", "720");
                 },
                 [](OnvifPage& t, const OnvifControls& c) {
                     // Positions 1 and 3 both have the stored size, and the later one is selected.
                     // The stored format h265 further down confirms it, since position 1 would
                     // give h264.
                     EXPECT_EQ(c.profile->currentIndex(), 3);
                     // No MaxFPS: only 0; no bounds: the stored bitrate as it is.
                     EXPECT_EQ(itemsOf(c.fps), QStringList({"0"}));
                     EXPECT_EQ(t.page->lowProfileIndex(), 2);
                     t.clickOk();
                     EXPECT_EQ(t.stored(kOnvif, "Format"), "h265");
                 }},
        OnvifEdgeCase{"NoNarrowModeLeavesTheLowDefaultsAndEveryModeFree",
                 [](CXmlObj& s, OnvifPage&) { s.m_F_b_SetValue("/root/Support/Resolution002", "Width", "641"); },
                 [](OnvifPage& t, const OnvifControls& c) {
                     // With a width of 641 no mode is narrow enough, so there is no low profile.
                     // The low rate list then has its default of 31 entries, and the lock does not
                     // apply even to the mode that was locked before.
                     EXPECT_EQ(t.page->lowProfileIndex(), -1);
                     EXPECT_EQ(c.lowFps->count(), 31);
                     EXPECT_EQ(itemsOf(c.lowQuality), QStringList({"0"}));
                     choose(c.profile, 2);
                     EXPECT_FALSE(t.locked());
                 }},
        OnvifEdgeCase{"AudioEntriesShowKilobitsRoundedDown",
                 [](CXmlObj& s, OnvifPage&) { setAudio(s, 1, "AAC", "999"); },
                 [](OnvifPage&, const OnvifControls& c) {
                     // The bitrate is divided by 1000 without rounding up: 999 gives 0K and 64000
                     // gives 64K.
                     EXPECT_EQ(itemsOf(c.audioCodec), QStringList({"G711_64K", "AAC_0K", "AAC_64K"}));
                 }},
        OnvifEdgeCase{"AStoredCodecInNoEntryLeavesTheFirst",
                 [](CXmlObj&, OnvifPage& t) { t.setStored("AudioCodec", "OPUS"); },
                 [](OnvifPage&, const OnvifControls& c) { EXPECT_EQ(c.audioCodec->currentIndex(), 0); }},
        OnvifEdgeCase{"AnEqualCodecGoesBeforeAnEntryContainingIt",
                 [](CXmlObj& s, OnvifPage& t) {
                     setAudio(s, 0, "G711A", "64000");
                     setAudio(s, 2, "G711", "64000");
                     t.setStored("AudioCodec", "G711");
                 },
                 [](OnvifPage& t, const OnvifControls& c) {
                     // The text of entry 0 now starts with G711A and also contains "G711", so a
                     // plain text search would stop there. An equal codec is looked for first and
                     // gives entry 2.
                     EXPECT_EQ(c.audioCodec->currentIndex(), 2);
                     t.clickOk();
                     EXPECT_EQ(t.stored(kOnvif, "AudioCodec"), "G711");
                     // Entry 2 keeps the sample rate it had as an AAC encoder, so 48000 proves
                     // that its values were stored and not those of another G711 entry.
                     EXPECT_EQ(t.stored(kOnvif, "AudioSampleRate"), "48000");
                 }},
        OnvifEdgeCase{"APartOfAnEntryTextFindsIt",
                 [](CXmlObj&, OnvifPage& t) { t.setStored("AudioCodec", "_64K"); },
                 [](OnvifPage&, const OnvifControls& c) { EXPECT_EQ(c.audioCodec->currentIndex(), 0); }},
        OnvifEdgeCase{"NoEncoderDisablesAudioAndStoresNoCodec",
                 [](CXmlObj& s, OnvifPage&) { s.m_F_b_SetValue("/root/Support/Audio", "Count", "0"); },
                 [](OnvifPage& t, const OnvifControls& c) {
                     EXPECT_EQ(c.audioCodec->count(), 0);
                     for (QWidget* w : {static_cast<QWidget*>(c.enableAudio), static_cast<QWidget*>(c.audioCodec),
                                        static_cast<QWidget*>(c.audioRecord)})
                         EXPECT_FALSE(w->isEnabled());
                     EXPECT_FALSE(c.enableAudio->isChecked());
                     // The rule is idle while its box is disabled.
                     c.enableAudio->setChecked(true);
                     t.page->OnBnClickedEnableAudio();
                     EXPECT_FALSE(c.audioRecord->isEnabled());
                     // Puts the box back to the state the page gave it, so that OK stores
                     // EnableAudio as 0 and not the value forced for the check above.
                     c.enableAudio->setChecked(false);
                     const Attrs before = t.entry(kOnvif);
                     t.clickOk();
                     // Just the enable flag changes. The stored codec, sample rate and bitrate
                     // stay as they were instead of being overwritten with empty values.
                     EXPECT_EQ(changedAttributes(before, t.entry(kOnvif)),
                               (std::vector<std::string>{"EnableAudio=0"}));
                 }},
        OnvifEdgeCase{"HugeRangesAreCut",
                 [](CXmlObj& s, OnvifPage&) {
                     s.m_F_b_SetValue("/root/Support/Resolution001", "MaxQuality", "2000000000");
                     s.m_F_b_SetValue("/root/Support/Audio", "Count", "5000");
                 },
                 [](OnvifPage&, const OnvifControls& c) {
                     // A support document can name any number, so the lists stop at
                     // kMaxListEntries. Without the cut, this quality limit would ask for two
                     // billion items in one combo box.
                     EXPECT_EQ(c.quality->count(), devices::kMaxListEntries);
                     EXPECT_EQ(c.audioCodec->count(), devices::kMaxListEntries);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dud::test
