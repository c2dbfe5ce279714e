#pragma once
// The parameter page of a ZolvV5 camera: the main stream on a numbered profile of the camera, the
// second stream on the camera's default profile (tunable only while that profile is narrower than
// the chosen one), and the audio. The ZolvV6 page is this page with its own bitrate texts; the
// PIXORD and ZAVIO pages keep its frame-rate, second-stream and audio rules.

#include "ParameterControls.h"
#include "ParameterPage.h"

class CCamObj_ZolvV5;

class VESSAMON_EXPORT CDlgParameter_ZolvV5 : public dud::devices::ParameterPage {
public:
    explicit CDlgParameter_ZolvV5(CCamObj_ZolvV5* camera);
    ~CDlgParameter_ZolvV5() override;

    // Fetches the support reply and fills every control; the page stays as built when a document
    // is missing.
    void onInitDialog() override;
    // Checks both bitrates, then writes the entry's keys; false (nothing written) on a failed check
    // or a missing document.
    bool onApply() override;

    // The operator's changes; each runs the rule the page has for it.
    void OnCbnSelchangeProfile();
    void OnCbnSelchangeFps();
    virtual void OnCbnSelchangeRateControl();
    virtual void OnCbnSelchangeLowRateControl();
    void OnBnClickedWithFps();
    void OnBnClickedEnableAudio();

    const dud::devices::ParameterControls& controls() const { return m_ctl; }

protected:
    CDlgParameter_ZolvV5(CCamObj_Base* camera, const char* className);

    // The bitrate edits when the page opens (`chosen`: the profile index the page starts from).
    virtual void initBitrates(int32_t chosen);
    // The bitrate edits after the operator chose profile `selected`.
    virtual void profileBitrates(int32_t selected);
    // Whether OK checks a bitrate edit under this rate control.
    virtual bool checksBitrate(int32_t rateControl) const;
    // What a profile change (to `selected`) puts back besides the frame rates: here Rate Control,
    // Quality and the main bitrate with its label.
    virtual void restoreStreamValues(int32_t selected);

    // "MinFPS" (0) to "MaxFPS" (30) of a profile entry.
    dud::devices::ValueRange fpsRange(int32_t index) const;
    // "MinBitrate" to "MaxBitrate" of a profile entry (0 when missing).
    dud::devices::ValueRange bitrateRange(int32_t index) const;

    // FPS, With FPS and Low FPS as stored (Low FPS following FPS when With FPS is checked).
    void selectStoredFps();

    dud::devices::ParameterControls m_ctl;
    dud::devices::ValueRange m_fpsRange;    // as the FPS list holds it
    dud::devices::ValueRange m_lowFpsRange; // as the Low FPS list holds it
};
