/*
 * Edits two streams and the audio encoder, taking the limits from the video modes in the support
 * reply and the current values from the stored entry. onInitDialog finds the stored mode and the
 * low-stream mode and fills the lists; the handlers then rely on that low-stream mode and on the
 * low FPS range. Choosing a mode rebuilds the main stream's lists and decides whether the second
 * stream is open, and the As Above rule follows from that. onApply checks both bitrates before it
 * writes, and identifies the audio encoder by its entry index instead of its text.
 */
#include "CDlgParameter_ONVIF.h"

#include "ParameterLayout.h"
#include "setup/SetupTexts.h"
#include "setup/SetupWidgets.h"
#include "SupportLists.h"

#include <devices/CCamObj_ONVIF.h>
#include <devices/CWndNvrEmbedded.h>
#include <platform/LeadingNumber.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using namespace dud::devices;

namespace dud::devices {

void OnvifControls::build(QWidget* page) {
    // No Rate Control is built here, and the plain "Bitrate" label carries no range because the
    // bounds change with the video mode.
    buildMainStream(page, false, QStringLiteral("Bitrate"));
    // Room for a codec and a resolution such as "H264 / 1920x1080" before the list is filled.
    profile->setMinimumContentsLength(18);
    profile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    lowGroup = parameterGroup(page, "LowBitrateSetting", "Low Bitrate Setting");
    lowFps = parameterField<QComboBox>(lowGroup, "LowFPS", "Low Bitrate FPS", &lowFpsLabel);
    asAbove = parameterCheck(lowGroup, "AsAbove", "As Above");
    lowQuality = parameterField<QComboBox>(lowGroup, "LowQuality", "Quality", &lowQualityLabel);
    lowBitrate = parameterField<QLineEdit>(lowGroup, "LowBitrate", "Bitrate", &lowBitrateLabel);

    audioGroup = parameterGroup(page, "Audio", "Audio");
    enableAudio = parameterCheck(audioGroup, "EnableAudio", "Enable Audio");
    audioCodec = parameterField<QComboBox>(audioGroup, "AudioCodec", "Codec", &audioCodecLabel);
    audioRecord = parameterCheck(audioGroup, "AudioRecord", "Audio Record");

    // Both streams side by side, the audio under them.
    auto* layout = new QGridLayout(page);
    layout->addWidget(bitrateGroup, 0, 0);
    layout->addWidget(lowGroup, 0, 1);
    layout->addWidget(audioGroup, 1, 0, 1, 2);
    layout->setRowStretch(2, 1);
}

void OnvifControls::setTexts(const CWndNvrBase* nvr) {
    setMainStreamTexts(nvr);
    bitrateLabel->setText(setupLabel(nvr, "Bitrate", "Bitrate"));
    lowGroup->setTitle(setupText(nvr, "LowBitrateSetting", "Low Bitrate Setting"));
    lowFpsLabel->setText(setupLabel(nvr, "FPS", "FPS"));
    asAbove->setText(setupText(nvr, "AsAbove", "As Above"));
    lowQualityLabel->setText(setupLabel(nvr, "Quality", "Quality"));
    lowBitrateLabel->setText(setupLabel(nvr, "Bitrate", "Bitrate"));
    audioGroup->setTitle(setupText(nvr, "Audio", "Audio"));
    enableAudio->setText(setupText(nvr, "EnableAudio", "Enable Audio"));
    audioCodecLabel->setText(setupLabel(nvr, "Codec", "Codec"));
    audioRecord->setText(setupText(nvr, "AudioRecord", "Audio Record"));
}

} // namespace dud::devices

CDlgParameter_ONVIF::CDlgParameter_ONVIF(CCamObj_ONVIF* camera) : ParameterPage(camera, "CDlgParameter_ONVIF") {
    m_ctl.build(this);
    connect(m_ctl.profile, &QComboBox::activated, this, [this] { OnCbnSelchangeProfile(); });
    connect(m_ctl.fps, &QComboBox::activated, this, [this] { OnCbnSelchangeFps(); });
    connect(m_ctl.asAbove, &QCheckBox::clicked, this, [this] { OnBnClickedWithFps(); });
    connect(m_ctl.enableAudio, &QCheckBox::clicked, this, [this] { OnBnClickedEnableAudio(); });
}

