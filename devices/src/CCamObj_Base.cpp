#include <devices/CCamObj_Base.h>

#include "CWaitCursor.h"
#include "CamFamily.h"

#include <devices/CCamMotionEditor.h>
#include <devices/CCamObjPages.h>
#include <devices/CWndNvrEmbedded.h>

#include <common/CHTTP.h>
#include <common/CSFunc.h>
#include <common/CXmlObj.h>

#include <cstdio>
#include <cstring>
#include <vector>

using dud::devices::CamFamily;
using dud::devices::CamTemplate;
using dud::devices::ProfileWriter;

namespace {

constexpr const char* kCommonKeys[] = {"VendorID", "Model", "Name", "IP", "HttpPort", "RtspPort", "UserName",
                                       "Password", "IPType", "BrandID", "Enable", "CH", "MotionSetting", "DINum",
                                       "DONum", "CamCapility", "EnableAudio", "EnableAudio_Record",
                                       "EnableTwoWayAudio", "InputGain", "OutputGain"};
constexpr const char* kCameraParent = "/root/Camera";
constexpr const char* kDefaultRtspPort = "554";

// The family's keys in the order of a copy ("Name" right after "Model").
std::vector<const char*> copyKeys(const CamFamily& family) {
    std::vector<const char*> keys;
    for (const char* k : kCommonKeys) {
        keys.push_back(k);
        if (family.onvifAuth && std::strcmp(k, "RtspPort") == 0)
            keys.push_back("OnvifAuth");
    }
    keys.insert(keys.end(), family.streamKeys.begin(), family.streamKeys.end());
    return keys;
}

// The camera's element name below "/root/Camera".
std::string camElement(int32_t index) {
    char name[24];
    std::snprintf(name, sizeof name, "Cam%03d", index);
    return name;
}

CXmlObj* cameraDocument(CWndNvrEmbedded* owner) {
    return owner ? owner->m_F_p_GetCameraXml() : nullptr;
}

bool isOpen(const CXmlObj* doc) {
    return doc && doc->m_F_b_IsOpen();
}

CamTemplate readTemplate(CWndNvrEmbedded* owner) {
    CamTemplate t;
    const CXmlObj* system = owner ? owner->m_F_p_GetSystemXml() : nullptr;
    if (!system)
        return t;
    const char* path = "/root/system/camera/template";
    t.widthLimit = dud::devices::widthLimit(system->m_F_n_GetValueInt(path, "Resolution", 0));
    t.fps = system->m_F_n_GetValueInt(path, "FPS", 30);
    t.quality = system->m_F_n_GetValueInt(path, "Quality", 0);
    t.rateCtrl = system->m_F_n_GetValueInt(path, "RateCtrl", 0);
    return t;
}

} // namespace

std::string CCamObj_Base::s_F_s_CameraQuery(const stDef_CamConnectInfo& info) {
    return "ip=" + CHTTP::s_F_s_EncodeQueryValue(info.m_sIP) + "&port=" + std::to_string(info.m_nHttpPort) +
           "&uid=" + CHTTP::s_F_s_EncodeQueryValue(info.m_sUserName) +
           "&pwd=" + CHTTP::s_F_s_EncodeQueryValue(info.m_sPassword) + "&vendorid=" + std::to_string(info.m_nVendorID) +
           "&onvifauth=" + std::to_string(info.m_nOnvifAuth);
}

std::string CCamObj_Base::s_F_s_SupportPath(const stDef_CamConnectInfo& info) {
    return "cgi-bin/param.cgi?action=camerasupport&" + s_F_s_CameraQuery(info);
}

CCamObj_Base::CCamObj_Base(const CamFamily& family, CWndNvrEmbedded* owner)
    : m_pEnv(owner ? owner->m_F_p_GetEnv() : nullptr), m_pOwner(owner), m_rFamily(family) {}

CCamObj_Base::~CCamObj_Base() {
    m_S_DestroyMotionWnd();
}

void CCamObj_Base::m_S_DeleteSelf(CCamObj_Base** holder) {
    // The holder never points to a freed object.
    if (holder)
        *holder = nullptr;
    delete this;
}

bool CCamObj_Base::m_F_b_SetConnectInfo(stDef_CamConnectInfo info) {
    if (info.m_sIP.empty() || info.m_nHttpPort < 0 || info.m_sUserName.empty())
        return false;
    m_stInfo = std::move(info);
    return true;
}

int32_t CCamObj_Base::m_F_n_GetFamilyID() const {
    return m_rFamily.vendorId;
}

std::string CCamObj_Base::m_F_s_GetEntryPath() const {
    if (m_nCamIndex < 0)
        return {};
    return std::string(kCameraParent) + "/" + camElement(m_nCamIndex);
}

