/*
 * Hands the playback library the application environment at construction, and turns its raw
 * selected-file time, where zero or less means none, into a yes-or-no answer.
 */
#include "PlaybackEngine.h"

#include <consoleshared/CEnvObj.h>

namespace dud::consoleplayer::internal {

PlaybackEngine::PlaybackEngine() {
    m_objPlayback.m_S_SetSysInfo(&CAppEnv::s_objEnv, nullptr);
}

bool PlaybackEngine::selectedFileEnd(int slot, uint64_t& end) const {
    int64_t last = 0;
    m_objPlayback.m_S_GetSelFileTime(slot, nullptr, &last);
    if (last <= 0)
        return false;
    end = uint64_t(last);
    return true;
}

} // namespace dud::consoleplayer::internal