CDlgParameter_ONVIF::~CDlgParameter_ONVIF() = default;

ValueRange CDlgParameter_ONVIF::bitrateBounds(int32_t index) const {
    return {profileInt(index, "MinBitrate", 0), profileInt(index, "MaxBitrate", 0)};
}

// A bound of 0 is opened before clamping. With bounds 64 and 0, a stored 32 is shown as 64, while
// a stored 8000 stays 8000 because there is no upper limit.
void CDlgParameter_ONVIF::showBitrate(QLineEdit* edit, const char* key, int32_t index) {
    edit->setText(QString::number(clampInto(storedInt(key, 0), openWhereZero(bitrateBounds(index)))));
}

int32_t CDlgParameter_ONVIF::audioCount() const {
    return boundedCount(supportInt("/root/Support/Audio", "Count", 0), "the audio encoder count");
}

void CDlgParameter_ONVIF::onInitDialog() {
    if (!openDocuments())
        return;
    const int32_t height = storedInt("VEncoderHeight_M", 0);
    const int32_t width = storedInt("VEncoderWidth_M", 0);
    // The video mode is chosen by its size, not by the resolution text the list shows.
    fillResolutionProfiles(m_ctl.profile, true);
    const int32_t count = profileCount();
    // Without a match the ranges come from an entry past the last, which reads as the defaults.
    int32_t chosen = count;
    // Two indexes are kept because they differ without a match: `chosen` names the entry the
    // ranges are read from, `selected` the list row. With 3 modes and no match they end as 3 and
    // -1; with matches at 0 and 2 both end as 2.
    int32_t selected = -1;
    for (int32_t i = 0; i < count; ++i)
        // A later match replaces an earlier one.
        if (profileInt(i, "Height", 0) == height && profileInt(i, "Width", 0) == width)
            chosen = selected = i;
    // Replaces whatever row became current while the list was filled; -1 leaves the list without a
    // selection.
    m_ctl.profile->setCurrentIndex(selected);
    // Must be known before the low-stream lists are filled below and before OnCbnSelchangeProfile
    // compares widths.
    m_nLowProfile = firstNarrowProfile();

    fillProtocolList(m_ctl.protocol, supportText("/root/Support", "Protocol"), storedInt("Protocol", 1));

    m_fps = fillRangeList(m_ctl.fps, {profileInt(chosen, "MinFPS", 0), profileInt(chosen, "MaxFPS", 0)}, "FPS");
    selectClamped(m_ctl.fps, storedInt("FPS", 0), m_fps);
    m_lowFps = fillRangeList(
        m_ctl.lowFps, {profileInt(m_nLowProfile, "MinFPS", 0), profileInt(m_nLowProfile, "MaxFPS", 30)}, "low FPS");
    selectStoredLowFps();

    const ValueRange quality = fillRangeList(
        m_ctl.quality, {profileInt(chosen, "MinQuality", 0), profileInt(chosen, "MaxQuality", 0)}, "quality");
    selectClamped(m_ctl.quality, storedInt("Compression", 0), quality);
    const ValueRange lowQuality =
        fillRangeList(m_ctl.lowQuality,
                      {profileInt(m_nLowProfile, "MinQuality", 0), profileInt(m_nLowProfile, "MaxQuality", 0)},
                      "low quality");
    selectClamped(m_ctl.lowQuality, storedInt("LowCompression", 0), lowQuality);

    // Both bitrates within the chosen mode's bounds: the low-stream entry's are not used.
    showBitrate(m_ctl.bitrate, "Bitrate", chosen);
    showBitrate(m_ctl.lowBitrate, "LowBitrate", chosen);

    fillAudio();

    // Runs last because it applies the second-stream lock, which overrides the enabled states and
    // the As Above check set so far.
    OnCbnSelchangeProfile();
    OnBnClickedEnableAudio();
    m_ctl.setTexts(m_pNvrEmbedded);
}

