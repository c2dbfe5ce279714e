#include <consoleshared/CEnvObj.h>

#include <consoleshared/CPreDef.h>
#include <consoleshared/CShareMemCH_Info.h>
#include <consoleshared/CShareMemNVR_Info.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CShmWDT_DUD.h>

#include <common/CSFunc.h>

#include <QDir>
#include <QString>

#include <platform/AtomicFile.h>

#include <sys/stat.h>

CEnvObj CAppEnv::s_objEnv;

CEnvObj::CEnvObj() = default;
CEnvObj::~CEnvObj() = default;

void CEnvObj::m_S_Close() {
    {
        // Unmapped here only: the blocks stay for the other programs that hold them.
        std::lock_guard lock(m_mxBindings);
        pm_pRunTick.reset();
        vm_bRunTickTried = false;
        pm_pShmWdt.reset();
        for (std::unique_ptr<CShareMemCH_Info>& binding : pm_pShmCh)
            binding.reset();
        for (std::unique_ptr<CShareMemNVR_Info>& binding : pm_pShmNvr)
            binding.reset();
        pm_pShmSystem.reset();
    }
    {
        std::lock_guard sysXml(m_mxSysXml);
        std::lock_guard folder(m_mxFolder);
        m_xmlSystem.m_F_b_Close();
        m_sConfigFolder.clear();
    }
    m_objLang.m_xmlLang.m_F_b_Close();
    pm_pImgBackground.reset();
    pm_pImgBackgroundFocus.reset();
    for (std::unique_ptr<QImage>& image : pm_pImgConnectStat)
        image.reset();
    pm_pDivManagerLive = nullptr;
    vm_nLanguage = vs_nFirstLanguage;
    vm_bLiveViewConnected = false;
}

std::string CEnvObj::m_F_s_GetConfigFolder() {
    // Looked up on every call rather than once: a test process gives each case a folder of its own.
    QString root = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (root.isEmpty())
        root = QDir::homePath() + "/.config";
    const std::string folder = root.toStdString() + "/DUD_Data/";
    // The copy of system.xml in memory belongs to the folder: taken first, as its readers take it.
    std::lock_guard sysXml(m_mxSysXml);
    std::lock_guard lock(m_mxFolder);
    if (m_sConfigFolder != folder) {
        if (!m_sConfigFolder.empty())
            m_xmlSystem.m_F_b_Close();
        m_sConfigFolder = folder;
        CSFunc::s_F_n_CreateDirectorys(m_sConfigFolder);
        // The folder holds stored passwords and backups of the configuration: the user's alone.
        chmod(m_sConfigFolder.c_str(), 0700);
        // A program killed while saving may have left its copy of the configuration.
        dud::platform::removeStaleTemporaries(m_sConfigFolder + "system.xml");
    }
    return m_sConfigFolder;
}

std::unique_lock<std::recursive_mutex> CEnvObj::m_F_o_LockSysXml() {
    return std::unique_lock(m_mxSysXml);
}

CXmlObj* CEnvObj::m_F_p_GetMemSysXML() {
    std::lock_guard lock(m_mxSysXml);
    if (m_xmlSystem.m_F_b_IsOpen())
        return &m_xmlSystem;
    CXmlObj file;
    if (file.m_F_b_LoadXMLFile(m_F_s_GetConfigFolder() + "system.xml") && m_xmlSystem.m_F_b_LoadXML(file.m_F_s_GetXML()))
        return &m_xmlSystem;
    m_xmlSystem.m_F_b_LoadXML("<root></root>");
    return &m_xmlSystem;
}

nsDUD::stDef_SYS_INFO* CEnvObj::m_F_p_GetShmSystem(bool create) {
    std::lock_guard lock(m_mxBindings);
    if (!pm_pShmSystem)
        pm_pShmSystem = std::make_unique<CShareMemSystem>();
    if (!pm_pShmSystem->m_F_p_GetData())
        pm_pShmSystem->m_F_n_Init(create);
    return pm_pShmSystem->m_F_p_GetData();
}

nsDUD::stDef_NVR_INFO* CEnvObj::m_F_p_GetShmNVR_Info(int index, bool create) {
    if (index < 0 || index >= vs_nMaxNvr)
        return nullptr;
    std::lock_guard lock(m_mxBindings);
    auto& binding = pm_pShmNvr[index];
    if (!binding)
        binding = std::make_unique<CShareMemNVR_Info>();
    if (!binding->m_F_p_GetData())
        binding->m_F_n_Init(index, create);
    return binding->m_F_p_GetData();
}

nsDUD::stDef_LIVE_CH_INFO* CEnvObj::m_F_p_GetShmCH_Info(int index, bool create) {
    if (index < 0 || index >= vs_nMaxChannel)
        return nullptr;
    std::lock_guard lock(m_mxBindings);
    auto& binding = pm_pShmCh[index];
    if (!binding)
        binding = std::make_unique<CShareMemCH_Info>();
    if (!binding->m_F_p_GetData())
        binding->m_F_n_Init(index, create);
    return binding->m_F_p_GetData();
}

nsWDT::stDef_SW_WDT_S* CEnvObj::m_F_p_GetShmWdt(bool create) {
    std::lock_guard lock(m_mxBindings);
    if (!pm_pShmWdt)
        pm_pShmWdt = std::make_unique<CShmWDT_DUD>();
    if (!pm_pShmWdt->m_F_p_GetData())
        pm_pShmWdt->m_F_n_Init(create);
    return pm_pShmWdt->m_F_p_GetData();
}

CShmWDT_DUD* CEnvObj::m_F_p_GetWdtBinding() {
    std::lock_guard lock(m_mxBindings);
    return pm_pShmWdt && pm_pShmWdt->m_F_p_GetData() ? pm_pShmWdt.get() : nullptr;
}

CShmRunTick* CEnvObj::m_F_p_GetRunTick() {
    std::lock_guard lock(m_mxBindings);
    if (!vm_bRunTickTried) {
        vm_bRunTickTried = true;
        auto table = std::make_unique<CShmRunTick>();
        if (table->m_F_n_Init(true) && table->m_F_p_GetData())
            pm_pRunTick = std::move(table);
    }
    return pm_pRunTick.get();
}

void CEnvObj::m_S_PrepareImages() {
    const nsDUD::stDef_SYS_INFO* sys = m_F_p_GetShmSystem(false);
    if (!sys)
        return;
    const std::u16string folder = sys->szProgramFolder.get();
    if (folder.empty())
        return;
    const QString skin = QString::fromStdU16String(folder) + "Skin/";
    auto load = [&](std::unique_ptr<QImage>& image, const QString& name) {
        if (image)
            return;
        auto loaded = std::make_unique<QImage>(skin + name);
        if (!loaded->isNull())
            image = std::move(loaded);
    };
    load(pm_pImgBackground, "viewbg.png");
    load(pm_pImgBackgroundFocus, "viewbg_focus.png");
    for (int i = 0; i < vs_nStateImages; ++i)
        load(pm_pImgConnectStat[i], QString::fromUtf16(CPreDef::s_sConnectStatImgFileName[i]));
}

CLangXMLObj* CEnvObj::m_F_p_SetLangXml(const std::string& path) {
    m_objLang.m_xmlLang.m_F_b_LoadXMLFile(path);
    return &m_objLang;
}

int32_t CEnvObj::m_F_n_LoadString(const std::string& key, std::string& out, const std::string& defaultText) {
    return m_objLang.m_F_n_GetLangStr(key, out, defaultText);
}