bool CCamObj_Base::m_F_b_SetCameraXml(CXmlObj* detect) {
    CXmlObj* cameras = cameraDocument(m_pOwner);
    if (!isOpen(cameras) && !isOpen(detect))
        return false;
    const std::string entry = m_F_s_GetEntryPath();
    if (entry.empty()) {
        CSFunc::s_S_Debug("CCamObj_%s: no camera index; the entry is not filled", m_rFamily.name);
        return false;
    }
    // A closed document reads as the defaults and ignores writes.
    CXmlObj none;
    CXmlObj& reply = detect ? *detect : none;
    CXmlObj& target = cameras ? *cameras : none;
    std::string model;
    std::string ip;
    for (const char* key : copyKeys(m_rFamily)) {
        if (std::strcmp(key, "Name") == 0)
            continue;
        const std::string value =
            reply.m_F_s_GetValue("/root/Camera/Cam000", key, std::strcmp(key, "RtspPort") == 0 ? kDefaultRtspPort : "");
        target.m_F_b_SetValue(entry, key, value);
        if (std::strcmp(key, "Model") == 0)
            model = value;
        if (std::strcmp(key, "IP") == 0) {
            ip = value;
            target.m_F_b_SetValue(entry, "Name", model + " " + ip);
        }
    }
    return true;
}

bool CCamObj_Base::m_F_b_SetDefaultProfile(CXmlObj* /*detect*/, CXmlObj* support) {
    CXmlObj* cameras = cameraDocument(m_pOwner);
    if (!isOpen(cameras) && !isOpen(support))
        return false;
    const std::string entry = m_F_s_GetEntryPath();
    if (entry.empty()) {
        CSFunc::s_S_Debug("CCamObj_%s: no camera index; no stream defaults", m_rFamily.name);
        return false;
    }
    CXmlObj none;
    const CamTemplate tpl = readTemplate(m_pOwner);
    ProfileWriter writer(cameras ? *cameras : none, entry, support ? *support : none, tpl, m_rFamily.name);
    m_rFamily.streamDefaults(writer);
    return true;
}

void CCamObj_Base::m_S_CopyCameraXml(int32_t target) {
    CXmlObj* cameras = cameraDocument(m_pOwner);
    if (!isOpen(cameras))
        return;
    // The target is removed before the copy: onto itself that would empty the entry.
    if (target < 0 || target == m_nCamIndex || m_nCamIndex < 0) {
        CSFunc::s_S_Debug("CCamObj_%s: copy of Cam%03d onto Cam%03d refused", m_rFamily.name, m_nCamIndex, target);
        return;
    }
    const std::string source = m_F_s_GetEntryPath();
    const std::string element = camElement(target);
    const std::string destination = std::string(kCameraParent) + "/" + element;
    // Read first: the source must not change while the target is made anew.
    std::vector<std::pair<const char*, std::string>> values;
    for (const char* key : copyKeys(m_rFamily))
        values.emplace_back(key, cameras->m_F_s_GetValue(
                                     source, key, std::strcmp(key, "RtspPort") == 0 ? m_rFamily.copyRtspDefault : ""));
    cameras->m_F_b_RemoveNods(kCameraParent, element);
    for (const auto& [key, value] : values)
        cameras->m_F_b_SetValue(destination, key, value);
}

void CCamObj_Base::m_S_ShowParameterDlg() {
    CCamObjPages* pages = CCamObjPages::s_F_p_Get();
    if (!pages) {
        CSFunc::s_S_Debug("CCamObj_%s: no camera pages are registered; the parameter sheet cannot be shown",
                          m_rFamily.name);
        return;
    }
    pages->m_S_RunParameterSheet(this);
}

bool CCamObj_Base::m_F_b_GetCameraSupport(CXmlObj* out, int32_t timeoutMs) {
    if (!m_pOwner)
        return false;
    CWaitCursor wait;
    return m_pOwner->m_F_b_GetRequest(s_F_s_SupportPath(m_stInfo), out, timeoutMs);
}

void CCamObj_Base::m_S_ShowMotionWnd(QWidget* parent) {
    if (!m_pMotionWnd) {
        CCamObjPages* pages = CCamObjPages::s_F_p_Get();
        if (!pages) {
            CSFunc::s_S_Debug("CCamObj_%s: no camera pages are registered; the motion editor cannot be shown",
                              m_rFamily.name);
            return;
        }
        m_pMotionWnd = pages->m_F_p_CreateMotionEditor(this);
        if (!m_pMotionWnd)
            return;
        // Windows rectangles exclude their right and bottom edges.
        m_pMotionWnd->m_F_b_CreateWnd(
            parent,
            QRect(kMotionWndLeft, kMotionWndTop, kMotionWndRight - kMotionWndLeft, kMotionWndBottom - kMotionWndTop),
            kMotionWndID);
    }
    if (m_rFamily.bareMotionWnd) {
        CWaitCursor wait;
        m_pMotionWnd->m_S_ShowWnd();
    } else {
        m_pMotionWnd->m_F_b_InitMotionWnd();
    }
}

void CCamObj_Base::m_S_CloseMotionWnd(bool save) {
    if (!m_pMotionWnd)
        return;
    if (save && !m_rFamily.bareMotionWnd)
        m_pMotionWnd->m_F_b_SaveMotionSetting();
    m_S_DestroyMotionWnd();
}

void CCamObj_Base::m_S_DestroyMotionWnd() {
    if (!m_pMotionWnd)
        return;
    m_pMotionWnd->m_S_DestroyWnd();
    m_pMotionWnd.reset();
}
