#pragma once
// One console play slot's three records, mapped as the console player's panes map them.

#include <dovrakin/CShmPlayback.h>

namespace dud::test {

struct SlotRecords {
    CShmPlaybackCamInfo info;
    CShmPlaybackCamVideo video;
    CShmPlaybackCamText text;

    bool map(int slot) {
        return info.m_F_n_Init(slot, true) == 1 && video.m_F_n_Init(slot, true) == 1 &&
               text.m_F_n_Init(slot, true) == 1;
    }
};

} // namespace dud::test
