#pragma once
// The camera object of the FITI protocol (vendor id 8); see CCamObj_Base.

#include <devices/CCamObj_Base.h>

class VESSAMON_EXPORT CCamObj_FITI : public CCamObj_Base {
public:
    explicit CCamObj_FITI(CWndNvrEmbedded* owner);
};
