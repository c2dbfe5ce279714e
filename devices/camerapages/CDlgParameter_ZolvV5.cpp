/*
 * Fills the page from the stored entry and the camera's profile entries, keeps dependent controls
 * in step while the operator changes them, and writes the result back on OK. onInitDialog finds
 * the rows of the stored and default profiles, fills the lists, then runs OnCbnSelchangeProfile
 * and OnBnClickedEnableAudio, so the opening state passes through the rules of a later change. The
 * main stream's ranges follow the row of the profile list, while the second stream takes its
 * ranges from m_nLowProfile. The virtual bitrate methods let a derived page alter texts and checks
 * without repeating this sequence.
 */
#include "CDlgParameter_ZolvV5.h"

#include "setup/SetupWidgets.h"

#include <devices/CCamObj_ZolvV5.h>
#include <devices/CWndNvrEmbedded.h>
#include <platform/LeadingNumber.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace dud::devices;

namespace {
// The gain shown when the stored one is outside the list.
constexpr int32_t kDefaultGain = 90;
} // namespace

CDlgParameter_ZolvV5::CDlgParameter_ZolvV5(CCamObj_ZolvV5* camera)
    : CDlgParameter_ZolvV5(camera, "CDlgParameter_ZolvV5") {}

CDlgParameter_ZolvV5::CDlgParameter_ZolvV5(CCamObj_Base* camera, const char* className)
    : ParameterPage(camera, className) {
    // The controls have to exist before connectHandlers can attach to them.
    m_ctl.build(this);
    m_ctl.connectHandlers(this);
}

CDlgParameter_ZolvV5::~CDlgParameter_ZolvV5() = default;

ValueRange CDlgParameter_ZolvV5::fpsRange(int32_t index) const {
    return {profileInt(index, "MinFPS", 0), profileInt(index, "MaxFPS", 30)};
}

ValueRange CDlgParameter_ZolvV5::bitrateRange(int32_t index) const {
    return {profileInt(index, "MinBitrate", 0), profileInt(index, "MaxBitrate", 0)};
}

void CDlgParameter_ZolvV5::onInitDialog() {
    if (!openDocuments())
        return;
    const int32_t profileId = storedInt("ProfileID", 0);
    const int32_t defaultId = storedInt("DefaultProfileID", 0);
    // Without a match the page starts from the entry at the default profile's number.
    int32_t chosen = defaultId;
    // Without a match selected stays -1, so the list shows no choice, while chosen still names an
    // entry for the ranges. With IDs 3, 7 and 9, a stored 7 sets both to 1; a stored 5 leaves
    // selected at -1 and chosen at defaultId.
    int32_t selected = -1;
    m_ctl.profile->clear();
    const int32_t count = profileCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = profileInt(i, "ProfileID", 0);
        const std::string text = profileText(i, "Codec") + " / " + profileText(i, "Resolution");
        // The item carries the profile ID as its data, but the handlers use the row as the profile
        // index, so the rows must stay in the order of the camera's profiles.
        m_ctl.profile->addItem(QString::fromStdString(text).toUpper(), id);
        // A later match replaces an earlier one.
        if (id == profileId)
            chosen = selected = i;
        // If no entry has the default ID, m_nLowProfile keeps the value it had before the loop.
        if (id == defaultId)
            m_nLowProfile = i;
    }
    // QComboBox makes the first item added to an empty list current, so this call is also what
    // clears that choice when selected is -1.
    m_ctl.profile->setCurrentIndex(selected);

    fillProtocolList(m_ctl.protocol, supportText("/root/Support", "Protocol"), storedInt("Protocol", 1));

    m_fpsRange = fillRangeList(m_ctl.fps, fpsRange(chosen), "FPS");
    m_lowFpsRange = fillRangeList(m_ctl.lowFps, fpsRange(m_nLowProfile), "low FPS");
    selectStoredFps();

    fillRateControlLists(m_ctl.rateControl, m_ctl.lowRateControl, supportText("/root/Support", "RateControl"),
                         storedInt("RateControl", 0), storedInt("LowRateControl", 0));

    for (QComboBox* list : {m_ctl.quality, m_ctl.lowQuality, m_ctl.inputGain, m_ctl.outputGain})
        fillPercentList(list);
    selectPercent(m_ctl.quality, storedInt("Compression", 0));
    selectPercent(m_ctl.lowQuality, storedInt("LowCompression", 0));

    // Has to follow the filling of the rate-control lists, because an override may choose its text
    // by the selected rate control, as the ZolvV6 page does.
    initBitrates(chosen);

    for (auto [list, key] : {std::pair{m_ctl.inputGain, "InputGain"}, std::pair{m_ctl.outputGain, "OutputGain"}}) {
        const int32_t gain = storedInt(key, 1);
        // A stored gain of 0 or 150 is replaced by 90; 1 and 100 still count as valid.
        selectPercent(list, gain >= 1 && gain <= 100 ? gain : kDefaultGain);
    }
    showAudioBoxes(m_ctl);

    // With a profile selected this sets the main bitrate again through profileBitrates; with none
    // it returns at once and the text from initBitrates stands.
    OnCbnSelchangeProfile();
    OnBnClickedEnableAudio();

    m_ctl.setTexts(m_pNvrEmbedded);
    // Set here as well as in restoreStreamValues, which is not reached when no profile matched.
    ParameterControls::setBitrateText(m_ctl.bitrateLabel, m_pNvrEmbedded, bitrateRange(chosen));
    ParameterControls::setBitrateText(m_ctl.lowBitrateLabel, m_pNvrEmbedded, bitrateRange(m_nLowProfile));
}

