#pragma once
// A player view stand-in holding the real pane grid with its 16 panes, and the play slots'
// records filled the way the engine fills them.

#include <panes/CCMS_PB_WndCtrl.h>
#include <panes/PanePlayback.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <dovrakin/CShmPlayback.h>

#include <testsupport/RenderTestKit.h>

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace dud::test {

inline CShmPlaybackCamInfo::stDef_Info* slotCamera(int slot) {
    CShmPlaybackCamInfo info;
    info.m_F_n_Init(slot, true);
    return info.m_F_p_GetData();
}

inline CShmPlaybackCamVideo::st_VideoDecInfo* slotPicture(int slot) {
    CShmPlaybackCamVideo video;
    video.m_F_n_Init(slot, true);
    return video.m_F_p_GetData();
}

inline CShmPlaybackCamText::stDef_Text* slotText(int slot) {
    CShmPlaybackCamText text;
    text.m_F_n_Init(slot, true);
    return text.m_F_p_GetData();
}

// A camera on `slot` with a grey YV12 picture of width x height taken at `frameTime`.
inline void fillSlot(int slot, int width, int height, uint64_t frameTime, const char16_t* name = u"Cam") {
    CShmPlaybackCamInfo::stDef_Info* cam = slotCamera(slot);
    std::strcpy(cam->szAddress, "127.0.0.1");
    cam->nCamera = slot;
    cam->szCamName.set(name);
    CShmPlaybackCamVideo::st_VideoDecInfo* pic = slotPicture(slot);
    const Yv12Picture grey(width, height, 100, 100, 100);
    CShmDecVideo::s_S_BeginPicture(*pic);   // being rewritten, as the engine marks it
    std::memcpy(reinterpret_cast<uint8_t*>(pic) + sizeof *pic, grey.bits.data(), grey.bits.size());
    // Through the record's own writer, as the engine writes it while the panes draw.
    CShmDecVideo::s_S_WriteHeader(*pic, grey.header);
    // Published last, as the engine does.
    CShmDecVideo::s_S_PublishFrameTime(*pic, frameTime);
}

inline void clearSlots() {
    for (int slot = 0; slot < dud::dovrakin::kSlotCount; ++slot) {
        *slotCamera(slot) = CShmPlaybackCamInfo::stDef_Info {};
        *slotPicture(slot) = CShmPlaybackCamVideo::st_VideoDecInfo {};
        std::memset(static_cast<void*>(slotText(slot)), 0, sizeof(CShmPlaybackCamText::stDef_Text));
    }
}

struct PlaybackCall {
    std::string what;
    uint64_t value = 0;
    bool operator==(const PlaybackCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const PlaybackCall& c) { return os << c.what << ":" << c.value; }

// Records what the panes ask of the frame and its engine.
class RecordingPlayback : public dud::consoleplayer::PanePlayback {
public:
    void pause() override { calls.push_back({"pause", 0}); }
    bool selectedFileEnd(int, uint64_t& end) override {
        end = fileEnd;
        return true;
    }
    uint64_t playEnd() override { return engineEnd; }
    int cameraId(int slot) override { return slot + 100; }
    void setPlayTime(uint64_t time, bool) override { calls.push_back({"time", time}); }
    void setControl(int control, void* data) override {
        calls.push_back({"control", uint64_t(control)});
        lastControlData = data;
    }
    void feedSequentialSearch(void* dialog) override { calls.push_back({"feed", uint64_t(uintptr_t(dialog))}); }

    std::vector<PlaybackCall> calls;
    void* lastControlData = nullptr;
    uint64_t fileEnd = 0;
    uint64_t engineEnd = 0;
};

class PaneGridFixture : public ::testing::Test {
protected:
    static constexpr int kViewWidth = 640;
    static constexpr int kViewHeight = 510;

    void SetUp() override {
        clearSlots();
        sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
        ASSERT_NE(sys, nullptr);
        sys->nPlayerFocus = -1;
        sys->byPlayerFullScreen = 0;
        view = std::make_unique<QWidget>();
        view->resize(kViewWidth, kViewHeight);
        grid = new CCMS_PB_WndCtrl;
        grid->m_F_b_Create(RECT {0, 0, kViewWidth, kViewHeight - CCMS_PB_WndCtrl::vs_nSliderHeight}, view.get());
        grid->m_S_CreateViews();
        grid->m_S_SetPlayback(&playback);
        view->show();
        grid->m_S_SetLayout(4);
    }

    void TearDown() override {
        // The grid may be a window of its own (full screen): it goes first.
        delete grid;
        view.reset();
    }

    CCMS_PB_WndView* pane(int i) const { return grid->m_F_p_GetView(i); }

    nsDUD::stDef_SYS_INFO* sys = nullptr;
    std::unique_ptr<QWidget> view;
    CCMS_PB_WndCtrl* grid = nullptr;
    RecordingPlayback playback;
};

} // namespace dud::test
