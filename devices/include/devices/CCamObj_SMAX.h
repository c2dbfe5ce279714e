#pragma once
// The camera object of the SMAX protocol (vendor id 7); see CCamObj_Base.

#include <devices/CCamObj_Base.h>

class VESSAMON_EXPORT CCamObj_SMAX : public CCamObj_Base {
public:
    explicit CCamObj_SMAX(CWndNvrEmbedded* owner);
};
