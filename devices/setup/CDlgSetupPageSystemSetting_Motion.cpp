#include "CDlgSetupPageSystemSetting_Motion.h"

#include <devices/CCamObj_Base.h>

CDlgSetupPageSystemSetting_Motion::CDlgSetupPageSystemSetting_Motion(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Motion") {
    // A camera's motion editor is placed at a fixed rectangle inside the page; the page (and with
    // it every tab of the sheet) is at least that large.
    constexpr int kMargin = 12;
    setMinimumSize(CCamObj_Base::kMotionWndRight + kMargin, CCamObj_Base::kMotionWndBottom + kMargin);
}

CDlgSetupPageSystemSetting_Motion::~CDlgSetupPageSystemSetting_Motion() = default;

void CDlgSetupPageSystemSetting_Motion::m_S_RefreshCamera(int32_t) {}