void CDlgParameter_ONVIF::fillAudio() {
    m_ctl.audioCodec->clear();
    const int32_t count = audioCount();
    // Without encoders the audio controls are locked for as long as the page is open.
    // OnBnClickedEnableAudio tests the enabled state of the box, so its call at the end of
    // onInitDialog does not undo this.
    if (count <= 0) {
        for (QWidget* w : {static_cast<QWidget*>(m_ctl.enableAudio), static_cast<QWidget*>(m_ctl.audioCodec),
                           static_cast<QWidget*>(m_ctl.audioRecord)})
            w->setEnabled(false);
        m_ctl.enableAudio->setChecked(false);
        m_ctl.audioRecord->setChecked(false);
        return;
    }
    const std::string stored = storedText("AudioCodec");
    // The stored codec is looked up in two passes. An exact match with an entry's codec wins, and
    // the first of several equal ones is kept. Otherwise the first list text containing the stored
    // one is taken: a stored "G711_64K" equals no codec "G711", but is found in the text built
    // from "G711" and 64000.
    int32_t equal = -1;
    for (int32_t j = 0; j < count; ++j) {
        const std::string path = supportEntryPath("Audio", j);
        const std::string codec = supportText(path.c_str(), "Codec");
        const int32_t bitrate = supportInt(path.c_str(), "Bitrate", 0);
        // Each entry carries its encoder: two encoders of one codec stay apart.
        m_ctl.audioCodec->addItem(QStringLiteral("%1_%2K").arg(QString::fromStdString(codec)).arg(bitrate / 1000), j);
        if (equal < 0 && codec == stored)
            equal = j;
    }
    int32_t chosen = equal;
    for (int32_t j = 0; chosen < 0 && j < count; ++j)
        if (m_ctl.audioCodec->itemText(j).contains(QString::fromStdString(stored)))
            chosen = j;
    // A stored codec found by neither pass selects the first encoder, so the list always shows
    // one.
    m_ctl.audioCodec->setCurrentIndex(chosen < 0 ? 0 : chosen);
    m_ctl.enableAudio->setChecked(storedInt("EnableAudio", 0) != 0);
    m_ctl.audioRecord->setChecked(storedInt("EnableAudio_Record", 0) != 0);
}

void CDlgParameter_ONVIF::selectStoredLowFps() {
    showStoredLowFps(m_ctl.asAbove, m_ctl.fps, m_ctl.lowFps, storedInt("WithFPS", 0), storedInt("LowFPS", 0),
                     m_lowFps);
}

// Puts the stored main-stream values back, dropping unsaved changes. Low Quality and Low Bitrate
// are left as shown, though onApply checks the low bitrate against the mode chosen at that time.
void CDlgParameter_ONVIF::OnCbnSelchangeProfile() {
    const int32_t selected = m_ctl.profile->currentIndex();
    m_fps = fillRangeList(m_ctl.fps, {profileInt(selected, "MinFPS", 0), profileInt(selected, "MaxFPS", 0)}, "FPS");
    selectClamped(m_ctl.fps, storedInt("FPS", 0), m_fps);
    // Low FPS keeps its entries: they come from the low-stream entry, not from the chosen mode.
    selectStoredLowFps();
    const ValueRange quality = fillRangeList(
        m_ctl.quality, {profileInt(selected, "MinQuality", 0), profileInt(selected, "MaxQuality", 0)}, "quality");
    selectClamped(m_ctl.quality, storedInt("Compression", 0), quality);
    showBitrate(m_ctl.bitrate, "Bitrate", selected);

    // The second stream can be tuned only below the chosen mode's width.
    const int32_t width = dud::platform::leadingInt(profileText(selected, "Width"));
    const int32_t lowWidth = profileInt(m_nLowProfile, "Width", 0);
    // Equal widths count as not wider: 1920 against 640 opens the second stream, 640 against 640
    // locks it.
    if (width > lowWidth) {
        // Low FPS is not enabled here because it also depends on As Above; OnBnClickedWithFps
        // applies that rule at the end. As Above itself already shows its stored state again, so a
        // check forced by an earlier locked mode does not stay.
        for (QWidget* w : {static_cast<QWidget*>(m_ctl.asAbove), static_cast<QWidget*>(m_ctl.lowQuality),
                           static_cast<QWidget*>(m_ctl.lowBitrate)})
            w->setEnabled(true);
    } else {
        // Has to be disabled here: with As Above disabled, OnBnClickedWithFps leaves Low FPS
        // alone.
        m_ctl.lowFps->setEnabled(false);
        m_ctl.asAbove->setEnabled(false);
        // Checked although disabled: OnCbnSelchangeFps tests only the check, so Low FPS goes on
        // following later FPS changes, and onApply stores "WithFPS" as 1.
        m_ctl.asAbove->setChecked(true);
        m_ctl.lowQuality->setEnabled(false);
        m_ctl.lowBitrate->setEnabled(false);
    }
    OnBnClickedWithFps();
}

