#pragma once
// The control set the ZolvV5, ZolvV6, DYNACOLOR, PIXORD and ZAVIO parameter pages share, laid out
// on the page with the template texts (replaced once the page has read the camera), and its main
// stream's group, which the other families' smaller sets have too. Each control has the object
// name of its role; a label's is the role followed by "Label". GUI thread only.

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

// The main stream's group of every family's page: Profile, FPS, Protocol, Rate Control, Quality
// and the bitrate edit.
struct MainStreamControls {
    // Adds the group to `page` (the caller lays it out). Without `withRateControl` the group has
    // no Rate Control row and rateControl stays null. `bitrateText` is the bitrate label's text
    // until the page sets it.
    void buildMainStream(QWidget* page, bool withRateControl, const QString& bitrateText);
    // The looked-up texts of the group and its labels, the bitrate label's excepted.
    void setMainStreamTexts(const CWndNvrBase* nvr);
    // The rate-control rule on Quality and Bitrate.
    void applyRateControl();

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
};

struct ParameterControls : MainStreamControls {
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

    // The same on Low Quality and Low Bitrate; nothing while Low Rate Control is disabled.
    void applyLowRateControl();
    // The Enable Audio rule.
    void applyEnableAudio();
    // The second stream follows the main one: Low FPS, With FPS (checked), Low Rate Control, Low
    // Quality and Low Bitrate disabled.
    void lockSecondStream();
    // The three audio boxes from the stored values (non-zero checks).
    void setAudioBoxes(int32_t enable, int32_t record, int32_t twoWay);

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
