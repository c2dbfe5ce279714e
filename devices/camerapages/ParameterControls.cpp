/*
 * Builds the Qt controls of a camera parameter page, gives them their looked-up texts and applies
 * the rules by which one control governs others. A page calls build once, then setTexts and
 * setBitrateText, which work through the pointers build has filled, so neither may come before it.
 * The main stream's part stands in a base struct with its own build and text methods, so that
 * smaller control sets can use it alone. The structs keep plain pointers, while the widgets belong
 * to the Qt parents they are built under.
 */
#include "ParameterControls.h"

#include "ParameterBlocks.h"
#include "ParameterLayout.h"
#include "setup/SetupTexts.h"
#include "setup/SetupWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace dud::devices {

namespace {

// Stands in both bitrate labels until setBitrateText puts in the real range; setTexts leaves those
// two labels alone.
const QString kBitrateTemplate = QStringLiteral("Bitrate (XXXXX ~ XXXXX Kbps) : ");

} // namespace

// Without withRateControl both rateControl and rateControlLabel stay null, which
// setMainStreamTexts and ParameterPage::storeMainStream test for.
void MainStreamControls::buildMainStream(QWidget* page, bool withRateControl, const QString& bitrateText) {
    bitrateGroup = parameterGroup(page, "BitrateSetting", "Bitrate Setting");
    profile = parameterField<QComboBox>(bitrateGroup, "Profile", "Profile", &profileLabel);
    fps = parameterField<QComboBox>(bitrateGroup, "FPS", "FPS", &fpsLabel);
    protocol = parameterField<QComboBox>(bitrateGroup, "Protocol", "Protocal", &protocolLabel);
    if (withRateControl)
        rateControl = parameterField<QComboBox>(bitrateGroup, "RateControl", "Rate Control", &rateControlLabel);
    quality = parameterField<QComboBox>(bitrateGroup, "Quality", "Quality", &qualityLabel);
    // The label starts empty because parameterField takes a Latin-1 literal, while bitrateText is
    // a QString chosen by the caller and set on the next line.
    bitrate = parameterField<QLineEdit>(bitrateGroup, "Bitrate", "", &bitrateLabel);
    bitrateLabel->setText(bitrateText);
}

void MainStreamControls::setMainStreamTexts(const CWndNvrBase* nvr) {
    bitrateGroup->setTitle(setupText(nvr, "BitrateSetting", "Bitrate Setting"));
    profileLabel->setText(setupLabel(nvr, "Profile", "Profile"));
    fpsLabel->setText(setupLabel(nvr, "FPS", "FPS"));
    protocolLabel->setText(setupLabel(nvr, "Protocol", "Protocol"));
    if (rateControlLabel)
        rateControlLabel->setText(setupLabel(nvr, "RateControl", "Rate Control"));
    qualityLabel->setText(setupLabel(nvr, "Quality", "Quality"));
}

// The three groups are created first and placed afterwards, since the grid needs the finished
// group boxes.
void ParameterControls::build(QWidget* page) {
    buildMainStream(page, true, kBitrateTemplate);

    lowGroup = parameterGroup(page, "LowBitrateSetting", "Low Bitrate Setting");
    lowFps = parameterField<QComboBox>(lowGroup, "LowFPS", "Low Bitrate FPS", &lowFpsLabel);
    withFps = parameterCheck(lowGroup, "WithFPS", "With FPS");
    lowRateControl = parameterField<QComboBox>(lowGroup, "LowRateControl", "Rate Control", &lowRateControlLabel);
    lowQuality = parameterField<QComboBox>(lowGroup, "LowQuality", "Quality", &lowQualityLabel);
    lowBitrate = parameterField<QLineEdit>(lowGroup, "LowBitrate", "", &lowBitrateLabel);
    lowBitrateLabel->setText(kBitrateTemplate);

    audioGroup = parameterGroup(page, "Audio", "Audio");
    enableAudio = parameterCheck(audioGroup, "EnableAudio", "Enable Audio");
    audioRecord = parameterCheck(audioGroup, "AudioRecord", "Audio Record");
    inputGain = parameterField<QComboBox>(audioGroup, "InputGain", "Input Gain", &inputGainLabel);
    outputGain = parameterField<QComboBox>(audioGroup, "OutputGain", "Output Gain", &outputGainLabel);
    twoWayAudio = parameterCheck(audioGroup, "TwoWayAudio", "Two Way Audio");

    // The main stream on the left; the second stream and the audio on the right.
    auto* layout = new QGridLayout(page);
    // The left group spans rows 0 and 1 beside the two right-hand groups. Row 2 holds nothing and
    // takes the spare height, which keeps the groups at the top of a tall page.
    layout->addWidget(bitrateGroup, 0, 0, 2, 1);
    layout->addWidget(lowGroup, 0, 1);
    layout->addWidget(audioGroup, 1, 1);
    layout->setRowStretch(2, 1);
}

