#pragma once
// The parameter page of a ZolvV6 camera: the ZolvV5 page whose bitrate edits show what the chosen
// rate control targets: CBR the profile's "Bitrate", EVBR its "MaxTargetBitrate", VBR nothing.
// An edit that VBR empties is not checked on OK.

#include "CDlgParameter_ZolvV5.h"

class CCamObj_ZolvV6;

class VESSAMON_EXPORT CDlgParameter_ZolvV6 : public CDlgParameter_ZolvV5 {
public:
    explicit CDlgParameter_ZolvV6(CCamObj_ZolvV6* camera);
    ~CDlgParameter_ZolvV6() override;

    void OnCbnSelchangeRateControl() override;
    void OnCbnSelchangeLowRateControl() override;

protected:
    void initBitrates(int32_t chosen) override;
    void profileBitrates(int32_t selected) override;
    bool checksBitrate(int32_t rateControl) const override;

private:
    // The text of profile entry `index` under a rate control; empty for VBR or none.
    QString bitrateText(int32_t index, int32_t rateControl) const;
};
