#pragma once
// The camera object of the maker's own protocol, version 6 (vendor id 2); see CCamObj_Base.

#include <devices/CCamObj_Base.h>

class VESSAMON_EXPORT CCamObj_ZolvV6 : public CCamObj_Base {
public:
    explicit CCamObj_ZolvV6(CWndNvrEmbedded* owner);
};
