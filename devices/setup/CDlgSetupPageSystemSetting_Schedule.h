#pragma once
// The "System Setting" sheet's page for the recording schedule of every camera. Its controls arrive
// with the page's own work; until then the tab is empty.

#include "RecorderPage.h"

#include <cstdint>

class CWndNvrEmbedded;

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Schedule : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_Schedule(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_Schedule() override;

    // The sheet's camera operations reach the schedules here, before the Motion page. Until the
    // schedule content lands they change nothing.
    // Camera nCamera was appended: writes its default week.
    virtual void m_S_AddCamera(int32_t nCamera);
    // Camera nCamera was removed (-1: all of them); nCount as the sheet's m_S_RemoveCamera says.
    virtual void m_S_RemoveCamera(int32_t nCamera, int32_t nCount);
    // The connection data of camera nCamera changed: renames it in the list.
    virtual void m_S_UpdateCamera(int32_t nCamera);
    // Camera nTo became a copy of camera nFrom: copies the week.
    virtual void m_S_CopyCamera(int32_t nFrom, int32_t nTo);
    // Cameras nA and nB exchanged their places: exchanges the two weeks.
    virtual void m_S_SwitchCamera(int32_t nA, int32_t nB);
};
