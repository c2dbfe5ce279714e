#include <devices/CWndNvrEmbedded.h>

#include "backup/RecordBackupRun.h"

#include "CLiveStream.h"

#include <consoleshared/Prompts.h>

#include <devices/CBrandCatalogue.h>
#include <devices/CNvrSetupSheets.h>

#include "CDlgNvrWait.h"
#include "RecorderRequest.h"
#include "CWaitCursor.h"

#include <common/CSFunc.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/ChannelLimits.h>
#include <consoleshared/CShareMemSystem.h>

#include <platform/Debug.h>
#include <platform/Process.h>

#include <QMenu>
#include <QStringList>

#include <atomic>
#include <cstdio>

using dud::consoleshared::Prompts;
using dud::platform::debugLine;

namespace {

constexpr int32_t kSystemInfoTimeoutMs = 50000;
constexpr int32_t kSettingTimeoutMs = 5000;
constexpr int32_t kUploadTimeoutMs = 50000;
constexpr char kCacheKind[] = "Embedded";

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

CWndNvrEmbedded::CWndNvrEmbedded(QWidget* parent, CEnvObj* env) : CWndNvrBase(parent, env) {}

CWndNvrEmbedded::~CWndNvrEmbedded() = default;

void CWndNvrEmbedded::m_S_ShowMenu() {
    s_S_PopupMenu(m_F_p_CreateMenu());
}

std::unique_ptr<QMenu> CWndNvrEmbedded::m_F_p_CreateMenu() {
    return m_F_p_BuildMenu({
        {kCmdSystemSetting, "SystemSetting", "System Setting", [this] { OnMenuSystemSetting(); }},
        {kCmdSystemManagement, "SystemManagement", "System Management", [this] { OnMenuSystemManagement(); }},
        {kCmdEventSetting, "EventSetting", "Event Setting", [this] { OnMenuEventSetting(); }},
    });
}

void CWndNvrEmbedded::OnMenuSystemSetting() {
    CNvrSetupSheets* sheets = CNvrSetupSheets::s_F_p_Get();
    if (!sheets) {
        debugLine("CWndNvrEmbedded: no setup sheets are registered; the system setting cannot be shown");
        return;
    }
    const dud::devices::RecorderRequest request(*this);
    bool ok = true;
    {
        CWaitCursor wait;
        m_xmlSystem.m_F_b_Close();
        m_xmlSchedule.m_F_b_Close();
        m_xmlCamera.m_F_b_Close();
        m_xmlEMail.m_F_b_Close();
        // All five are fetched whatever the earlier results, each off the GUI thread.
        ok &= request.getDocument("cgi-bin/param.cgi?action=systeminfo", &m_xmlSysInfo, kSystemInfoTimeoutMs);
        ok &= request.getDocument("cgi-bin/SyncSetting.cgi?action=SystemXML", &m_xmlSystem, kSettingTimeoutMs);
        ok &= request.getDocument("cgi-bin/SyncSetting.cgi?action=ScheduleXML", &m_xmlSchedule, kSettingTimeoutMs);
        ok &= request.getDocument("cgi-bin/SyncSetting.cgi?action=CameraXML", &m_xmlCamera, kSettingTimeoutMs);
        ok &= request.getDocument("cgi-bin/SyncSetting.cgi?action=EMailXML", &m_xmlEMail, kSettingTimeoutMs);
    }
    if (!ok) {
        Prompts::show(m_F_p_GetWnd(), qs(m_F_s_LangText("Error", "Error")),
                      qs(m_F_s_LangText("TryAgain", "Get Setting File Faild, Please Try Again.")));
        return;
    }
    if (sheets->m_F_n_RunSystemSetting(this, m_F_s_LangText("SystemSetting", "System Setting"), 0) != 1)
        return;
    Prompts::show(m_F_p_GetWnd(), qs(m_F_s_LangText("Information", "Information")),
                  qs(m_F_s_LangText("Waiting", "Upload Setting Now. Please Waiting About 60 Seconds.")));
    m_S_UploadSettings();
}

void CWndNvrEmbedded::m_S_UploadSettings() {
    struct Upload {
        const char* path;
        const char* name;
        CXmlObj* document;
    };
    const Upload uploads[] = {
        {"cgi-bin/SyncSetting.cgi?action=UpdateEMail", "EMailXML", &m_xmlEMail},
        {"cgi-bin/SyncSetting.cgi?action=UpdateCamera", "CameraXML", &m_xmlCamera},
        {"cgi-bin/SyncSetting.cgi?action=UpdateSchedule", "ScheduleXML", &m_xmlSchedule},
        {"cgi-bin/SyncSetting.cgi?action=UpdateSystem", "SystemXML", &m_xmlSystem},
    };
    const dud::devices::RecorderRequest request(*this);
    // Every upload is tried; the ones the recorder did not take are told after the wait, so the
    // operator does not believe the recorder has settings it never got.
    QStringList failed;
    {
        CWaitCursor cursor;
        for (const Upload& u : uploads) {
            const int32_t status = request.post(u.path, u.document->m_F_s_GetXML(), kUploadTimeoutMs);
            if (status != 200) {
                failed << QString::fromLatin1(u.name);
                debugLine(std::string("CWndNvrEmbedded: the recorder did not take ") + u.name + " (" +
                          std::to_string(status) + ")");
            }
        }
    }
    const std::atomic<bool> finished{true};
    CDlgNvrWait wait(m_F_p_GetWnd(), qs(m_F_s_LangText("Information", "Information")),
                     qs(m_F_s_LangText("Waiting", "Upload Setting Now. Please Waiting About 60 Seconds.")), finished,
                     m_nRestartWaitMs);
    wait.exec();
    if (!failed.isEmpty())
        Prompts::show(m_F_p_GetWnd(), qs(m_F_s_LangText("Error", "Error")),
                      qs(m_F_s_LangText("UploadFaild", "Upload Setting Faild:")) + QStringLiteral(" ") +
                          failed.join(QStringLiteral(", ")));
}

void CWndNvrEmbedded::OnMenuSystemManagement() {
    CNvrSetupSheets* sheets = CNvrSetupSheets::s_F_p_Get();
    if (!sheets) {
        debugLine("CWndNvrEmbedded: no setup sheets are registered; the system management cannot be shown");
        return;
    }
    sheets->m_S_RunSystemManagement(this, m_F_s_LangText("SystemManagement", "System Management"), 0);
}

bool CWndNvrEmbedded::m_F_n_CameraSynchronization(std::vector<std::string>& out) {
    return m_F_b_SyncCameras("cgi-bin/param.cgi?action=systeminfo", m_xmlSysInfo, m_xmlCamera, kCacheKind, out, [&] {
        out.push_back(m_xmlSysInfo.m_F_s_GetValue("/root/Local", "MAC", ""));
        out.push_back(m_xmlSysInfo.m_F_s_GetValue("/root/Local", "Model", ""));
        out.push_back(m_xmlSysInfo.m_F_s_GetValue("/root/Local", "DefaultModel", ""));
    });
}

void CWndNvrEmbedded::m_S_GetCameraXml(CXmlObj& out) {
    m_S_LoadCameraCache(kCacheKind, out);
}

void CWndNvrEmbedded::m_S_GetPTZData(int32_t kind, int32_t camIndex, std::vector<std::string>* out) {
    CXmlObj reply;
    std::string group;
    if (!m_F_b_StartPTZData(kind, camIndex, out, reply, group))
        return;
    char node[64];
    std::snprintf(node, sizeof node, "/root/Cam%03d/%s", camIndex, group.c_str());
    const int32_t count = std::min(reply.m_F_n_GetValueInt(node, "count", 0), kMaxListEntries);
    for (int32_t i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Name%03d", i);
        out->push_back(reply.m_F_s_GetValue(node, name, ""));
    }
}

void CWndNvrEmbedded::m_S_CreateNewRtsp(int32_t nvrIndex, int32_t camIndex, int32_t stream) {
    CEnvObj* env = m_F_p_GetEnv();
    if (!env || nvrIndex < 0 || nvrIndex >= dud::consoleshared::kMaxRecorders)
        return;
    dud::consoleshared::RecorderEntry entry = CLiveStream::s_F_o_ReadEntry(*env, nvrIndex);
    if (entry.dstType == 2) {
        // A failed look-up keeps the stored address and the entry's HTTP port.
        std::string foundIp;
        int32_t foundPort = 0;
        if (m_F_b_KirvToIpPort(entry.kirv, foundIp, foundPort)) {
            entry.ip = foundIp;
            entry.httpPort = dud::consoleshared::RecorderPort::of(foundPort);
        }
    }
    m_pLiveStream = std::make_unique<CLiveStream>();
    m_pLiveStream->m_F_b_Create(nvrIndex, camIndex, stream, entry);
}

int32_t CWndNvrEmbedded::m_F_n_RecordBackup(const stDef_RecordBackupInfo& info) {
    return dud::devices::internal::runEmbeddedBackup(info);
}

int32_t CWndNvrEmbedded::m_F_n_Init(const stDef_NvrInit& init) {
    if (m_pEnv) {
        // The language files lie in the program folder the system record names; a process
        // without the record (no console running) uses its own, which is the same folder.
        std::string folder;
        if (const nsDUD::stDef_SYS_INFO* sys = m_pEnv->m_F_p_GetShmSystem(false))
            folder = CSFunc::s_F_s_UnicodeToUtf8(sys->szProgramFolder.get());
        if (folder.empty())
            folder = dud::platform::programFolder() + "/";
        const std::string_view file = CBrandCatalogue::s_F_s_GetEnvrLanguage(m_pEnv->vm_nLanguage);
        // Languages without a file of their own keep the built-in English texts.
        if (!file.empty())
            m_F_b_InitLanguageXml(folder + std::string(file));
    }
    return CWndNvrBase::m_F_n_Init(init);
}