// The main edit starts from the chosen profile's own bitrate, the second one from the stored
// "LowBitrate".
void CDlgParameter_ZolvV5::initBitrates(int32_t chosen) {
    m_ctl.bitrate->setText(QString::number(clampInto(profileInt(chosen, "Bitrate", 0), bitrateRange(chosen))));
    m_ctl.lowBitrate->setText(
        QString::number(clampInto(storedInt("LowBitrate", 0), bitrateRange(m_nLowProfile))));
}

// Shows the profile's text as it is, without clamping. The second edit is left alone because its
// profile does not change with the main one.
void CDlgParameter_ZolvV5::profileBitrates(int32_t selected) {
    m_ctl.bitrate->setText(QString::fromStdString(profileText(selected, "Bitrate")));
}

void CDlgParameter_ZolvV5::restoreStreamValues(int32_t selected) {
    // Rate Control is put back before profileBitrates runs, since an override reads the selection
    // to pick its text.
    selectDataOrFirst(m_ctl.rateControl, storedInt("RateControl", 0));
    selectPercent(m_ctl.quality, storedInt("Compression", 0));
    profileBitrates(selected);
    ParameterControls::setBitrateText(m_ctl.bitrateLabel, m_pNvrEmbedded, bitrateRange(selected));
}

bool CDlgParameter_ZolvV5::checksBitrate(int32_t) const {
    return true;
}

void CDlgParameter_ZolvV5::OnCbnSelchangeProfile() {
    const int32_t selected = m_ctl.profile->currentIndex();
    if (selected < 0)
        return;
    // The stored stream values come back: unsaved choices of FPS, With FPS, Low FPS, Rate Control
    // and Quality are dropped.
    m_fpsRange = fillRangeList(m_ctl.fps, fpsRange(selected), "FPS");
    // Must follow the refill above, as the stored FPS is selected against the new m_fpsRange.
    selectStoredFps();
    restoreStreamValues(selected);

    // The second stream runs on the default profile; it can be tuned only below the main one.
    const int32_t lowWidth = profileInt(m_nLowProfile, "Width", 0);
    const int32_t width = dud::platform::leadingInt(profileText(selected, "Width"));
    // The comparison is strict: a default profile 640 wide under a chosen 1920 can be tuned, while
    // equal widths lock the second stream.
    if (lowWidth < width) {
        m_ctl.withFps->setEnabled(true);
        m_ctl.lowRateControl->setEnabled(true);
    } else {
        m_ctl.lockSecondStream();
    }
    // The handlers run after the enabling or locking above, because OnBnClickedWithFps does
    // nothing while its box is disabled. The rate-control handlers are virtual, so a derived page
    // refreshes its texts here too.
    OnCbnSelchangeFps();
    OnCbnSelchangeRateControl();
    OnBnClickedWithFps();
    OnCbnSelchangeLowRateControl();
}

