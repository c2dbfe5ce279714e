#pragma once
// A division and a division manager that do what the console's do (tiles that draw as the
// console's, the manager made with layout 6), so the bases are tested the way the console uses
// them.

#include <testsupport/TestWndView.h>

#include <consoleshared/CWndDivCtrl_DUD.h>
#include <consoleshared/CWndDivManagerBase.h>

class TestDivCtrl : public CWndDivCtrl_DUD {
public:
    explicit TestDivCtrl(CWndDivManagerBase* manager) : CWndDivCtrl_DUD(manager) {}

    int resetFocusCalls = 0;

    void m_S_CreateWndView(int count) override {
        for (int i = 0; i < count && i < vs_nMaxView; ++i)
            pm_pWndView[i] = new TestWndView;
    }
    void m_S_DeleteSelf(CWndDivCtrl_Base** holder) override {
        if (holder)
            *holder = nullptr;
        delete this;
    }
    void m_S_ResetFocusCam() override { ++resetFocusCalls; }
    // The worker's step, run on the caller's thread once the worker is stopped.
    void m_S_RunWorkerStep() { m_S_ThreadRun(); }
    void m_S_StopWorkerNow() { m_S_StopWorker(); }
};

class TestDivManager : public CWndDivManagerBase {
public:
    explicit TestDivManager(QWidget* parent = nullptr) : CWndDivManagerBase(parent) {}

    int createdDivisions = 0;

    CWndDivCtrl_Base* m_F_p_CreateDivCtrl() override {
        ++createdDivisions;
        return new TestDivCtrl(this);
    }
    void m_S_InitManager() override {
        stDivCtrlInit init{pm_pParent.data(), 6};
        m_S_Init(init);
    }
    TestDivCtrl* mainDiv() const { return static_cast<TestDivCtrl*>(m_F_p_GetWndMainDivCtrl()); }
    TestDivCtrl* screenDiv(int s) const { return static_cast<TestDivCtrl*>(m_F_p_GetScreenDivCtrl(s)); }
};

// The console's start: the manager in its shown view, the main division fitted into it with
// the layout it has (the caller deletes the manager).
inline TestDivManager* startDivManager(QWidget& view, QSize size) {
    view.resize(size);
    view.show();
    auto* manager = new TestDivManager(&view);
    manager->m_S_InitManager();
    manager->m_S_FullScreen(-1, false);
    manager->m_S_SetQuad(-1, -1, nullptr);
    return manager;
}
