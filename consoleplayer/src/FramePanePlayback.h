#pragma once
// The panes' way to the engine and the frame: searches pause through the frame's command and
// reach the engine of the application object.

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>

#include "CommandIds.h"

#include <panes/PanePlayback.h>

namespace dud::consoleplayer::internal {

class FramePanePlayback : public PanePlayback {
public:
    explicit FramePanePlayback(CMainFrame* frame) : pm_pFrame(frame) {}

    void pause() override { pm_pFrame->m_S_OnCommand(cmd::kPause); }
    bool selectedFileEnd(int slot, uint64_t& end) override {
        PlayEngine* e = theEngine();
        return e && e->selectedFileEnd(slot, end);
    }
    uint64_t playEnd() override { return theEngine() ? theEngine()->endTime() : 0; }
    int cameraId(int slot) override { return theEngine() ? theEngine()->cameraId(slot) : -1; }
    void setPlayTime(uint64_t time, bool exact) override {
        if (PlayEngine* e = theEngine())
            e->setPlayTime(time, exact);
    }
    void setControl(int control, void* data) override {
        if (PlayEngine* e = theEngine())
            e->setControl(control, data);
    }
    void feedSequentialSearch(void* dialog) override {
        if (PlayEngine* e = theEngine())
            e->feedSequentialSearch(dialog);
    }

private:
    CMainFrame* pm_pFrame;
};

} // namespace dud::consoleplayer::internal
