/*
 * Builds the eight-page settings dialog of a recorder and keeps the camera objects its pages
 * share. Pages come from a maker, and the camera objects sit in one slot array sized from the
 * recorder's own limit. The Camera and Motion pages get a common SheetCameras access object, whose
 * callbacks lead back to this sheet. When a camera is added, removed, updated, copied or switched,
 * the sheet tells the Schedule page first and then has the Motion page refresh. On destruction the
 * pages go before the camera objects.
 */
#include <devices/CDlgSetupPageSystemSetting.h>

#include "CDlgSetupPageSystemSetting_AddrBook.h"
#include "CDlgSetupPageSystemSetting_Camera.h"
#include "CDlgSetupPageSystemSetting_Motion.h"
#include "CDlgSetupPageSystemSetting_Network.h"
#include "CDlgSetupPageSystemSetting_Nofity.h"
#include "CDlgSetupPageSystemSetting_Schedule.h"
#include "CDlgSetupPageSystemSetting_System.h"
#include "CDlgSetupPageSystemSetting_User.h"
#include "SetupTexts.h"
#include "SheetCameras.h"
#include "SystemSettingPageMaker.h"

#include "src/CWaitCursor.h"

#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>

#include <platform/Debug.h>

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace dud::devices {

SystemSettingPageMaker::~SystemSettingPageMaker() = default;

// The new page has no parent yet: the sheet that asked for it adds it as a tab and deletes it in
// its destructor. The same holds for the seven makers below.
CDlgSetupPageSystemSetting_Camera* SystemSettingPageMaker::camera(CWndNvrEmbedded* nvr) const {
    return new CDlgSetupPageSystemSetting_Camera(nvr);
}
CDlgSetupPageSystemSetting_Schedule* SystemSettingPageMaker::schedule(CWndNvrEmbedded* nvr) const {
    return new CDlgSetupPageSystemSetting_Schedule(nvr);
}
CDlgSetupPageSystemSetting_Network* SystemSettingPageMaker::network(CWndNvrEmbedded* nvr) const {
    return new CDlgSetupPageSystemSetting_Network(nvr);
}
CDlgSetupPageSystemSetting_System* SystemSettingPageMaker::system(CWndNvrEmbedded* nvr) const {
    return new CDlgSetupPageSystemSetting_System(nvr);
}
CDlgSetupPageSystemSetting_User* SystemSettingPageMaker::user(CWndNvrEmbedded* nvr) const {
    return new CDlgSetupPageSystemSetting_User(nvr);
}
CDlgSetupPageSystemSetting_Motion* SystemSettingPageMaker::motion(CWndNvrEmbedded* nvr) const {
    return new CDlgSetupPageSystemSetting_Motion(nvr);
}
CDlgSetupPageSystemSetting_AddrBook* SystemSettingPageMaker::addrBook(CWndNvrEmbedded* nvr) const {
    return new CDlgSetupPageSystemSetting_AddrBook(nvr);
}
CDlgSetupPageSystemSetting_Nofity* SystemSettingPageMaker::nofity(CWndNvrEmbedded* nvr) const {
    return new CDlgSetupPageSystemSetting_Nofity(nvr);
}

} // namespace dud::devices

using dud::devices::setupText;

