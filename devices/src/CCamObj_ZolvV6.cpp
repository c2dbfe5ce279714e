#include <devices/CCamObj_ZolvV6.h>

#include "CamFamily.h"

namespace {

using namespace dud::devices;

constexpr CamFamily kZolvV6Family{
    2, "ZolvV6", false, kZolvStreamKeys, "554", false, [](ProfileWriter& w) { zolvStreamDefaults(w, true); }};

} // namespace

CCamObj_ZolvV6::CCamObj_ZolvV6(CWndNvrEmbedded* owner) : CCamObj_Base(kZolvV6Family, owner) {}