void ParameterControls::setTexts(const CWndNvrBase* nvr) {
    setMainStreamTexts(nvr);
    lowGroup->setTitle(setupText(nvr, "LowBitrateSetting", "Low Bitrate Setting"));
    // The second stream's labels use the main stream's keys (FPS, RateControl, Quality), so one
    // translation serves both groups.
    lowFpsLabel->setText(setupLabel(nvr, "FPS", "FPS"));
    withFps->setText(setupText(nvr, "WithFPS", "With FPS"));
    lowRateControlLabel->setText(setupLabel(nvr, "RateControl", "Rate Control"));
    lowQualityLabel->setText(setupLabel(nvr, "Quality", "Quality"));
    audioGroup->setTitle(setupText(nvr, "Audio", "Audio"));
    enableAudio->setText(setupText(nvr, "EnableAudio", "Enable Audio"));
    audioRecord->setText(setupText(nvr, "AudioRecord", "Audio Record"));
    inputGainLabel->setText(setupLabel(nvr, "InputGain", "Input Gain"));
    outputGainLabel->setText(setupLabel(nvr, "OutputGain", "Output Gain"));
    twoWayAudio->setText(setupText(nvr, "TwoWayAudio", "Two Way Audio"));
}

void MainStreamControls::applyRateControl() {
    applyRateControlRule(comboSelectedData(rateControl), quality, bitrate);
}

void ParameterControls::applyLowRateControl() {
    // After lockSecondStream the list is disabled, and the rule must not touch the Quality and
    // Bitrate fields locked along with it.
    if (lowRateControl->isEnabled())
        applyRateControlRule(comboSelectedData(lowRateControl), lowQuality, lowBitrate);
}

void ParameterControls::applyEnableAudio() {
    applyEnableAudioRule(enableAudio, audioRecord, twoWayAudio, inputGain, outputGain);
}

// Disabling leaves the values in place: the lists keep their selection, and
// ParameterPage::storeStreamsByItemData still reads and stores them.
void ParameterControls::lockSecondStream() {
    lowFps->setEnabled(false);
    withFps->setEnabled(false);
    withFps->setChecked(true);
    lowRateControl->setEnabled(false);
    lowQuality->setEnabled(false);
    lowBitrate->setEnabled(false);
}

// setChecked does not emit clicked, so the handler from connectHandlers does not run here; the
// page has to call applyEnableAudio itself for the dependent controls to follow.
void ParameterControls::setAudioBoxes(int32_t enable, int32_t record, int32_t twoWay) {
    enableAudio->setChecked(enable != 0);
    audioRecord->setChecked(record != 0);
    twoWayAudio->setChecked(twoWay != 0);
}

void ParameterControls::setBitrateText(QLabel* label, const CWndNvrBase* nvr, ValueRange range) {
    // The qualified name is needed: inside this struct a bare bitrateLabel finds the inherited
    // QLabel pointer, not the function.
    label->setText(dud::devices::bitrateLabel(setupText(nvr, "Bitrate", "Bitrate"), range));
}

} // namespace dud::devices
