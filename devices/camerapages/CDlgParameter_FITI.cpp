/*
 * Moves one stream's settings and its audio switches between the stored entry, the camera's
 * support reply and the Qt controls. onInitDialog fills the lists from the support reply, selects
 * the stored values and reads the bitrate range; the profile handler and onApply depend on that
 * range, so it has to run first. The handlers change only what the controls show. Nothing is
 * stored before onApply, where the bitrate check decides whether the audio switches are written as
 * well.
 */
#include "CDlgParameter_FITI.h"

#include "ParameterControls.h"
#include "ParameterLayout.h"
#include "setup/SetupTexts.h"
#include "setup/SetupWidgets.h"
#include "SupportLists.h"

#include <devices/CCamObj_FITI.h>
#include <devices/CWndNvrEmbedded.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using namespace dud::devices;

namespace dud::devices {

void FitiControls::build(QWidget* page) {
    // The range in this text is a start value: onInitDialog replaces it with the one read from the
    // support reply.
    buildMainStream(page, true, QStringLiteral("Bitrate(1000~4000)Kbps"));
    // Room for a codec and a resolution such as "H264 / 1920x1080" before the list is filled.
    profile->setMinimumContentsLength(18);
    profile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    audioGroup = parameterGroup(page, "Audio", "Audio");
    enableAudio = parameterCheck(audioGroup, "EnableAudio", "Enable Audio");
    audioRecord = parameterCheck(audioGroup, "AudioRecord", "Audio Record");
    twoWayAudio = parameterCheck(audioGroup, "TwoWayAudio", "Two Way Audio");

    // The one stream on the left, the audio beside it.
    auto* layout = new QGridLayout(page);
    layout->addWidget(bitrateGroup, 0, 0);
    layout->addWidget(audioGroup, 0, 1, Qt::AlignTop);
    // The empty second row takes the spare height, which keeps both groups at the top of the page.
    layout->setRowStretch(1, 1);
}

void FitiControls::setTexts(const CWndNvrBase* nvr) {
    setMainStreamTexts(nvr);
    audioGroup->setTitle(setupText(nvr, "Audio", "Audio"));
    enableAudio->setText(setupText(nvr, "EnableAudio", "Enable Audio"));
    audioRecord->setText(setupText(nvr, "AudioRecord", "Audio Record"));
    twoWayAudio->setText(setupText(nvr, "TwoWayAudio", "Two Way Audio"));
}

} // namespace dud::devices

CDlgParameter_FITI::CDlgParameter_FITI(CCamObj_FITI* camera) : ParameterPage(camera, "CDlgParameter_FITI") {
    m_ctl.build(this);
    connect(m_ctl.profile, &QComboBox::activated, this, [this] { OnCbnSelchangeProfile(); });
    connect(m_ctl.rateControl, &QComboBox::activated, this, [this] { OnCbnSelchangeRateControl(); });
    connect(m_ctl.enableAudio, &QCheckBox::clicked, this, [this] { OnBnClickedEnableAudio(); });
}

CDlgParameter_FITI::~CDlgParameter_FITI() = default;

// A resolution without limits of its own gets 0 to 30. The limits filter the list and also clamp
// `wanted`: with limits of 0 to 15, a wanted 25 becomes 15.
void CDlgParameter_FITI::fillFps(int32_t index, int32_t wanted) {
    const ValueRange range{profileInt(index, "MinFPS", 0), profileInt(index, "MaxFPS", 30)};
    fillAcceptedRates(m_ctl.fps, supportText("/root/Support", "FPS"), range, "FPS");
    selectClamped(m_ctl.fps, wanted, range);
}

void CDlgParameter_FITI::onInitDialog() {
    if (!openDocuments())
        return;
    const int32_t selected = fillResolutionProfiles(m_ctl.profile, false);
    m_ctl.profile->setCurrentIndex(selected);
    fillFps(selected, storedInt("FPS", 0));
    fillProtocolList(m_ctl.protocol, supportText("/root/Support", "Protocol"), storedInt("Protocol", 1));
    fillRateControlLists(m_ctl.rateControl, nullptr, supportText("/root/Support", "RateControl"),
                         storedInt("RateControl", 0), 0);

    // A stored level the camera does not name leaves the list without a selection.
    fillNamedList(m_ctl.quality, support(), "Quality");
    // Qt makes the first item added to an empty combo box current, so that selection is dropped
    // before the stored level is looked up.
    m_ctl.quality->setCurrentIndex(-1);
    comboSelectData(m_ctl.quality, storedInt("Compression", 0));

    // Has to be read before the profile handler runs below, which clamps the stored bitrate into
    // it again.
    m_bitrate = supportMinMax("/root/Support/Bitrate");
    m_ctl.bitrate->setText(QString::number(clampInto(storedInt("Bitrate", 0), m_bitrate)));

    m_ctl.enableAudio->setChecked(storedInt("EnableAudio", 0) != 0);
    m_ctl.audioRecord->setChecked(storedInt("EnableAudio_Record", 0) != 0);
    m_ctl.twoWayAudio->setChecked(storedInt("EnableTwoWayAudio", 0) != 0);

    // Filling the controls does not emit `activated` or `clicked`, so the rules that depend on the
    // selections are applied by hand once everything is filled.
    OnCbnSelchangeProfile();
    OnBnClickedEnableAudio();

    // The range is the same for every resolution: the label is set once.
    m_ctl.setTexts(m_pNvrEmbedded);
    ParameterControls::setBitrateText(m_ctl.bitrateLabel, m_pNvrEmbedded, m_bitrate);
}

void CDlgParameter_FITI::OnCbnSelchangeProfile() {
    const int32_t selected = m_ctl.profile->currentIndex();
    if (selected < 0)
        return;
    // The operator's frame rate stays when the new resolution accepts it.
    fillFps(selected, comboSelectedData(m_ctl.fps));
    // Unsaved changes to the rate control and the bitrate are dropped here. Selecting by code does
    // not reach the rate-control handler, hence the direct call at the end.
    selectDataOrFirst(m_ctl.rateControl, storedInt("RateControl", 0));
    m_ctl.bitrate->setText(QString::number(clampInto(storedInt("Bitrate", 0), m_bitrate)));
    OnCbnSelchangeRateControl();
}

void CDlgParameter_FITI::OnCbnSelchangeRateControl() {
    m_ctl.applyRateControl();
}

void CDlgParameter_FITI::OnBnClickedEnableAudio() {
    applyEnableAudioRule(m_ctl.enableAudio, m_ctl.audioRecord, m_ctl.twoWayAudio, nullptr, nullptr);
}

bool CDlgParameter_FITI::onApply() {
    // The stream goes first because it alone can be refused; the audio keys are then untouched
    // too.
    if (!applyResolutionStream(m_ctl, m_bitrate))
        return false;
    storeAudioBoxes(m_ctl.enableAudio, m_ctl.audioRecord, m_ctl.twoWayAudio);
    return true;
}
