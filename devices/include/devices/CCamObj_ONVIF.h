#pragma once
// The camera object of cameras the recorder reaches over ONVIF (vendor id 4); see CCamObj_Base.

#include <devices/CCamObj_Base.h>

class VESSAMON_EXPORT CCamObj_ONVIF : public CCamObj_Base {
public:
    explicit CCamObj_ONVIF(CWndNvrEmbedded* owner);
};
