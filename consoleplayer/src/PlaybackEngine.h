/*
 * Puts the console playback library behind the PlayEngine interface, so that callers such as
 * FramePanePlayback and the AVI export work without touching CPlayback. The calls are passed
 * straight on; state, times and slider position stay in the one library object held here.
 */
#pragma once
// The program's engine: the player's calls on the console playback library.

#include <consoleplayer/PlayEngine.h>

#include <dovrakin/CPlayback.h>

namespace dud::consoleplayer::internal {

class PlaybackEngine : public PlayEngine {
public:
    PlaybackEngine();
    void setOwner(CPlaybackOwner* owner, QObject* context) override { m_objPlayback.m_S_SetOwner(owner, context); }
    void setPlayInfo(const CPlayback::stDef_SetPlayInfo& info) override { m_objPlayback.m_S_SetPlayInfo(info); }
    int channelCount() const override { return m_objPlayback.vm_nChannel; }
    void setControl(int control, void* argument) override {
        // The cast checks nothing: `control` has to be a PLAYBACK_CONTROL value already.
        m_objPlayback.m_S_SetControl(static_cast<CPlayback::PLAYBACK_CONTROL>(control), argument);
    }
    int curState() const override { return m_objPlayback.m_F_n_GetCurState(); }
    uint64_t startTime() const override { return m_objPlayback.m_F_n_GetStartTime(); }
    uint64_t endTime() const override { return m_objPlayback.m_F_n_GetEndTime(); }
    uint64_t playTime() const override { return m_objPlayback.m_F_n_GetPlayTime(); }
    void setMaxSlider(int maximum) override { m_objPlayback.m_S_SetMaxSlider(maximum); }
    int sliderPos() const override { return m_objPlayback.m_F_n_GetSliderPos(); }
    void setSliderPos(int position) override { m_objPlayback.m_S_SetSliderPos(position); }
    uint64_t timeFromSliderPos(int position) const override { return m_objPlayback.m_F_n_GetTmFormSliderPos(position); }
    // runAviExport calls this from its worker thread, and several pointers in `info` refer to
    // locals of one pass of its loop.
    bool convertToAvi(const CPlayback::stDef_ConvertToAvi& info) override { return m_objPlayback.m_F_b_ConvertToAvi(info); }
    void setPlayTime(uint64_t time, bool reload) override { m_objPlayback.m_S_SetPlayTime(time, reload); }
    // On false, `end` keeps the value the caller gave it.
    bool selectedFileEnd(int slot, uint64_t& end) const override;
    int cameraId(int slot) const override { return m_objPlayback.m_F_n_GetCamID(slot); }
    void feedSequentialSearch(void* dialog) override { m_objPlayback.m_S_GetSequentialSeachGOP(dialog); }

private:
    // Held by value, so it is built before the constructor body that gives it its environment.
    CPlayback m_objPlayback;
};

} // namespace dud::consoleplayer::internal
