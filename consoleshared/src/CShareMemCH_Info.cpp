#include <consoleshared/CShareMemCH_Info.h>

#include <cstdio>

int CShareMemCH_Info::m_F_n_Init(int index, bool create) {
    if (index < 0)
        return 0;
    m_nIndex = index;
    char name[40];
    std::snprintf(name, sizeof(name), "DUD_LIVE_CH_INFO%03d", index);
    return m_objShm.m_F_n_OpenShareMem(name, sizeof(nsDUD::stDef_LIVE_CH_INFO), create);
}

nsDUD::stDef_LIVE_CH_INFO* CShareMemCH_Info::m_F_p_GetData() const {
    return static_cast<nsDUD::stDef_LIVE_CH_INFO*>(m_objShm.m_F_p_GetView());
}
