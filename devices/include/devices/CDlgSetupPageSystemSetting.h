#pragma once
// The "System Setting" sheet of an embedded recorder: eight pages (Camera, Schedule, Network,
// System, User, Motion Detection, Address Book, Notification) over the recorder object's
// downloaded documents, which the pages edit in memory. The sheet sends nothing itself: the
// recorder object downloads before and uploads after it. It owns its pages and one camera object
// per camera slot of the recorder, and relays every change of the camera list made on the Camera
// page to the Schedule page first and the Motion page's refresh second. GUI thread only.

#include <devices/PropertySheet.h>

#include <consoleshared/ChannelLimits.h>

#include <cstdint>
#include <memory>
#include <vector>

class CCamObj_Base;
class CEnvObj;
class CWndNvrEmbedded;
class CDlgSetupPageSystemSetting_Camera;
class CDlgSetupPageSystemSetting_Schedule;
class CDlgSetupPageSystemSetting_Network;
class CDlgSetupPageSystemSetting_System;
class CDlgSetupPageSystemSetting_User;
class CDlgSetupPageSystemSetting_Motion;
class CDlgSetupPageSystemSetting_AddrBook;
class CDlgSetupPageSystemSetting_Nofity;

namespace dud::devices {
class SystemSettingPageMaker;
struct SheetCameras;
}

class VESSAMON_EXPORT CDlgSetupPageSystemSetting : public dud::devices::PropertySheet {
public:
    // The camera slots a recorder may have; a larger MaxCam of the systeminfo reply is cut here.
    static constexpr int32_t kMaxCameraSlots = dud::consoleshared::kMaxCameras;

    // Builds the eight pages on the recorder object (its window is the parent) and one empty slot
    // per camera slot: MaxCam of "/root/Local" in its systeminfo reply, 0 when absent. The sheet
    // always opens on the Camera tab, whatever `nStartPage` says.
    CDlgSetupPageSystemSetting(CWndNvrEmbedded* pNvrEmbedded, const QString& caption, uint32_t nStartPage);
    // The same with pages made by `maker` (doubles in tests).
    CDlgSetupPageSystemSetting(CWndNvrEmbedded* pNvrEmbedded, const QString& caption, uint32_t nStartPage,
                               const dud::devices::SystemSettingPageMaker& maker);
    // Deletes the pages (Camera, Schedule, Network, System, User, Motion, Address Book,
    // Notification), then the camera objects left in the slots, in slot order.
    ~CDlgSetupPageSystemSetting() override;

    // Camera operations, called by the Camera page right after it changed the camera document and
    // the slots. Each tells the Schedule page, then refreshes the Motion page.
    void m_S_AddCamera(int32_t nCamera);
    // nCamera -1: every camera was removed. nCount: the cameras left (one removed) or there were (all).
    void m_S_RemoveCamera(int32_t nCamera, int32_t nCount);
    // bKept: the camera object stayed (true) or was replaced (false).
    void m_S_UpdateCamera(int32_t nCamera, bool bKept);
    void m_S_CopyCamera(int32_t nFrom, int32_t nTo);
    void m_S_SwitchCamera(int32_t nA, int32_t nB);

    // The slot of camera `nSlot`; null outside 0 .. m_arrCamObj.size() - 1. Pages reach the slots
    // only through here, so that an index from the recorder's documents can never overrun them.
    CCamObj_Base** m_F_pp_CamSlot(int32_t nSlot);

    CWndNvrEmbedded* m_pNvrEmbedded = nullptr; // not owned
    CEnvObj* m_pEnvObj = nullptr;              // the recorder object's; not owned
    CDlgSetupPageSystemSetting_Camera* m_pPageCamera = nullptr;
    CDlgSetupPageSystemSetting_Schedule* m_pPageSchedule = nullptr;
    CDlgSetupPageSystemSetting_Network* m_pPageNetwork = nullptr;
    CDlgSetupPageSystemSetting_System* m_pPageSystem = nullptr;
    CDlgSetupPageSystemSetting_User* m_pPageUser = nullptr;
    CDlgSetupPageSystemSetting_Motion* m_pPageMotion = nullptr;
    CDlgSetupPageSystemSetting_AddrBook* m_pPageAddrBook = nullptr;
    CDlgSetupPageSystemSetting_Nofity* m_pPageNofity = nullptr;
    // One slot per camera slot; a slot holds null or the owned camera object of that camera index.
    std::vector<CCamObj_Base*> m_arrCamObj;

protected:
    // Title, button texts, the Camera tab made current and the eight tab labels.
    void onInitDialog() override;

private:
    void m_S_Build(const dud::devices::SystemSettingPageMaker& maker);

    // The slots and camera operations handed to the Camera and Motion pages.
    std::unique_ptr<dud::devices::SheetCameras> m_pCameras;
};
