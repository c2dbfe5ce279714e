#pragma once
// The camera object of the ZAVIO protocol (vendor id 6); see CCamObj_Base.

#include <devices/CCamObj_Base.h>

class VESSAMON_EXPORT CCamObj_ZAVIO : public CCamObj_Base {
public:
    explicit CCamObj_ZAVIO(CWndNvrEmbedded* owner);
};
