#include "CDlgSetupPageSystemSetting_Schedule.h"

CDlgSetupPageSystemSetting_Schedule::CDlgSetupPageSystemSetting_Schedule(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Schedule") {}

CDlgSetupPageSystemSetting_Schedule::~CDlgSetupPageSystemSetting_Schedule() = default;

void CDlgSetupPageSystemSetting_Schedule::m_S_AddCamera(int32_t) {}

void CDlgSetupPageSystemSetting_Schedule::m_S_RemoveCamera(int32_t, int32_t) {}

void CDlgSetupPageSystemSetting_Schedule::m_S_UpdateCamera(int32_t) {}

void CDlgSetupPageSystemSetting_Schedule::m_S_CopyCamera(int32_t, int32_t) {}

void CDlgSetupPageSystemSetting_Schedule::m_S_SwitchCamera(int32_t, int32_t) {}
