#pragma once
// The environment of a console-family process, CAppEnv::s_objEnv: program and configuration
// folders, the in-memory system.xml, the language lookup, the shared records bound on first use,
// the tile pictures and the console's live division manager.

#include <consoleshared/ChannelLimits.h>
#include <consoleshared/CLangXMLObj.h>
#include <consoleshared/HalvernExport.h>

#include <common/CXmlObj.h>

#include <QImage>

#include <memory>
#include <mutex>
#include <string>

class CShareMemSystem;
class CShareMemNVR_Info;
class CShareMemCH_Info;
class CShmWDT_DUD;
class CShmRunTick;
class CWndDivManagerBase;
namespace nsDUD {
struct stDef_SYS_INFO;
struct stDef_NVR_INFO;
struct stDef_LIVE_CH_INFO;
} // namespace nsDUD
namespace nsWDT {
struct stDef_SW_WDT_S;
}

class HALVERN_EXPORT CEnvObj {
public:
    static constexpr int vs_nMaxNvr = dud::consoleshared::kMaxRecorders;
    static constexpr int vs_nMaxChannel = dud::consoleshared::kMaxCameras;
    static constexpr int vs_nStateImages = 7;

    CEnvObj();
    ~CEnvObj();
    CEnvObj(const CEnvObj&) = delete;
    CEnvObj& operator=(const CEnvObj&) = delete;

    // Lets go of everything opened here, as the process's end would: the shared records' bindings
    // (the demand and watchdog tables too), the copy of system.xml and its folder, the language,
    // the tile pictures, the live division manager and the language index and live-view flag the
    // console writes. The next use opens each afresh, in the namespace and configuration folder
    // then in force. The records themselves stay for the other programs that hold them. No window
    // of this environment may be left: windows keep pointers into its records.
    void m_S_Close();

    // "$XDG_CONFIG_HOME/DUD_Data/" (ends with a slash), made 0700 with its parents on first use.
    std::string m_F_s_GetConfigFolder();

    // The in-memory system.xml: loaded from the configuration folder when not open, else
    // "<root></root>". Threads that read or change it hold m_F_o_LockSysXml() meanwhile.
    CXmlObj* m_F_p_GetMemSysXML();
    std::unique_lock<std::recursive_mutex> m_F_o_LockSysXml();

    // Shared records, bound on first use; null while unavailable (a later call retries, with
    // `create` when asked). Indexes outside 0-15 / 0-63 give null and bind nothing.
    nsDUD::stDef_SYS_INFO* m_F_p_GetShmSystem(bool create);
    nsDUD::stDef_NVR_INFO* m_F_p_GetShmNVR_Info(int index, bool create);
    nsDUD::stDef_LIVE_CH_INFO* m_F_p_GetShmCH_Info(int index, bool create);
    nsWDT::stDef_SW_WDT_S* m_F_p_GetShmWdt(bool create);
    // The demand table, created on the first call; that first result is final.
    CShmRunTick* m_F_p_GetRunTick();
    // The watchdog table's binding (for its slot helpers); null until m_F_p_GetShmWdt succeeded.
    CShmWDT_DUD* m_F_p_GetWdtBinding();

    // Loads the tile pictures still missing from "<program folder>Skin/"; the program folder is
    // read from the system record (nothing loads while it is not available).
    void m_S_PrepareImages();

    void m_S_SetDivManagerLive(CWndDivManagerBase* manager) { pm_pDivManagerLive = manager; }
    CWndDivManagerBase* m_F_p_GetDivManagerLive() const { return pm_pDivManagerLive; }

    // Loads a language file into the lookup and returns the lookup, loaded or not.
    CLangXMLObj* m_F_p_SetLangXml(const std::string& path);
    CLangXMLObj* m_F_p_GetLangXml() { return &m_objLang; }
    // out = the language text of `key`, or `defaultText`; the length of out.
    int32_t m_F_n_LoadString(const std::string& key, std::string& out, const std::string& defaultText);

    void m_S_UpdateView() {}

    // Tile pictures: null until prepared.
    std::unique_ptr<QImage> pm_pImgBackground;
    std::unique_ptr<QImage> pm_pImgBackgroundFocus;
    std::unique_ptr<QImage> pm_pImgConnectStat[vs_nStateImages];

    static constexpr int vs_nFirstLanguage = 1;
    int vm_nLanguage = vs_nFirstLanguage;   // index into CPreDef::s_sLanguage, written by the console
    bool vm_bLiveViewConnected = false;

private:
    // Guards the bindings, which several threads may ask for first.
    std::mutex m_mxBindings;
    std::unique_ptr<CShareMemSystem> pm_pShmSystem;
    std::unique_ptr<CShareMemNVR_Info> pm_pShmNvr[vs_nMaxNvr];
    std::unique_ptr<CShareMemCH_Info> pm_pShmCh[vs_nMaxChannel];
    std::unique_ptr<CShmWDT_DUD> pm_pShmWdt;
    std::unique_ptr<CShmRunTick> pm_pRunTick;
    bool vm_bRunTickTried = false;

    std::recursive_mutex m_mxSysXml;   // guards m_xmlSystem (m_F_o_LockSysXml)
    CXmlObj m_xmlSystem;
    std::mutex m_mxFolder;   // guards m_sConfigFolder, made on first use
    std::string m_sConfigFolder;
    CWndDivManagerBase* pm_pDivManagerLive = nullptr;
    CLangXMLObj m_objLang;
};

class HALVERN_EXPORT CAppEnv {
public:
    static CEnvObj s_objEnv;
};