// An unchecked As Above means the operator set Low FPS separately, so a change of FPS must not
// touch it.
void CDlgParameter_ONVIF::OnCbnSelchangeFps() {
    if (m_ctl.asAbove->isChecked())
        applyWithFpsRule(m_ctl.asAbove, m_ctl.fps, m_ctl.lowFps, m_lowFps);
}

// Does nothing while the second stream is locked; otherwise the rule could open Low FPS again for
// a mode that is not wider.
void CDlgParameter_ONVIF::OnBnClickedWithFps() {
    if (m_ctl.asAbove->isEnabled())
        applyWithFpsRule(m_ctl.asAbove, m_ctl.fps, m_ctl.lowFps, m_lowFps);
}

void CDlgParameter_ONVIF::OnBnClickedEnableAudio() {
    if (m_ctl.enableAudio->isEnabled())
        applyEnableAudioRule(m_ctl.enableAudio, m_ctl.audioRecord, nullptr, m_ctl.audioCodec, nullptr);
}

bool CDlgParameter_ONVIF::onApply() {
    if (!documentsReady())
        return false;
    const int32_t selected = m_ctl.profile->currentIndex();
    const ValueRange bounds = bitrateBounds(selected);
    // The text keeps the bounds as the camera gives them, while the checks below treat 0 as no
    // bound. Bounds of 64 and 0 read " (64 ~ 0)", yet no upper limit applies.
    const QString shown = QStringLiteral(" (%1 ~ %2)").arg(bounds.min).arg(bounds.max);
    // Both edits are checked before anything is written, so a refused OK leaves the entry whole.
    int32_t bitrate = 0;
    int32_t lowBitrate = 0;
    // Both streams are checked against the chosen mode's bounds, as they are when first shown. The
    // second edit is looked at only after the first has passed.
    if (!checkBitrate(m_ctl.bitrate, openWhereZero(bounds), &bitrate, shown) ||
        !checkBitrate(m_ctl.lowBitrate, openWhereZero(bounds), &lowBitrate, shown))
        return false;
    // Without a chosen mode the stored size and codec stay rather than empty ones.
    if (selected >= 0) {
        // Width and height are stored in the camera's own spelling. Together they are what
        // onInitDialog uses to find the mode again, so they have to come from the same entry.
        store("VEncoderWidth_M", profileText(selected, "Width"));
        store("VEncoderHeight_M", profileText(selected, "Height"));
        store("Format", profileText(selected, "Codec"));
    }
    storeMainStream(m_ctl, bitrate);
    store("WithFPS", m_ctl.asAbove->isChecked() ? 1 : 0);
    // The low-stream values are written even while their controls are locked; a disabled list
    // keeps its selection.
    store("LowFPS", comboSelectedData(m_ctl.lowFps));
    store("LowCompression", comboSelectedData(m_ctl.lowQuality));
    store("LowBitrate", lowBitrate);
    store("EnableAudio", m_ctl.enableAudio->isChecked() ? 1 : 0);
    store("EnableAudio_Record", m_ctl.audioRecord->isChecked() ? 1 : 0);
    // The chosen entry's own encoder, not the first whose codec its text contains.
    const int32_t encoder = comboSelectedData(m_ctl.audioCodec);
    // With no encoder the stored codec, sample rate and bitrate stay, while "EnableAudio" above is
    // written as 0 because fillAudio cleared the box.
    if (audioCount() > 0 && encoder >= 0) {
        const std::string path = supportEntryPath("Audio", encoder);
        store("AudioCodec", supportText(path.c_str(), "Codec"));
        store("AudioSampleRate", supportText(path.c_str(), "SampleRate"));
        // The full number from the support reply is stored, not the shortened one in the list: an
        // entry shown with 64K stores 64000.
        store("AudioBitrate", supportText(path.c_str(), "Bitrate"));
    }
    return true;
}
