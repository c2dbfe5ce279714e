#include <consoleshared/CShmWDT_DUD.h>

#include "ShmAtomic.h"

using namespace dud::consoleshared::internal;

int CShmWDT_DUD::m_F_n_Init(bool create) {
    return m_objShm.m_F_n_OpenShareMem("DUD_SW_WDT", sizeof(nsWDT::stDef_SW_WDT_S), create);
}

nsWDT::stDef_SW_WDT_S* CShmWDT_DUD::m_F_p_GetData() const {
    return static_cast<nsWDT::stDef_SW_WDT_S*>(m_objShm.m_F_p_GetView());
}

bool CShmWDT_DUD::m_F_b_SetSlot(int slot, std::u16string_view path, uint32_t timeoutMs) {
    nsWDT::stDef_SW_WDT_S* d = m_F_p_GetData();
    if (!d || slot < 0 || slot >= vs_nSlots)
        return false;
    storeRelaxed(&d->nTimeoutMs[slot], timeoutMs);
    if (!d->szPath[slot].set(path)) {
        // A cut path would name another program: leave the slot unwatched instead.
        d->szPath[slot].set(u"");
        return false;
    }
    return true;
}

bool CShmWDT_DUD::m_F_b_StampHeartbeat(int slot, uint32_t tick) {
    nsWDT::stDef_SW_WDT_S* d = m_F_p_GetData();
    if (!d || slot < 0 || slot >= vs_nSlots)
        return false;
    storeRelaxed(&d->nHeartbeat[slot], tick);
    return true;
}

uint32_t CShmWDT_DUD::m_F_n_GetHeartbeat(int slot) const {
    const nsWDT::stDef_SW_WDT_S* d = m_F_p_GetData();
    return d && slot >= 0 && slot < vs_nSlots ? loadRelaxed(&d->nHeartbeat[slot]) : 0;
}
