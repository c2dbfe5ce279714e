#include <consoleshared/CWndDivCtrl_DUD.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>

#include <platform/LeadingNumber.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kEmptyCell = "-01:-01";

// A record id usable as one path step: letters, digits and underscores only.
bool isPlainId(const std::string& id) {
    if (id.empty())
        return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// The number in the last three characters of `name` ("C004" gives 4); -1 when they are not digits.
int trailingNumber(std::string_view name) {
    if (name.size() < 3)
        return -1;
    const std::string_view digits = name.substr(name.size() - 3);
    if (digits.front() == '-')
        return -1;
    return dud::platform::wholeInt(digits).value_or(-1);
}

std::vector<std::string_view> splitEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (end > start)
            entries.push_back(text.substr(start, end - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return entries;
}

std::string cameraPath(int nvr, int cam) {
    char path[48];
    std::snprintf(path, sizeof path, "/root/NVR/N%03d/C%03d", nvr, cam);
    return path;
}

std::string layoutKey(int layout) {
    char key[16];
    std::snprintf(key, sizeof key, "Div%02d", layout);
    return key;
}

// The element of the shown record, found without creating it; null when missing. The path's
// first step names the root element, whatever it is called.
pugi::xml_node findShownNode(CXmlObj& xml, int mode, const std::string& id) {
    const std::shared_ptr<pugi::xml_document> doc = xml.m_F_p_GetDOC();
    if (!doc || !isPlainId(id))
        return {};
    const char* kind = mode == CWndDivCtrl_Base::vs_nModeNvr     ? "NVR"
                       : mode == CWndDivCtrl_Base::vs_nModeGroup ? "Group"
                       : mode == CWndDivCtrl_Base::vs_nModeDivision ? "Division"
                                                                   : nullptr;
    if (!kind)
        return {};
    // The document outlives the node: the environment keeps it.
    return doc->document_element().child(kind).child(id.c_str());
}

} // namespace

CWndDivCtrl_DUD::CWndDivCtrl_DUD(CWndDivManagerBase* manager) : CWndDivCtrl_Base(manager) {
    vm_nDisplayMode = vs_nModeNone;
    vm_sDisplayID.clear();
    pm_pXmlSys = pm_pEnv->m_F_p_GetMemSysXML();
}

CWndDivCtrl_DUD::~CWndDivCtrl_DUD() {
    m_S_StopWorker();
}

void CWndDivCtrl_DUD::m_S_ThreadRun() {
    if (!vm_bHasWindow.load())
        return;
    for (int i = 0; i < vm_nViewCount; ++i) {
        if (CCMS_WndView_Base* view = pm_pWndView[i])
            view->m_S_Refresh();
    }
}

std::string CWndDivCtrl_DUD::m_F_s_ShownNode() const {
    if (!isPlainId(vm_sDisplayID))
        return {};
    switch (vm_nDisplayMode) {
    case vs_nModeNvr:
        return "/root/NVR/" + vm_sDisplayID;
    case vs_nModeGroup:
        return "/root/Group/" + vm_sDisplayID;
    case vs_nModeDivision:
        return "/root/Division/" + vm_sDisplayID;
    default:
        return {};
    }
}

void CWndDivCtrl_DUD::m_S_LoadMenuCam() {
    m_listMenuCam.clear();
    const std::string node = m_F_s_ShownNode();
    if (!pm_pXmlSys || node.empty())
        return;
    auto lock = pm_pEnv->m_F_o_LockSysXml();
    if (!pm_pXmlSys->m_F_b_IsOpen())
        return;
    const pugi::xml_node shown = findShownNode(*pm_pXmlSys, vm_nDisplayMode, vm_sDisplayID);
    const int nvrOfRecorder = vm_nDisplayMode == vs_nModeNvr ? trailingNumber(vm_sDisplayID) : -1;
    for (pugi::xml_node child : shown.children()) {
        if (child.type() != pugi::node_element)
            continue;
        stDef_WndView_CamInfo info;
        if (vm_nDisplayMode == vs_nModeNvr) {
            const int cam = trailingNumber(child.name());
            // Only camera entries (a name ending in its number) that are enabled.
            if (nvrOfRecorder < 0 || cam < 0 || CXmlObj::s_F_n_GetNodeValInt(child, "Enable", 0) == 0)
                continue;
            std::string name;
            CXmlObj::s_S_GetNodeVal(child, "Name", name, "");
            info = stDef_WndView_CamInfo{nvrOfRecorder, cam, QString::fromStdString(name)};
        } else {
            const int nvr = CXmlObj::s_F_n_GetNodeValInt(child, "NVR", 0);
            const int cam = CXmlObj::s_F_n_GetNodeValInt(child, "Cam", 0);
            const std::string name = pm_pXmlSys->m_F_s_GetValue(cameraPath(nvr, cam), "Name", "");
            info = stDef_WndView_CamInfo{nvr, cam, QString::fromStdString(name)};
        }
        m_listMenuCam.push_back(std::move(info));
    }
}

void CWndDivCtrl_DUD::m_S_LoadDivCam(int layout) {
    m_listDivCam.clear();
    const int count = s_F_n_ViewCountOf(layout);
    const std::string node = m_F_s_ShownNode();
    const bool knownMode = vm_nDisplayMode >= vs_nModeNvr && vm_nDisplayMode <= vs_nModeDivision;
    auto lock = pm_pEnv->m_F_o_LockSysXml();
    if (!pm_pXmlSys || !pm_pXmlSys->m_F_b_IsOpen() || vm_sDisplayID.empty() || m_listMenuCam.empty() || !knownMode) {
        if (knownMode)
            m_listDivCam = m_listMenuCam;
        return;
    }
    if (count == 0)
        return;
    const std::string stored = node.empty() ? std::string() : pm_pXmlSys->m_F_s_GetValue(node, layoutKey(layout), "");
    std::vector<std::string_view> entries = splitEntries(stored);
    if (entries.size() > size_t(count))
        entries.resize(size_t(count));
    bool present = false;
    for (std::string_view entry : entries)
        present |= entry != kEmptyCell;
    if (!present) {
        m_listDivCam = m_listMenuCam;
        return;
    }
    for (std::string_view entry : entries) {
        stDef_WndView_CamInfo info;   // an empty cell
        const size_t colon = entry.find(':');
        const int nvr = colon == std::string_view::npos ? -1 : dud::platform::wholeInt(entry.substr(0, colon)).value_or(-1);
        const int cam = colon == std::string_view::npos ? -1 : dud::platform::wholeInt(entry.substr(colon + 1)).value_or(-1);
        // A damaged entry is an empty cell.
        if (nvr >= 0 && cam >= 0) {
            const std::string name = pm_pXmlSys->m_F_s_GetValue(cameraPath(nvr, cam), "Name", "No Camera");
            info = stDef_WndView_CamInfo{nvr, cam, QString::fromStdString(name)};
        }
        m_listDivCam.push_back(std::move(info));
    }
}

int CWndDivCtrl_DUD::m_F_n_FindQuadFromMenuCamList() const {
    const size_t n = m_listMenuCam.size();
    if (n == 0 || n > size_t(vs_nMaxView))
        return vs_nMaxLayout;
    for (int layout = 0; layout <= vs_nMaxLayout; ++layout) {
        if (size_t(s_F_n_ViewCountOf(layout)) >= n)
            return layout;
    }
    return vs_nMaxLayout;
}

void CWndDivCtrl_DUD::m_S_ReportLayouts(int layout, bool keepPrevious) {
    if (!vm_bMain)
        return;
    nsDUD::stDef_SYS_INFO* sys = m_F_p_GetShmSys();
    if (!sys)
        return;
    if (keepPrevious)
        sys->byDivisionPrev = sys->byDivision;
    sys->byDivision = uint8_t(layout);
}

void CWndDivCtrl_DUD::m_S_SetQuad(int layout, const stDef_WndView_CamList*) {
    if (layout > vs_nMaxLayout)
        return;
    if (vm_nDisplayMode == vs_nModeNone) {
        if (!vm_sDisplayID.empty())
            return;
        if (layout == -1) {
            CWndDivCtrl_Base::m_S_SetQuad(-1, nullptr);
        } else if (layout >= 0) {
            m_listMenuCam.clear();
            m_listDivCam.clear();
            CWndDivCtrl_Base::m_S_SetQuad(layout, &m_listDivCam);
        }
        return;
    }
    if (vm_sDisplayID.empty())
        return;
    m_S_LoadMenuCam();
    if (layout < 0)
        layout = m_F_n_FindQuadFromMenuCamList();
    m_S_LoadDivCam(layout);
    CWndDivCtrl_Base::m_S_SetQuad(layout, &m_listDivCam);
    m_S_ReportLayouts(layout, false);
}

void CWndDivCtrl_DUD::m_S_OnClientWndLB_DbClk(int viewIndex) {
    CCMS_WndView_Base* view = m_F_p_GetViewCH(viewIndex);
    if (!view)
        return;
    if (vm_nCurLayout != 0) {
        stDef_WndView_CamInfo info;
        view->m_S_GetCamInfo(info);
        m_listDivCam.assign(1, info);
        m_S_ReportLayouts(0, true);
        CWndDivCtrl_Base::m_S_SetQuad(0, &m_listDivCam);
        return;
    }
    m_S_LoadMenuCam();
    int previous = vm_nPrevLayout;
    if (previous < 0 || previous > vs_nMaxLayout)
        previous = m_F_n_FindQuadFromMenuCamList();
    m_S_LoadDivCam(previous);
    m_S_ReportLayouts(previous, true);
    CWndDivCtrl_Base::m_S_SetQuad(previous, &m_listDivCam);
}

void CWndDivCtrl_DUD::m_S_ResetDevision() {
    m_listDivCam = m_listMenuCam;
    CWndDivCtrl_Base::m_S_SetQuad(vm_nCurLayout, &m_listDivCam);
    const std::string node = m_F_s_ShownNode();
    if (node.empty() || !pm_pXmlSys)
        return;
    auto lock = pm_pEnv->m_F_o_LockSysXml();
    // A node that is missing has no order to forget; it is not created for one.
    if (!findShownNode(*pm_pXmlSys, vm_nDisplayMode, vm_sDisplayID))
        return;
    pm_pXmlSys->m_F_b_SetValue(node, layoutKey(vm_nCurLayout), "");
    const std::string path = pm_pEnv->m_F_s_GetConfigFolder() + "system.xml";
    if (!pm_pXmlSys->m_F_b_Save(path))
        CSFunc::s_S_Debug("m_S_ResetDevision: cannot save %s", path.c_str());
}

void CWndDivCtrl_DUD::m_S_ReViewDivision() {
    m_S_LoadMenuCam();
    m_S_LoadDivCam(vm_nReportedLayout);
    if (m_listDivCam.empty()) {
        if (vm_bMain)
            pm_pEnv->vm_bLiveViewConnected = false;
        vm_nDisplayMode = vs_nModeNone;
        vm_sDisplayID.clear();
    }
    CWndDivCtrl_Base::m_S_SetQuad(vm_nReportedLayout, &m_listDivCam);
}