namespace {

// Tab labels by index: key and English default.
constexpr const char* kSettingTabTexts[8][2] = {
    {"Camera", "Camera"}, {"Schedule", "Schedule"},          {"Network", "Network"},         {"System", "System"},
    {"User", "User"},     {"MotionDetection", "Motion Detection"}, {"AddressBook", "Address Book"}, {"Notification", "Notification"},
};

// MaxCam of the systeminfo reply, kept within the slots a recorder can have.
int32_t cameraSlots(CWndNvrEmbedded* nvr) {
    if (!nvr)
        return 0;
    const int32_t maxCam = nvr->m_F_p_GetSysInfoXml()->m_F_n_GetValueInt("/root/Local", "MaxCam", 0);
    // Clamps instead of failing: a MaxCam of -3 gives 0 slots, and one above kMaxCameraSlots gives
    // exactly kMaxCameraSlots. The value sizes the slot array, so it must not come through
    // unchecked.
    if (maxCam < 0 || maxCam > CDlgSetupPageSystemSetting::kMaxCameraSlots) {
        const int32_t kept = maxCam < 0 ? 0 : CDlgSetupPageSystemSetting::kMaxCameraSlots;
        dud::platform::debugLine("CDlgSetupPageSystemSetting: MaxCam " + std::to_string(maxCam) +
                                 " of the recorder is out of range; " + std::to_string(kept) + " slots are used");
        return kept;
    }
    return maxCam;
}

} // namespace

// The temporary maker lives until the delegated constructor has finished, which is long enough
// because m_S_Build uses it only during that call.
CDlgSetupPageSystemSetting::CDlgSetupPageSystemSetting(CWndNvrEmbedded* pNvrEmbedded, const QString& caption,
                                                       uint32_t nStartPage)
    : CDlgSetupPageSystemSetting(pNvrEmbedded, caption, nStartPage, dud::devices::SystemSettingPageMaker()) {}

CDlgSetupPageSystemSetting::CDlgSetupPageSystemSetting(CWndNvrEmbedded* pNvrEmbedded, const QString& caption,
                                                       uint32_t nStartPage,
                                                       const dud::devices::SystemSettingPageMaker& maker)
    : PropertySheet(caption, pNvrEmbedded ? pNvrEmbedded->m_F_p_GetWnd() : nullptr, nStartPage),
      m_pNvrEmbedded(pNvrEmbedded), m_pEnvObj(pNvrEmbedded ? pNvrEmbedded->m_F_p_GetEnv() : nullptr) {
    setObjectName(QStringLiteral("CDlgSetupPageSystemSetting"));
    m_S_Build(maker);
}

// Runs once, from the constructor. The pages must exist before the callbacks can reach them, and
// the slot array and m_pCameras must be ready before the pages receive the pointer.
void CDlgSetupPageSystemSetting::m_S_Build(const dud::devices::SystemSettingPageMaker& maker) {
    m_pPageCamera = maker.camera(m_pNvrEmbedded);
    m_pPageSchedule = maker.schedule(m_pNvrEmbedded);
    m_pPageNetwork = maker.network(m_pNvrEmbedded);
    m_pPageSystem = maker.system(m_pNvrEmbedded);
    m_pPageUser = maker.user(m_pNvrEmbedded);
    m_pPageMotion = maker.motion(m_pNvrEmbedded);
    m_pPageAddrBook = maker.addrBook(m_pNvrEmbedded);
    m_pPageNofity = maker.nofity(m_pNvrEmbedded);
    // The tab index follows from this order and selects the label in kSettingTabTexts, so both
    // must change together.
    addPage(m_pPageCamera);
    addPage(m_pPageSchedule);
    addPage(m_pPageNetwork);
    addPage(m_pPageSystem);
    addPage(m_pPageUser);
    addPage(m_pPageMotion);
    addPage(m_pPageAddrBook);
    addPage(m_pPageNofity);
    // Slots start out empty; the Camera page fills them when it lists the cameras. The array keeps
    // this size until the destructor, because addresses of its elements are handed out as slots
    // and a resize could leave them dangling.
    m_arrCamObj.assign(size_t(cameraSlots(m_pNvrEmbedded)), nullptr);
    // The callbacks capture this sheet and use its page pointers, so they must not be called once
    // the pages have been deleted.
    m_pCameras.reset(new dud::devices::SheetCameras {
        &m_arrCamObj,
        [this](int32_t nCamera) { m_S_AddCamera(nCamera); },
        [this](int32_t nCamera, int32_t nCount) { m_S_RemoveCamera(nCamera, nCount); },
        [this](int32_t nCamera, bool bKept) { m_S_UpdateCamera(nCamera, bKept); },
        [this](int32_t nFrom, int32_t nTo) { m_S_CopyCamera(nFrom, nTo); },
        [this](int32_t nA, int32_t nB) { m_S_SwitchCamera(nA, nB); },
    });
    // Both pages get a plain pointer; the sheet keeps ownership, so a page must not delete it.
    m_pPageCamera->m_S_SetCameras(m_pCameras.get());
    m_pPageMotion->m_S_SetCameras(m_pCameras.get());
}

