// The recorder objects' factories: the one file of the recorder layer that knows every kind, so
// that the base class's own source includes none of its subclasses.

#include <devices/CWndNvrBase.h>
#include <devices/CWndNvrEmbedded.h>
#include <devices/CWndNvrPC.h>

#include "RecorderDefaults.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/RecorderEntry.h>

CWndNvrBase* CWndNvrBase::s_F_p_CreateNvrObject(int32_t type, QWidget* parent, CEnvObj* env) {
    switch (type) {
    case 0:
        return new CWndNvrPC(parent, env);
    case 1:
        return new CWndNvrEmbedded(parent, env);
    default:
        return nullptr;
    }
}

CWndNvrBase* CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(int32_t nvrIndex, QWidget* parent, CEnvObj* env) {
    if (!env)
        return nullptr;
    int32_t type = -1;
    {
        const auto lock = env->m_F_o_LockSysXml();
        type = dud::consoleshared::readRecorderEntry(*env->m_F_p_GetMemSysXML(), dud::consoleshared::recorderKey(nvrIndex),
                                                     dud::devices::internal::kRecorderDefaults)
                   .type;
    }
    return s_F_p_CreateNvrObject(type, parent, env);
}
