#pragma once
// The parameter page of a camera reached over ONVIF: the main stream on a video mode chosen by its
// size, a second stream bounded by the first mode of width 640 or less (tunable only while the
// chosen mode is wider), and the audio encoder chosen from the camera's list. No rate control, no
// gains, no two-way audio; a bitrate bound of 0 is no bound.

#include "ParameterControls.h"
#include "ParameterPage.h"

#include <QCheckBox>
#include <QComboBox>

class CCamObj_ONVIF;
class QGroupBox;
class QLabel;
class QLineEdit;
class CWndNvrBase;

namespace dud::devices {

// The ONVIF page's controls, by role; object names as in ParameterControls ("AsAbove" is the
// With FPS box, "AudioCodec" the encoder list). The main stream has no Rate Control.
struct OnvifControls : MainStreamControls {
    // Builds the set on `page`, which must have no layout yet.
    void build(QWidget* page);
    // The looked-up texts of every control.
    void setTexts(const CWndNvrBase* nvr);

    QGroupBox* lowGroup = nullptr;
    QLabel* lowFpsLabel = nullptr;
    QComboBox* lowFps = nullptr;
    QCheckBox* asAbove = nullptr;
    QLabel* lowQualityLabel = nullptr;
    QComboBox* lowQuality = nullptr;
    QLabel* lowBitrateLabel = nullptr;
    QLineEdit* lowBitrate = nullptr;

    QGroupBox* audioGroup = nullptr;
    QCheckBox* enableAudio = nullptr;
    QLabel* audioCodecLabel = nullptr;
    QComboBox* audioCodec = nullptr;
    QCheckBox* audioRecord = nullptr;
};

} // namespace dud::devices

class VESSAMON_EXPORT CDlgParameter_ONVIF : public dud::devices::ParameterPage {
public:
    explicit CDlgParameter_ONVIF(CCamObj_ONVIF* camera);
    ~CDlgParameter_ONVIF() override;

    void onInitDialog() override;
    // Checks both bitrates, then writes the entry's keys and the chosen audio encoder; false
    // (nothing written) on a failed check or a missing document.
    bool onApply() override;

    // Puts the stored FPS, As Above, Low FPS, Quality and Bitrate back for the chosen mode and
    // locks the second stream unless the mode is wider than the low-stream entry.
    void OnCbnSelchangeProfile();
    void OnCbnSelchangeFps();
    void OnBnClickedWithFps();
    void OnBnClickedEnableAudio();

    const dud::devices::OnvifControls& controls() const { return m_ctl; }

private:
    // "MinBitrate" and "MaxBitrate" of a video mode, each 0 (no bound) when missing.
    dud::devices::ValueRange bitrateBounds(int32_t index) const;
    // The stored value of `key` shown in `edit` within the bounds of video mode `index`.
    void showBitrate(QLineEdit* edit, const char* key, int32_t index);
    // As Above and Low FPS as stored (Low FPS following FPS while As Above is checked).
    void selectStoredLowFps();
    // The audio encoder list with the stored codec chosen, or the audio controls disabled.
    void fillAudio();
    // "Count" of "/root/Support/Audio", at most kMaxListEntries.
    int32_t audioCount() const;

    dud::devices::OnvifControls m_ctl;
    // The ranges as the lists hold them.
    dud::devices::ValueRange m_fps;
    dud::devices::ValueRange m_lowFps;
};
