#pragma once
// The camera object of the DYNACOLOR protocol (vendor id 10); see CCamObj_Base.

#include <devices/CCamObj_Base.h>

class VESSAMON_EXPORT CCamObj_DYNACOLOR : public CCamObj_Base {
public:
    explicit CCamObj_DYNACOLOR(CWndNvrEmbedded* owner);
};