CDlgSetupPageSystemSetting::~CDlgSetupPageSystemSetting() {
    // Removing tabs moves the current one; no page is to start up now.
    tabControl()->blockSignals(true);
    // The pages are deleted here, ahead of the camera objects below, so that a page does not
    // outlive the objects it may still refer to.
    delete m_pPageCamera;
    delete m_pPageSchedule;
    delete m_pPageNetwork;
    delete m_pPageSystem;
    delete m_pPageUser;
    delete m_pPageMotion;
    delete m_pPageAddrBook;
    delete m_pPageNofity;
    // A camera object's motion editor may have had its window on the Motion page, gone by now:
    // the editor lets go of a window that is already destroyed.
    for (CCamObj_Base*& slot : m_arrCamObj)
        if (slot)
            slot->m_S_DeleteSelf(&slot);
    m_arrCamObj.clear();
}

void CDlgSetupPageSystemSetting::onInitDialog() {
    CWaitCursor wait;
    setWindowTitle(setupText(m_pNvrEmbedded, "SystemSetting", "System Setting"));
    okButton()->setText(setupText(m_pNvrEmbedded, "OK", "OK"));
    cancelButton()->setText(setupText(m_pNvrEmbedded, "Cancel", "Cancel"));
    setActivePage(0);
    // The second bound is the size of the label table; a ninth page would keep the caption it was
    // added with until a label is added.
    for (int32_t i = 0; i < pageCount() && i < 8; ++i)
        tabControl()->setTabText(i, setupText(m_pNvrEmbedded, kSettingTabTexts[i][0], kSettingTabTexts[i][1]));
}

CCamObj_Base** CDlgSetupPageSystemSetting::m_F_pp_CamSlot(int32_t nSlot) {
    return m_pCameras->slot(nSlot);
}

void CDlgSetupPageSystemSetting::m_S_AddCamera(int32_t nCamera) {
    m_pPageSchedule->m_S_AddCamera(nCamera);
    m_pPageMotion->m_S_RefreshCamera(nCamera);
}

// nCount is the number of cameras left, not the number before: deleting camera 1 of four arrives
// here as nCamera 1 and nCount 3.
void CDlgSetupPageSystemSetting::m_S_RemoveCamera(int32_t nCamera, int32_t nCount) {
    m_pPageSchedule->m_S_RemoveCamera(nCamera, nCount);
    m_pPageMotion->m_S_RefreshCamera(nCamera);
}

// bKept is true when the update left the camera object in its slot, and false when a change of
// vendor put a new object there.
void CDlgSetupPageSystemSetting::m_S_UpdateCamera(int32_t nCamera, bool bKept) {
    m_pPageSchedule->m_S_UpdateCamera(nCamera);
    m_pPageMotion->m_S_RefreshCamera(bKept ? nCamera + 1 : nCamera);
}

// Only nTo is refreshed on the Motion page, since the copy leaves the source camera as it was.
void CDlgSetupPageSystemSetting::m_S_CopyCamera(int32_t nFrom, int32_t nTo) {
    m_pPageSchedule->m_S_CopyCamera(nFrom, nTo);
    m_pPageMotion->m_S_RefreshCamera(nTo);
}

void CDlgSetupPageSystemSetting::m_S_SwitchCamera(int32_t nA, int32_t nB) {
    m_pPageSchedule->m_S_SwitchCamera(nA, nB);
    m_pPageMotion->m_S_RefreshCamera(nB + 1);
}
