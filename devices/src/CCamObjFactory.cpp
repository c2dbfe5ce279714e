// The camera objects' factory: the one file that knows every camera family's class, so that the
// base class's own source includes none of its subclasses.

#include <devices/CCamObj_Base.h>
#include <devices/CCamObj_DYNACOLOR.h>
#include <devices/CCamObj_FITI.h>
#include <devices/CCamObj_ONVIF.h>
#include <devices/CCamObj_PIXORD.h>
#include <devices/CCamObj_SMAX.h>
#include <devices/CCamObj_ZAVIO.h>
#include <devices/CCamObj_ZolvV5.h>
#include <devices/CCamObj_ZolvV6.h>

CCamObj_Base* CCamObj_Base::s_F_p_CreateCamObject(int32_t vendorId, CWndNvrEmbedded* owner) {
    switch (vendorId) {
    case 0:
        return new CCamObj_ZolvV5(owner);
    case 2:
        return new CCamObj_ZolvV6(owner);
    case 4:
        return new CCamObj_ONVIF(owner);
    case 6:
        return new CCamObj_ZAVIO(owner);
    case 7:
        return new CCamObj_SMAX(owner);
    case 8:
        return new CCamObj_FITI(owner);
    case 9:
        return new CCamObj_PIXORD(owner);
    case 10:
        return new CCamObj_DYNACOLOR(owner);
    default:
        return nullptr;
    }
}