void CDlgParameter_ZolvV5::selectStoredFps() {
    selectClamped(m_ctl.fps, storedInt("FPS", 0), m_fpsRange);
    showStoredLowFps(m_ctl.withFps, m_ctl.fps, m_ctl.lowFps, storedInt("WithFPS", 0), storedInt("LowFPS", 0),
                     m_lowFpsRange);
}

void CDlgParameter_ZolvV5::OnCbnSelchangeFps() {
    // While With FPS is unchecked, a new FPS leaves Low FPS as it is.
    if (m_ctl.withFps->isChecked())
        applyWithFpsRule(m_ctl.withFps, m_ctl.fps, m_ctl.lowFps, m_lowFpsRange);
}

void CDlgParameter_ZolvV5::OnCbnSelchangeRateControl() {
    m_ctl.applyRateControl();
}

void CDlgParameter_ZolvV5::OnCbnSelchangeLowRateControl() {
    m_ctl.applyLowRateControl();
}

void CDlgParameter_ZolvV5::OnBnClickedWithFps() {
    // OnCbnSelchangeProfile calls this directly, also when the box is disabled, and the rule must
    // not run then.
    if (!m_ctl.withFps->isEnabled())
        return;
    applyWithFpsRule(m_ctl.withFps, m_ctl.fps, m_ctl.lowFps, m_lowFpsRange);
}

void CDlgParameter_ZolvV5::OnBnClickedEnableAudio() {
    m_ctl.applyEnableAudio();
}

bool CDlgParameter_ZolvV5::onApply() {
    if (!documentsReady())
        return false;
    const int32_t selected = m_ctl.profile->currentIndex();
    // Both edits are checked before anything is written, so a refused OK leaves the entry whole.
    const bool checkMain = checksBitrate(comboSelectedData(m_ctl.rateControl));
    // Each stream is asked with its own rate control, so under an override one edit can be checked
    // while the other is not.
    const bool checkLow = checksBitrate(comboSelectedData(m_ctl.lowRateControl));
    int32_t bitrate = 0;
    int32_t lowBitrate = 0;
    if (checkMain && !checkBitrate(m_ctl.bitrate, bitrateRange(selected), &bitrate))
        return false;
    if (checkLow && !checkBitrate(m_ctl.lowBitrate, bitrateRange(m_nLowProfile), &lowBitrate))
        return false;
    // Without a chosen profile the stored one stays rather than an empty one.
    if (selected >= 0) {
        store("ProfileID", profileText(selected, "ProfileID"));
        store("Format", profileText(selected, "Codec"));
        store("Resolution", profileText(selected, "Resolution"));
    }
    // From here on the keys are written even when no profile is chosen.
    store("FPS", comboSelectedData(m_ctl.fps));
    store("Protocol", comboSelectedData(m_ctl.protocol));
    store("RateControl", comboSelectedData(m_ctl.rateControl));
    store("Compression", percentValue(m_ctl.quality));
    // A checked bitrate goes out as the number it was read as, never as the typed text.
    store("Bitrate", checkMain ? std::to_string(bitrate) : m_ctl.bitrate->text().toStdString());
    store("WithFPS", m_ctl.withFps->isChecked() ? 1 : 0);
    store("LowFPS", comboSelectedData(m_ctl.lowFps));
    store("LowRateControl", comboSelectedData(m_ctl.lowRateControl));
    store("LowCompression", percentValue(m_ctl.lowQuality));
    store("LowBitrate", checkLow ? std::to_string(lowBitrate) : m_ctl.lowBitrate->text().toStdString());
    storeAudioBoxes(m_ctl.enableAudio, m_ctl.audioRecord, m_ctl.twoWayAudio);
    store("InputGain", percentValue(m_ctl.inputGain));
    store("OutputGain", percentValue(m_ctl.outputGain));
    return true;
}
