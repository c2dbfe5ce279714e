#include <consoleshared/CShareMemSystem.h>

int CShareMemSystem::m_F_n_Init(bool create) {
    return m_objShm.m_F_n_OpenShareMem("DUD_SYS_INFO", sizeof(nsDUD::stDef_SYS_INFO), create);
}

nsDUD::stDef_SYS_INFO* CShareMemSystem::m_F_p_GetData() const {
    return static_cast<nsDUD::stDef_SYS_INFO*>(m_objShm.m_F_p_GetView());
}
