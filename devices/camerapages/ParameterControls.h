#pragma once
// The control set the ZolvV5, ZolvV6, DYNACOLOR, PIXORD and ZAVIO parameter pages share, laid out
// on the page with the template texts (replaced once the page has read the camera). Each control
// has the object name of its role; a label's is the role followed by "Label". GUI thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QString>

#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;
class CWndNvrBase;

namespace dud::devices {

struct ValueRange;

struct ParameterControls {
    // Builds the set on `page`, which must have no layout yet.
    void build(QWidget* page);
    // The looked-up texts of every control except the two bitrate labels.
    void setTexts(const CWndNvrBase* nvr);
    // A bitrate label: the looked-up "Bitrate" text with the range.
    static void setBitrateText(QLabel* label, const CWndNvrBase* nvr, ValueRange range);

    // Lets the operator's changes (not the page's own selections) reach the page's handlers.
    template <class Page>
    void connectHandlers(Page* page) {
        QObject::connect(profile, &QComboBox::activated, page, [page] { page->OnCbnSelchangeProfile(); });
        QObject::connect(fps, &QComboBox::activated, page, [page] { page->OnCbnSelchangeFps(); });
        QObject::connect(rateControl, &QComboBox::activated, page, [page] { page->OnCbnSelchangeRateControl(); });
        QObject::connect(lowRateControl, &QComboBox::activated, page,
                         [page] { page->OnCbnSelchangeLowRateControl(); });
        QObject::connect(withFps, &QCheckBox::clicked, page, [page] { page->OnBnClickedWithFps(); });
        QObject::connect(enableAudio, &QCheckBox::clicked, page, [page] { page->OnBnClickedEnableAudio(); });
    }

    // The rate-control rule on Quality and Bitrate.
    void applyRateControl();
    // The same on Low Quality and Low Bitrate; nothing while Low Rate Control is disabled.
    void applyLowRateControl();
    // The Enable Audio rule.
    void applyEnableAudio();
    // The second stream follows the main one: Low FPS, With FPS (checked), Low Rate Control, Low
    // Quality and Low Bitrate disabled.
    void lockSecondStream();
    // The three audio boxes from the stored values (non-zero checks).
    void setAudioBoxes(int32_t enable, int32_t record, int32_t twoWay);

    QGroupBox* bitrateGroup = nullptr;
    QLabel* profileLabel = nullptr;
    QComboBox* profile = nullptr;
    QLabel* fpsLabel = nullptr;
    QComboBox* fps = nullptr;
    QLabel* protocolLabel = nullptr;
    QComboBox* protocol = nullptr;
    QLabel* rateControlLabel = nullptr;
    QComboBox* rateControl = nullptr;
    QLabel* qualityLabel = nullptr;
    QComboBox* quality = nullptr;
    QLabel* bitrateLabel = nullptr;
    QLineEdit* bitrate = nullptr;

    QGroupBox* lowGroup = nullptr;
    QLabel* lowFpsLabel = nullptr;
    QComboBox* lowFps = nullptr;
    QCheckBox* withFps = nullptr;
    QLabel* lowRateControlLabel = nullptr;
    QComboBox* lowRateControl = nullptr;
    QLabel* lowQualityLabel = nullptr;
    QComboBox* lowQuality = nullptr;
    QLabel* lowBitrateLabel = nullptr;
    QLineEdit* lowBitrate = nullptr;

    QGroupBox* audioGroup = nullptr;
    QCheckBox* enableAudio = nullptr;
    QCheckBox* audioRecord = nullptr;
    QLabel* inputGainLabel = nullptr;
    QComboBox* inputGain = nullptr;
    QLabel* outputGainLabel = nullptr;
    QComboBox* outputGain = nullptr;
    QCheckBox* twoWayAudio = nullptr;
};

} // namespace dud::devices
