#include <devices/CWndNvrPC.h>

#include "backup/RecordBackupRun.h"

#include "CLiveStream.h"

#include <consoleshared/CWinAES_DUD.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/ChannelLimits.h>

#include <QMenu>

#include <algorithm>
#include <cstdio>

namespace {
constexpr char kPcCacheKind[] = "PC";
} // namespace

CWndNvrPC::CWndNvrPC(QWidget* parent, CEnvObj* env) : CWndNvrBase(parent, env) {}

CWndNvrPC::~CWndNvrPC() = default;

int32_t CWndNvrPC::m_F_n_Init(const stDef_NvrInit& init) {
    return CWndNvrBase::m_F_n_Init(init);
}

void CWndNvrPC::m_S_ShowMenu() {
    s_S_PopupMenu(m_F_p_CreateMenu());
}

std::unique_ptr<QMenu> CWndNvrPC::m_F_p_CreateMenu() {
    return m_F_p_BuildMenu({
        {kCmdSystemSetting, "SystemSetting168", "System Setting", [this] { OnMenuSystemSetting(); }},
        {kCmdSystemManagement, "SystemManagement169", "System Management", [this] { OnMenuSystemManagement(); }},
        {kCmdEventSetting, "EventSetting170", "Event Setting", [this] { OnMenuEventSetting(); }},
    });
}

bool CWndNvrPC::m_F_n_CameraSynchronization(std::vector<std::string>& out) {
    return m_F_b_SyncCameras("cgi-bin/SystemStatus.cgi", m_xmlSysInfo, m_xmlCamera, kPcCacheKind, out, [&] {
        std::string host;
        m_xmlSysInfo.m_F_n_GetText("/root/OS/HostName", host, "");
        out.push_back(host);
    });
}

void CWndNvrPC::m_S_GetCameraXml(CXmlObj& out) {
    m_S_LoadCameraCache(kPcCacheKind, out);
}

void CWndNvrPC::m_S_GetPTZData(int32_t kind, int32_t camIndex, std::vector<std::string>* out) {
    CXmlObj reply;
    std::string group;
    if (!m_F_b_StartPTZData(kind, camIndex, out, reply, group))
        return;
    char selection[96];
    std::snprintf(selection, sizeof selection, "/root/Camera_%d/%s/Name", camIndex, group.c_str());
    const std::shared_ptr<const CXmlNodeList> names = reply.m_S_SelectNodesByKey(selection);
    if (!names)
        return;
    const size_t count = std::min(names->m_F_n_GetLength(), size_t(kMaxListEntries));
    for (size_t i = 0; i < count; ++i)
        out->push_back(s_F_s_NodeText(names->m_F_p_GetItem(i)));
}

void CWndNvrPC::m_S_CreateNewRtsp(int32_t nvrIndex, int32_t camIndex, int32_t stream) {
    CEnvObj* env = m_F_p_GetEnv();
    if (!env || nvrIndex < 0 || nvrIndex >= dud::consoleshared::kMaxRecorders)
        return;
    // The PC recorder is addressed as stored: no KIRV look-up.
    m_pLiveStream = std::make_unique<CLiveStream>();
    m_pLiveStream->m_F_b_Create(nvrIndex, camIndex, stream, CLiveStream::s_F_o_ReadEntry(*env, nvrIndex));
}

int32_t CWndNvrPC::m_F_n_RecordBackup(const stDef_RecordBackupInfo& info) {
    return dud::devices::internal::runPcBackup(info);
}
