/*
 * Fills a camera parameter page with two video streams from the support ranges and stored
 * settings, and writes the choices back when applied. Opening the page fills the lists and keeps
 * the ranges in members, then runs the profile and audio handlers to settle which controls are
 * enabled. The profile handler reloads stored stream values and clamps them to those ranges, so it
 * must not run before they are filled. Applying checks both bitrates first and stores afterwards.
 */
#include "CDlgParameter_DYNACOLOR.h"

#include "setup/SetupWidgets.h"

#include <devices/CCamObj_DYNACOLOR.h>
#include <devices/CWndNvrEmbedded.h>
#include <platform/LeadingNumber.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace dud::devices;

CDlgParameter_DYNACOLOR::CDlgParameter_DYNACOLOR(CCamObj_DYNACOLOR* camera)
    : ParameterPage(camera, "CDlgParameter_DYNACOLOR") {
    m_ctl.build(this);
    m_ctl.connectHandlers(this);
}

CDlgParameter_DYNACOLOR::~CDlgParameter_DYNACOLOR() = default;

void CDlgParameter_DYNACOLOR::onInitDialog() {
    if (!openDocuments())
        return;
    const int32_t selected = fillResolutionProfiles(m_ctl.profile, false);
    // Kept for the width comparison in OnCbnSelchangeProfile, which decides whether the second
    // stream can be edited.
    m_nLowProfile = firstNarrowProfile();
    m_ctl.profile->setCurrentIndex(selected);

    fillProtocolList(m_ctl.protocol, supportText("/root/Support", "Protocol"), storedInt("Protocol", 1));

    const ValueRange fps{supportInt("/root/Support/Resolution", "MinFPS", 0),
                         supportInt("/root/Support/Resolution", "MaxFPS", 0)};
    // Both rate lists are filled from one range, so the same index means the same rate in each;
    // followFps depends on this.
    m_fps = fillRangeList(m_ctl.fps, fps, "FPS");
    fillRangeList(m_ctl.lowFps, fps, "low FPS");
    selectStoredFps();

    fillRateControlLists(m_ctl.rateControl, m_ctl.lowRateControl, supportText("/root/Support", "RateControl"),
                         storedInt("RateControl", 0), storedInt("LowRateControl", 0));

    // The returned range is kept because a profile change clamps the stored quality again.
    m_quality = fillRangeList(m_ctl.quality, supportMinMax("/root/Support/Quality_M"), "quality");
    selectClamped(m_ctl.quality, storedInt("Compression", 0), m_quality);
    m_lowQuality = fillRangeList(m_ctl.lowQuality, supportMinMax("/root/Support/Quality_S"), "low quality");
    selectClamped(m_ctl.lowQuality, storedInt("LowCompression", 0), m_lowQuality);

    m_bitrate = supportMinMax("/root/Support/Bitrate_M");
    m_lowBitrate = supportMinMax("/root/Support/Bitrate_S");
    // A stored value outside the range is pulled to its nearest end: with a range of 64 to 4096, a
    // stored 0 shows as 64.
    m_ctl.bitrate->setText(QString::number(clampInto(storedInt("Bitrate", 0), m_bitrate)));
    m_ctl.lowBitrate->setText(QString::number(clampInto(storedInt("LowBitrate", 0), m_lowBitrate)));

    // The gain ranges stay local because a profile change does not reload the gains.
    const ValueRange inputGain = fillRangeList(m_ctl.inputGain, supportMinMax("/root/Support/InputGain"), "input gain");
    selectClamped(m_ctl.inputGain, storedInt("InputGain", 0), inputGain);
    const ValueRange outputGain =
        fillRangeList(m_ctl.outputGain, supportMinMax("/root/Support/OutputGain"), "output gain");
    selectClamped(m_ctl.outputGain, storedInt("OutputGain", 0), outputGain);

    showAudioBoxes(m_ctl);

    OnCbnSelchangeProfile();
    OnBnClickedEnableAudio();

    // The ranges do not depend on the resolution: the labels are set once.
    m_ctl.setTexts(m_pNvrEmbedded);
    ParameterControls::setBitrateText(m_ctl.bitrateLabel, m_pNvrEmbedded, m_bitrate);
    ParameterControls::setBitrateText(m_ctl.lowBitrateLabel, m_pNvrEmbedded, m_lowBitrate);
}

