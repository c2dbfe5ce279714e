#pragma once
// The parameter page of a DYNACOLOR camera: plain resolutions chosen by their text, one frame-rate
// range for both streams, fixed quality, bitrate and gain ranges, and a second stream that can be
// tuned only while the chosen resolution is wider than the first one of width 640 or less.

#include "ParameterControls.h"
#include "ParameterPage.h"

class CCamObj_DYNACOLOR;

class VESSAMON_EXPORT CDlgParameter_DYNACOLOR : public dud::devices::ParameterPage {
public:
    explicit CDlgParameter_DYNACOLOR(CCamObj_DYNACOLOR* camera);
    ~CDlgParameter_DYNACOLOR() override;

    void onInitDialog() override;
    // Checks both bitrates, then writes the entry's keys (no "ProfileID", no "Format"); false
    // (nothing written) on a failed check or a missing document.
    bool onApply() override;

    // Puts every stream control back to the stored value and applies the second-stream lock.
    void OnCbnSelchangeProfile();
    void OnCbnSelchangeFps();
    void OnCbnSelchangeRateControl();
    void OnCbnSelchangeLowRateControl();
    void OnBnClickedWithFps();
    void OnBnClickedEnableAudio();

    const dud::devices::ParameterControls& controls() const { return m_ctl; }

private:
    // FPS, With FPS and Low FPS as stored.
    void selectStoredFps();
    // Low FPS takes the FPS list's position (both lists hold the same entries) and is disabled.
    void followFps();

    dud::devices::ParameterControls m_ctl;
    // The ranges as the lists hold them.
    dud::devices::ValueRange m_fps;
    dud::devices::ValueRange m_quality;
    dud::devices::ValueRange m_lowQuality;
    // Read from the support reply.
    dud::devices::ValueRange m_bitrate;
    dud::devices::ValueRange m_lowBitrate;
};
