#pragma once
// The parameter page of a FITI camera: one stream on a resolution chosen by its text, the frame
// rates the camera accepts (filtered by the resolution), named quality levels, one bitrate range
// for every resolution, and the audio switches. No second stream, no gains.

#include "ParameterControls.h"
#include "ParameterPage.h"

#include <QCheckBox>
#include <QComboBox>

class CCamObj_FITI;
class QGroupBox;
class QLabel;
class QLineEdit;
class CWndNvrBase;

namespace dud::devices {

// The FITI page's controls, by role; object names as in ParameterControls.
struct FitiControls : MainStreamControls {
    // Builds the set on `page`, which must have no layout yet.
    void build(QWidget* page);
    // The looked-up texts of every control but the bitrate label.
    void setTexts(const CWndNvrBase* nvr);

    QGroupBox* audioGroup = nullptr;
    QCheckBox* enableAudio = nullptr;
    QCheckBox* audioRecord = nullptr;
    QCheckBox* twoWayAudio = nullptr;
};

} // namespace dud::devices

class VESSAMON_EXPORT CDlgParameter_FITI : public dud::devices::ParameterPage {
public:
    explicit CDlgParameter_FITI(CCamObj_FITI* camera);
    ~CDlgParameter_FITI() override;

    void onInitDialog() override;
    // Checks the bitrate, then writes the entry's ten keys; false (nothing written) on a failed
    // check or a missing document.
    bool onApply() override;

    // Rebuilds the frame rates for the chosen resolution (keeping the operator's rate when it is
    // listed) and puts the stored rate control and bitrate back.
    void OnCbnSelchangeProfile();
    void OnCbnSelchangeRateControl();
    void OnBnClickedEnableAudio();

    const dud::devices::FitiControls& controls() const { return m_ctl; }

private:
    // The accepted frame rates that resolution entry `index` allows, `wanted` selected clamped.
    void fillFps(int32_t index, int32_t wanted);

    dud::devices::FitiControls m_ctl;
    // "/root/Support/Bitrate", the same for every resolution.
    dud::devices::ValueRange m_bitrate;
};
