/*
 * Forwards the panes' playback requests to the playback engine, so that the panes depend on a
 * small interface; pausing goes through a function given by the creator.
 */
#include <panes/PanePlayback.h>

#include <dovrakin/CPlayback.h>

#include <utility>

namespace dud::consoleplayer {

PlaybackServices::PlaybackServices(CPlayback& playback, std::function<void()> pause)
    : m_playback(playback), m_pause(std::move(pause)) {}

void PlaybackServices::pause() {
    // An empty function is allowed and makes the pause do nothing.
    if (m_pause)
        m_pause();
}

bool PlaybackServices::selectedFileEnd(int slot, uint64_t& end) {
    int64_t last = 0;
    m_playback.m_S_GetSelFileTime(slot, nullptr, &last);
    // Without a selected file the end is 0, so callers have to check the result before using it.
    end = last > 0 ? uint64_t(last) : 0;
    return last > 0;
}

uint64_t PlaybackServices::playEnd() { return m_playback.m_F_n_GetEndTime(); }

int PlaybackServices::cameraId(int slot) { return m_playback.m_F_n_GetCamID(slot); }

void PlaybackServices::setPlayTime(uint64_t time, bool exact) { m_playback.m_S_SetPlayTime(time, exact); }

void PlaybackServices::setControl(int control, void* data) {
    m_playback.m_S_SetControl(static_cast<CPlayback::PLAYBACK_CONTROL>(control), data);
}

void PlaybackServices::feedSequentialSearch(void* dialog) { m_playback.m_S_GetSequentialSeachGOP(dialog); }

} // namespace dud::consoleplayer
