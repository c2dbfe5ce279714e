#pragma once
// The parameter page of a SMAX camera: a main stream (profile by resolution text, the frame rates
// the camera accepts within the profile chosen at opening, one rate control, named quality
// levels, one bitrate range), a second stream of frame rate and quality only, and two audio
// switches. Its controls are a smaller set than the other families' pages.

#include "ParameterBlocks.h"
#include "ParameterControls.h"
#include "ParameterPage.h"

class CCamObj_SMAX;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class VESSAMON_EXPORT CDlgParameter_SMAX : public dud::devices::ParameterPage {
public:
    // The page's controls, each with the object name of its role.
    struct Controls : dud::devices::MainStreamControls {
        QGroupBox* lowGroup = nullptr;
        QLabel* lowFpsLabel = nullptr;
        QComboBox* lowFps = nullptr;
        QLabel* lowQualityLabel = nullptr;
        QComboBox* lowQuality = nullptr;

        QGroupBox* audioGroup = nullptr;
        QCheckBox* enableAudio = nullptr;
        QCheckBox* audioRecord = nullptr;
    };

    explicit CDlgParameter_SMAX(CCamObj_SMAX* camera);
    ~CDlgParameter_SMAX() override;

    void onInitDialog() override;
    // Checks the bitrate, then writes the entry's 11 keys; false (nothing written) on a failed
    // check or a missing document. Without a chosen profile the stored profile keys stay.
    bool onApply() override;

    // Puts the stored Rate Control and Bitrate back and applies the rate-control rule; the FPS
    // list keeps the filter of the profile chosen at opening.
    void OnCbnSelchangeProfile();
    void OnCbnSelchangeRateControl();
    // Audio Record follows Enable Audio (cleared when it is switched off).
    void OnBnClickedEnableAudio();

    const Controls& controls() const { return m_ctl; }

private:
    void build();
    void setTexts();
    // The Bitrate edit: the stored value clamped into the range.
    void showStoredBitrate();

    Controls m_ctl;
    dud::devices::ValueRange m_bitrate; // "/root/Support/Bitrate"
};
