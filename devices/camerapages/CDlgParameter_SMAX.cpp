/*
 * Shows and stores a main stream, a reduced second stream that has only a frame rate and a
 * quality, and two audio switches. The constructor builds the controls and connects the handlers;
 * onInitDialog then fills them from the support reply and the stored entry, and reads the bitrate
 * range that later clamping and checking use. A profile change puts the stored rate control and
 * bitrate back but leaves both frame-rate lists alone. onApply lets the main stream's check decide
 * before the remaining keys are written.
 */
#include "CDlgParameter_SMAX.h"

#include "ParameterControls.h"
#include "ParameterLayout.h"
#include "setup/SetupTexts.h"
#include "setup/SetupWidgets.h"
#include "SupportLists.h"

#include <devices/CCamObj_SMAX.h>
#include <devices/CWndNvrEmbedded.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using namespace dud::devices;

CDlgParameter_SMAX::CDlgParameter_SMAX(CCamObj_SMAX* camera) : ParameterPage(camera, "CDlgParameter_SMAX") {
    // The controls have to exist before their signals can be connected below.
    build();
    // Only the operator's changes reach the handlers, never the page's own selections.
    connect(m_ctl.profile, &QComboBox::activated, this, [this] { OnCbnSelchangeProfile(); });
    connect(m_ctl.rateControl, &QComboBox::activated, this, [this] { OnCbnSelchangeRateControl(); });
    connect(m_ctl.enableAudio, &QCheckBox::clicked, this, [this] { OnBnClickedEnableAudio(); });
}

CDlgParameter_SMAX::~CDlgParameter_SMAX() = default;

void CDlgParameter_SMAX::build() {
    Controls& c = m_ctl;
    // The text with X marks holds the label's place until setTexts puts in the range read from the
    // support reply.
    c.buildMainStream(this, true, QStringLiteral("Bitrate (XXXXX ~ XXXXX Kbps) : "));

    c.lowGroup = parameterGroup(this, "LowBitrateSetting", "Low Bitrate Setting");
    c.lowFps = parameterField<QComboBox>(c.lowGroup, "LowFPS", "Low Bitrate FPS", &c.lowFpsLabel);
    c.lowQuality = parameterField<QComboBox>(c.lowGroup, "LowQuality", "Quality", &c.lowQualityLabel);

    c.audioGroup = parameterGroup(this, "Audio", "Audio");
    c.enableAudio = parameterCheck(c.audioGroup, "EnableAudio", "Enable Audio");
    c.audioRecord = parameterCheck(c.audioGroup, "AudioRecord", "Audio Record");

    // The main stream above; the reduced second stream and the two audio switches side by side
    // below it.
    auto* layout = new QGridLayout(this);
    // Spans both columns, so the main stream is as wide as the two groups below it together.
    layout->addWidget(c.bitrateGroup, 0, 0, 1, 2);
    layout->addWidget(c.lowGroup, 1, 0);
    layout->addWidget(c.audioGroup, 1, 1);
    layout->setRowStretch(2, 1);
}

