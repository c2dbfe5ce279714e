#pragma once
// The player's view of the playback engine: the calls the frame, view, status pane and workers
// make. The program plays through CPlayback (PlaybackEngine.h); tests drive the player with an
// engine of their own.

#include <dovrakin/CPlayback.h>

#include <cstdint>

namespace dud::consoleplayer {

// Engine states and controls (the engine's numbering).
enum PlayControl : int { kBack = 0, kPlay = 1, kPause = 2, kStop = 3, kPre = 4, kNext = 5, kMotion = 6 };

class PlayEngine {
public:
    virtual ~PlayEngine() = default;
    virtual void setOwner(CPlaybackOwner* owner, QObject* context) = 0;
    // Loads the play list on the calling thread.
    virtual void setPlayInfo(const CPlayback::stDef_SetPlayInfo& info) = 0;
    // Slots set up by the last play list.
    virtual int channelCount() const = 0;
    // `argument`: the double speed for kBack and kPlay, the search record for kMotion, else null.
    virtual void setControl(int control, void* argument) = 0;
    virtual int curState() const = 0;
    virtual uint64_t startTime() const = 0;
    virtual uint64_t endTime() const = 0;
    virtual uint64_t playTime() const = 0;
    virtual void setMaxSlider(int maximum) = 0;
    virtual int sliderPos() const = 0;
    virtual void setSliderPos(int position) = 0;
    virtual uint64_t timeFromSliderPos(int position) const = 0;
    virtual bool convertToAvi(const CPlayback::stDef_ConvertToAvi& info) = 0;
    virtual void setPlayTime(uint64_t time, bool reload) = 0;
    // End of the slot's current recording; false when the slot has none.
    virtual bool selectedFileEnd(int slot, uint64_t& end) const = 0;
    virtual int cameraId(int slot) const = 0;
    virtual void feedSequentialSearch(void* dialog) = 0;

    // Start and end known: a play list is loaded.
    bool loaded() const { return startTime() != 0 && endTime() != 0; }
    // Playing either way.
    bool playing() const { return curState() == kBack || curState() == kPlay; }
};

} // namespace dud::consoleplayer
