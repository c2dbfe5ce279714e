#include <consoleshared/CShmRunTick.h>

#include "ShmAtomic.h"

#include <consoleshared/ChannelLimits.h>

#include <platform/Tick.h>

using namespace dud::consoleshared::internal;

int CShmRunTick::m_F_n_Init(bool create) {
    pm_stData = nullptr;
    if (!m_objShm.m_F_n_OpenShareMem("DUD_RunTick", sizeof(st_RunTick), create))
        return 0;
    pm_stData = static_cast<st_RunTick*>(m_objShm.m_F_p_GetView());
    return 1;
}

int CShmRunTick::s_F_n_CalcID(int recorder, int camera, int stream) {
    if (!dud::consoleshared::isChannel(recorder, camera, stream))
        return -1;
    return recorder * 128 + camera * 2 + stream;
}

bool CShmRunTick::m_F_b_StampDemand(int recorder, int camera, int stream, uint32_t tick) {
    const int id = s_F_n_CalcID(recorder, camera, stream);
    if (!pm_stData || id < 0)
        return false;
    // The decode half first: the decoder then never sees a stream it was not asked for yet.
    storeRelaxed(&pm_stData->nDecodeTick[id], tick);
    storeRelaxed(&pm_stData->nStreamTick[id], tick);
    return true;
}

bool CShmRunTick::m_F_b_StampDemand(int recorder, int camera, int stream) {
    return m_F_b_StampDemand(recorder, camera, stream, dud::platform::tickCountMs());
}

uint32_t CShmRunTick::m_F_n_GetStreamTick(int id) const {
    return pm_stData && id >= 0 && id < vs_nMaxNum ? loadRelaxed(&pm_stData->nStreamTick[id]) : 0;
}

uint32_t CShmRunTick::m_F_n_GetDecodeTick(int id) const {
    return pm_stData && id >= 0 && id < vs_nMaxNum ? loadRelaxed(&pm_stData->nDecodeTick[id]) : 0;
}