void CDlgParameter_SMAX::onInitDialog() {
    if (!openDocuments())
        return;
    const int32_t selected = fillResolutionProfiles(m_ctl.profile, false);
    m_ctl.profile->setCurrentIndex(selected);

    fillProtocolList(m_ctl.protocol, supportText("/root/Support", "Protocol"), storedInt("Protocol", 1));

    // Both frame-rate lists come from the rates the camera accepts; the main one is filtered by
    // the profile chosen now and is not refilled on a profile change.
    const std::string rates = supportText("/root/Support", "FPS");
    // Missing limits leave 0 to 30. If the camera accepts 5, 15 and 30 and the profile allows 0 to
    // 15, the list offers 5 and 15.
    const ValueRange fps{profileInt(selected, "MinFPS", 0), profileInt(selected, "MaxFPS", 30)};
    fillAcceptedRates(m_ctl.fps, rates, fps, "FPS");
    selectClamped(m_ctl.fps, storedInt("FPS", 0), fps);
    // The second stream's limits belong to the camera as a whole, not to a profile, so its list
    // holds the same rates whichever profile is chosen.
    const ValueRange lowFps{supportInt("/root/Support", "MinMjpgFPS", 0), supportInt("/root/Support", "MaxMjpgFPS", 30)};
    fillAcceptedRates(m_ctl.lowFps, rates, lowFps, "low FPS");
    selectClamped(m_ctl.lowFps, storedInt("LowFPS", 0), lowFps);

    fillRateControlLists(m_ctl.rateControl, nullptr, supportText("/root/Support", "RateControl"),
                         storedInt("RateControl", 0), 0);

    // Both streams share the camera's one list of named levels. A stored level that is not in it
    // selects the first entry.
    fillNamedList(m_ctl.quality, support(), "Quality");
    fillNamedList(m_ctl.lowQuality, support(), "Quality");
    selectDataOrFirst(m_ctl.quality, storedInt("Compression", 0));
    selectDataOrFirst(m_ctl.lowQuality, storedInt("LowCompression", 0));

    // Read before the bitrate is shown and before setTexts, which both use the range.
    m_bitrate = supportMinMax("/root/Support/Bitrate");
    showStoredBitrate();

    m_ctl.enableAudio->setChecked(storedInt("EnableAudio", 0) != 0);
    m_ctl.audioRecord->setChecked(storedInt("EnableAudio_Record", 0) != 0);

    // Selections made by code do not emit `activated` or `clicked`, so both handlers are called
    // once to bring the dependent controls into line with the stored values.
    OnCbnSelchangeProfile();
    OnBnClickedEnableAudio();

    setTexts();
}

void CDlgParameter_SMAX::setTexts() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    m_ctl.setMainStreamTexts(nvr);
    // The range does not depend on the profile: the label is set once.
    ParameterControls::setBitrateText(m_ctl.bitrateLabel, nvr, m_bitrate);
    m_ctl.lowGroup->setTitle(setupText(nvr, "LowBitrateSetting", "Low Bitrate Setting"));
    m_ctl.lowFpsLabel->setText(setupLabel(nvr, "FPS", "FPS"));
    m_ctl.lowQualityLabel->setText(setupLabel(nvr, "Quality", "Quality"));
    m_ctl.audioGroup->setTitle(setupText(nvr, "Audio", "Audio"));
    m_ctl.enableAudio->setText(setupText(nvr, "EnableAudio", "Enable Audio"));
    m_ctl.audioRecord->setText(setupText(nvr, "AudioRecord", "Audio Record"));
}

// The stored number is clamped for display only; the entry keeps its old value until onApply. With
// a range starting at 64 and nothing stored, the default 0 is shown as 64.
void CDlgParameter_SMAX::showStoredBitrate() {
    m_ctl.bitrate->setText(QString::number(clampInto(storedInt("Bitrate", 0), m_bitrate)));
}

// Without a chosen profile the controls stay as they are. Otherwise unsaved changes to the rate
// control and bitrate are dropped, and the rate-control rule is applied last because it depends on
// the selection just restored.
void CDlgParameter_SMAX::OnCbnSelchangeProfile() {
    if (m_ctl.profile->currentIndex() < 0)
        return;
    selectDataOrFirst(m_ctl.rateControl, storedInt("RateControl", 0));
    showStoredBitrate();
    OnCbnSelchangeRateControl();
}

void CDlgParameter_SMAX::OnCbnSelchangeRateControl() {
    m_ctl.applyRateControl();
}

void CDlgParameter_SMAX::OnBnClickedEnableAudio() {
    // The null arguments stand for controls this page does not have, such as two-way audio and a
    // codec list.
    applyEnableAudioRule(m_ctl.enableAudio, m_ctl.audioRecord, nullptr, nullptr, nullptr);
}

bool CDlgParameter_SMAX::onApply() {
    // Goes first because it can refuse the bitrate. The keys below come from lists and check boxes
    // and need no check, so a refusal leaves them all unwritten.
    if (!applyResolutionStream(m_ctl, m_bitrate))
        return false;
    store("LowFPS", comboSelectedData(m_ctl.lowFps));
    store("LowCompression", comboSelectedData(m_ctl.lowQuality));
    store("EnableAudio", m_ctl.enableAudio->isChecked() ? 1 : 0);
    store("EnableAudio_Record", m_ctl.audioRecord->isChecked() ? 1 : 0);
    return true;
}
