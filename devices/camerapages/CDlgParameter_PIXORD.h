#pragma once
// The parameter page of a PIXORD camera: profiles chosen by their resolution text, the second
// stream on the first profile of width 640 or less (tunable only while the chosen profile is
// wider), named quality levels, one fixed bitrate range per stream and numeric gain ranges. The
// frame-rate, second-stream and audio rules are the ZolvV5 page's. The ZAVIO page is this page
// with numeric qualities, named gains and its own start of the low-stream profile.

#include "CDlgParameter_ZolvV5.h"

class CCamObj_PIXORD;

class VESSAMON_EXPORT CDlgParameter_PIXORD : public CDlgParameter_ZolvV5 {
public:
    explicit CDlgParameter_PIXORD(CCamObj_PIXORD* camera);
    ~CDlgParameter_PIXORD() override;

    void onInitDialog() override;
    // Checks both bitrates, then writes the entry's 18 keys ("ProfileID" the chosen list index,
    // "Format" the codec as the camera spells it); false (nothing written) on a failed check or a
    // missing document. Without a chosen profile the stored profile keys stay.
    bool onApply() override;

protected:
    CDlgParameter_PIXORD(CCamObj_Base* camera, const char* className);

    // The low-stream profile before the profiles are looked at (-1: none).
    virtual int32_t initialLowProfile() const;
    // Quality and Low Quality filled and set to the stored values.
    virtual void fillQualities();
    // Input Gain and Output Gain filled and set to the stored values.
    virtual void fillGains();
    // Rate controls, qualities and both bitrates as stored.
    void restoreStreamValues(int32_t selected) override;

    // Both bitrate edits: the stored values clamped into the fixed ranges.
    void showStoredBitrates();

    dud::devices::ValueRange m_bitrate;    // "/root/Support/Bitrate_M"
    dud::devices::ValueRange m_lowBitrate; // "/root/Support/Bitrate_S"
};
