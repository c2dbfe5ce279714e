#include <consoleshared/CShareMemNVR_Info.h>

#include <cstdio>

int CShareMemNVR_Info::m_F_n_Init(int index, bool create) {
    if (index < 0)
        return 0;
    m_nIndex = index;
    char name[40];
    std::snprintf(name, sizeof(name), "DUD_NVR_INFO%03d", index);
    return m_objShm.m_F_n_OpenShareMem(name, sizeof(nsDUD::stDef_NVR_INFO), create);
}

nsDUD::stDef_NVR_INFO* CShareMemNVR_Info::m_F_p_GetData() const {
    return static_cast<nsDUD::stDef_NVR_INFO*>(m_objShm.m_F_p_GetView());
}