// The check box is set before the low list because it decides where the low rate comes from: the
// first list's index or the stored LowFPS. The second branch leaves the low list's enabled state
// alone; OnBnClickedWithFps enables it.
void CDlgParameter_DYNACOLOR::selectStoredFps() {
    selectClamped(m_ctl.fps, storedInt("FPS", 0), m_fps);
    m_ctl.withFps->setChecked(storedInt("WithFPS", 0) != 0);
    if (m_ctl.withFps->isChecked())
        followFps();
    else
        selectClamped(m_ctl.lowFps, storedInt("LowFPS", 0), m_fps);
}

void CDlgParameter_DYNACOLOR::followFps() {
    m_ctl.lowFps->setCurrentIndex(m_ctl.fps->currentIndex());
    m_ctl.lowFps->setEnabled(false);
}

// Choosing another resolution puts the stored stream values back, so unsaved edits to them are
// lost, while the gains keep theirs.
void CDlgParameter_DYNACOLOR::OnCbnSelchangeProfile() {
    const int32_t selected = m_ctl.profile->currentIndex();
    selectStoredFps();
    selectDataOrFirst(m_ctl.rateControl, storedInt("RateControl", 0));
    selectDataOrFirst(m_ctl.lowRateControl, storedInt("LowRateControl", 0));
    selectClamped(m_ctl.quality, storedInt("Compression", 0), m_quality);
    selectClamped(m_ctl.lowQuality, storedInt("LowCompression", 0), m_lowQuality);
    m_ctl.bitrate->setText(QString::number(clampInto(storedInt("Bitrate", 0), m_bitrate)));
    m_ctl.lowBitrate->setText(QString::number(clampInto(storedInt("LowBitrate", 0), m_lowBitrate)));

    const int32_t width = dud::platform::leadingInt(profileText(selected, "Width"));
    const int32_t lowWidth = profileInt(m_nLowProfile, "Width", 0);
    // The second stream opens only for a strictly wider main picture: 1280 against 640 enables its
    // controls, 640 against 640 locks them.
    if (width > lowWidth) {
        for (QWidget* w : {static_cast<QWidget*>(m_ctl.withFps), static_cast<QWidget*>(m_ctl.lowRateControl),
                           static_cast<QWidget*>(m_ctl.lowQuality), static_cast<QWidget*>(m_ctl.lowBitrate)})
            w->setEnabled(true);
    } else {
        m_ctl.lockSecondStream();
    }
    if (m_ctl.withFps->isChecked())
        m_ctl.lowFps->setCurrentIndex(m_ctl.fps->currentIndex());
    OnCbnSelchangeRateControl();
    // Must follow the enabling or locking above, since it returns early while the check box is
    // disabled.
    OnBnClickedWithFps();
    OnCbnSelchangeLowRateControl();
}

void CDlgParameter_DYNACOLOR::OnCbnSelchangeFps() {
    if (m_ctl.withFps->isChecked())
        m_ctl.lowFps->setCurrentIndex(m_ctl.fps->currentIndex());
}

void CDlgParameter_DYNACOLOR::OnCbnSelchangeRateControl() {
    m_ctl.applyRateControl();
}

void CDlgParameter_DYNACOLOR::OnCbnSelchangeLowRateControl() {
    m_ctl.applyLowRateControl();
}

void CDlgParameter_DYNACOLOR::OnBnClickedWithFps() {
    if (!m_ctl.withFps->isEnabled())
        return;
    // Unchecking only frees the low list; it keeps the rate it was following until the user picks
    // another.
    if (m_ctl.withFps->isChecked())
        followFps();
    else
        m_ctl.lowFps->setEnabled(true);
}

void CDlgParameter_DYNACOLOR::OnBnClickedEnableAudio() {
    m_ctl.applyEnableAudio();
}

bool CDlgParameter_DYNACOLOR::onApply() {
    if (!documentsReady())
        return false;
    // Both edits are checked before anything is written, so a refused OK leaves the entry whole.
    int32_t bitrate = 0;
    int32_t lowBitrate = 0;
    if (!checkBitrate(m_ctl.bitrate, m_bitrate, &bitrate) || !checkBitrate(m_ctl.lowBitrate, m_lowBitrate, &lowBitrate))
        return false;
    const int32_t selected = m_ctl.profile->currentIndex();
    // Without a chosen resolution the stored one stays rather than an empty one.
    if (selected >= 0)
        store("Resolution", profileText(selected, "Resolution"));
    // Takes the numbers the checks delivered, so the edit texts are not parsed a second time here.
    storeStreamsByItemData(m_ctl, bitrate, lowBitrate);
    return true;
}
