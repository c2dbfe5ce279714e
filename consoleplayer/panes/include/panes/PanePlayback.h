#pragma once
// What the playback panes need of the player's frame and its playback engine: the frame hands
// an implementation to the grid. Every call is made on the GUI thread.

#include <cstdint>
#include <functional>

class CPlayback;

namespace dud::consoleplayer {

class PanePlayback {
public:
    virtual ~PanePlayback() = default;
    // The frame's pause command (a search starts from a still picture).
    virtual void pause() = 0;
    // End of the slot's current recording; false when the slot has none.
    virtual bool selectedFileEnd(int slot, uint64_t& end) = 0;
    // End of the engine's whole play span.
    virtual uint64_t playEnd() = 0;
    virtual int cameraId(int slot) = 0;
    virtual void setPlayTime(uint64_t time, bool exact) = 0;
    virtual void setControl(int control, void* data) = 0;
    // The sequential search dialog `dialog` wants its pictures.
    virtual void feedSequentialSearch(void* dialog) = 0;
};

// The panes' services over the player's playback library; `pause` is the frame's own pause
// command (it also updates the frame's buttons). Both are kept, not owned.
class PlaybackServices : public PanePlayback {
public:
    PlaybackServices(CPlayback& playback, std::function<void()> pause);
    void pause() override;
    bool selectedFileEnd(int slot, uint64_t& end) override;
    uint64_t playEnd() override;
    int cameraId(int slot) override;
    void setPlayTime(uint64_t time, bool exact) override;
    void setControl(int control, void* data) override;
    void feedSequentialSearch(void* dialog) override;

private:
    CPlayback& m_playback;
    std::function<void()> m_pause;
};

} // namespace dud::consoleplayer
