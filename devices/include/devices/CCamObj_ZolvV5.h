#pragma once
// The camera object of the maker's own protocol, version 5 (vendor id 0); see CCamObj_Base.

#include <devices/CCamObj_Base.h>

class VESSAMON_EXPORT CCamObj_ZolvV5 : public CCamObj_Base {
public:
    explicit CCamObj_ZolvV5(CWndNvrEmbedded* owner);
};
