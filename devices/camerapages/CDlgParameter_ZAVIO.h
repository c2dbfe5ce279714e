#pragma once
// The parameter page of a ZAVIO camera: the PIXORD page whose qualities are the numbers of one
// range, whose gains are named entries of the camera, whose low-stream profile starts from the
// entry's "DefaultProfileID" (a profile index) before the first narrow profile replaces it, and
// whose profile change puts back only the frame rates, Rate Control and Quality.

#include "CDlgParameter_PIXORD.h"

class CCamObj_ZAVIO;

class VESSAMON_EXPORT CDlgParameter_ZAVIO : public CDlgParameter_PIXORD {
public:
    explicit CDlgParameter_ZAVIO(CCamObj_ZAVIO* camera);
    ~CDlgParameter_ZAVIO() override;

protected:
    int32_t initialLowProfile() const override;
    void fillQualities() override;
    void fillGains() override;
    void restoreStreamValues(int32_t selected) override;

private:
    dud::devices::ValueRange m_quality; // as both quality lists hold it
};
