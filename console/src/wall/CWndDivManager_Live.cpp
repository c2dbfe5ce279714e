/*
 * Gives the tile wall its live-view behaviour: it supplies the division control, passes camera
 * focus on to a callback and turns tiles into snapshots. Both snapshot paths collect the camera
 * info and a copy of the last frame, add the language document and the console's time zone, and
 * move the finished struct into the library call.
 */
#include <console/CWndDivManager_Live.h>

#include <console/CCMS_WndView.h>
#include <console/CWndDivCtrl.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <pennisk/Pennisk.h>

CWndDivManager_Live::CWndDivManager_Live(QWidget* parent) : CWndDivManagerBase(parent) {}

CWndDivManager_Live::~CWndDivManager_Live() = default;

CWndDivCtrl_Base* CWndDivManager_Live::m_F_p_CreateDivCtrl() { return new CWndDivCtrl(this); }

void CWndDivManager_Live::m_S_InitManager() {
    stDivCtrlInit init{pm_pParent.data(), vs_nInitLayout};
    m_S_Init(init);
}

void CWndDivManager_Live::m_S_OnClientWndLB_Down(CCMS_WndView_Base* view) {
    CWndDivManagerBase::m_S_OnClientWndLB_Down(view);
}

void CWndDivManager_Live::m_S_SetFocusCamera(int nvr, int cam) {
    if (m_fnFocusCamera)
        m_fnFocusCamera(nvr, cam);
}

namespace {
const uint8_t* timeZoneOf(nsDUD::stDef_SYS_INFO* sys) { return sys ? sys->byTimeZoneConsole : nullptr; }
} // namespace

void CWndDivManager_Live::m_S_SnapshotOne(CCMS_WndView_Base* view) {
    // A null view or one of another class gives null here, and the snapshot is dropped without a
    // message.
    auto* tile = dynamic_cast<CCMS_WndView*>(view);
    if (!tile)
        return;
    stDef_WndView_CamInfo cam;
    tile->m_S_GetCamInfo(cam);
    // A copy: the tile's channel may be released while the message is up.
    stDef_SnapshotOne info;
    info.pLang = pm_pEnv->m_F_p_GetLangXml();
    info.pTimeZone = timeZoneOf(m_F_p_GetShmSys());
    info.nIndex = tile->m_F_n_GetViewIdx();
    tile->m_F_b_CopyLastFrame(info.oPicture);
    info.sCamName = cam.sName.toStdString();
    gLib_S_SnapshotOne(std::move(info));
}

void CWndDivManager_Live::m_S_SnapshotAll() {
    CWndDivCtrl_Base* main = m_F_p_GetWndMainDivCtrl();
    if (!main)
        return;
    stDef_SnapshotAll info;
    info.pLang = pm_pEnv->m_F_p_GetLangXml();
    info.pTimeZone = timeZoneOf(m_F_p_GetShmSys());
    for (int i = 0; i < kSnapshotTiles; ++i) {
        auto* tile = dynamic_cast<CCMS_WndView*>(main->m_F_p_GetViewCH(i));
        if (!tile)
            continue;
        stDef_WndView_CamInfo cam;
        tile->m_S_GetCamInfo(cam);
        // Declared inside the loop because the picture is moved away below, so the next tile
        // starts with a fresh one.
        dud::common::PictureCopy picture;
        if (cam.nNvr < 0 || cam.nCam < 0 || !tile->m_F_b_CopyLastFrame(picture))
            continue;
        // The count doubles as the next slot, so skipped tiles leave no gap: if only tiles 0 and 2
        // qualify, they take neighbouring slots.
        const size_t k = static_cast<size_t>(info.nCount++);
        info.oPicture[k] = std::move(picture);
        info.nCamIdx[k] = cam.nCam;
        info.sCamName[k] = cam.sName.toStdString();
    }
    gLib_S_SnapshotAll(std::move(info));
}
