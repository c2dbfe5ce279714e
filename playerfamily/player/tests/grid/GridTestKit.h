#pragma once
// A process-private environment with the play records of a few slots, a main-window double and
// a grid of 16 views on it.

#include "CPBGridHost.h"
#include "CPBRender.h"
#include "CPBWndCtrl.h"
#include "CPBWndView.h"

#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <QWidget>

#include <memory>
#include <vector>

namespace dud::test {

class GridHostDouble : public MyLib::CPBGridHost {
public:
    QWidget window;
    bool fullScreen = false;
    std::vector<bool> fullScreenCalls;
    int pauses = 0;
    MyLib::CPlayBack* engine = nullptr;
    MyLib::CPlayBack::struct_MOTION_SEARCH search {-1, nullptr, false, 0, 0, 0};

    QWidget* m_F_p_HostWindow() override { return &window; }
    bool m_F_b_IsFullScreen() const override { return fullScreen; }
    void m_S_SetFullScreen(bool full) override {
        fullScreenCalls.push_back(full);
        fullScreen = full;
    }
    MyLib::CPlayBack* m_F_p_GetPlayBack() override { return engine; }
    void m_S_PauseCommand() override { ++pauses; }
    MyLib::CPlayBack::struct_MOTION_SEARCH* m_F_p_MotionSearch() override { return &search; }
};

struct GridKit {
    static constexpr int kSlots = 4;
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    std::unique_ptr<MyLib::CEnvObj> ownEnv;
    MyLib::CEnvObj& env;
    MyLib::SYS_INFO_S* system = nullptr;
    GridHostDouble host;
    std::unique_ptr<MyLib::CPBWndCtrl> grid;

    // The grid is 800 x 600 in layout 4. In an environment of its own, slots 0..kSlots-1 get a
    // 640 x 480 picture; in a given one (an engine's) the records are the engine's.
    explicit GridKit(MyLib::CEnvObj* given = nullptr)
        : ownEnv(given ? nullptr : std::make_unique<MyLib::CEnvObj>()), env(given ? *given : *ownEnv) {
        if (ownEnv)
            env.m_F_n_Init(true);
        system = env.m_F_p_GetShmSystem();
        system->ResetLayoutAllowed = '1';
        for (int i = 0; ownEnv && i < kSlots; ++i) {
            system->PlayCount = kSlots;
            MyLib::VIDEO_D_S* picture = env.m_F_p_GetPBVideoDec(i, true);
            picture->Bih.biWidth = kWidth;
            picture->Bih.biHeight = kHeight;
            picture->Time = 1'714'521'600'000ull + uint64_t(i);
            env.m_F_p_GetPBShmCamInfo(i, true)->Channel = i;
            env.m_F_p_GetPBShmCamText(i, true);
        }
        env.m_F_p_GetShmBMP(MyLib::CPBRender::kStandbyPicture, true);
        host.window.resize(1024, 768);
        grid = std::make_unique<MyLib::CPBWndCtrl>(&env);
        grid->m_F_b_Create(RECT{0, 0, 800, 600}, &host);
        grid->m_S_SetViewCount(16);
        grid->m_S_CreateViews();
        grid->m_S_SetLayout(4);
        host.window.show();
    }
    ~GridKit() { grid.reset(); }

    MyLib::CPBWndView* view(int i) const { return grid->m_F_p_GetView(i); }
};

} // namespace dud::test
