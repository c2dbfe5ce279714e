#pragma once
// The camera object of the PIXORD protocol (vendor id 9); see CCamObj_Base.

#include <devices/CCamObj_Base.h>

class VESSAMON_EXPORT CCamObj_PIXORD : public CCamObj_Base {
public:
    explicit CCamObj_PIXORD(CWndNvrEmbedded* owner);
};
