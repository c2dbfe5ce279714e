#include <devices/CWndNvrBase.h>

#include "CLiveStream.h"
#include "RecorderDefaults.h"

#include <consoleshared/ChannelLimits.h>

#include <devices/CBrandCatalogue.h>

#include <common/CSFunc.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/RecorderEntry.h>

#include <platform/Debug.h>
#include <platform/LeadingNumber.h>
#include <platform/PathParts.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

using dud::consoleshared::readRecorderEntry;
using dud::consoleshared::recorderKey;
using dud::consoleshared::RecorderEntry;
using dud::devices::internal::kRecorderDefaults;
using dud::platform::debugLine;
using dud::platform::LeadingNumber;
using dud::platform::NumberFront;
using dud::platform::readLeadingNumber;

namespace {

constexpr int32_t kCommandTimeoutMs = 2000;
constexpr int32_t kKirvTimeoutMs = 10000;
constexpr int32_t kLoginInfoTimeoutMs = 30000;
constexpr int32_t kPTZListTimeoutMs = 50000;

// The received body of a reply as text: `length` bytes, cut at an embedded zero byte as the
// recorder's C string would be.
std::string replyText(const CMemManage& reply, int32_t length) {
    if (length <= 0 || !reply.m_F_p_GetMemPoint() || uint64_t(length) > reply.m_F_n_GetMemSize())
        return {};
    const char* p = reply.m_F_p_GetStrCHAR();
    return std::string(p, strnlen(p, size_t(length)));
}

// A host name or dotted address as the KIRV service may hand it out: letters, digits, '.' and
// '-', not starting with '-', at most 253 characters.
bool plainHost(const std::string& host) {
    if (host.empty() || host.size() > 253 || host.front() == '-')
        return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

// value * 32768 / 10, truncated toward zero; out-of-range values saturate instead of overflowing.
int32_t scaled(int32_t value) {
    const int64_t v = int64_t(value) * 32768 / 10;
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string format(const char* pattern, int32_t a, int32_t b = 0, int32_t c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, pattern, a, b, c);
    return buf;
}

} // namespace

stDef_NvrInit CWndNvrBase::s_F_o_LoadNvrInit(CEnvObj* env, int32_t nvrIndex) {
    stDef_NvrInit init;
    init.m_nID = nvrIndex;
    if (!env)
        return init;
    RecorderEntry entry;
    {
        const auto lock = env->m_F_o_LockSysXml();
        entry = readRecorderEntry(*env->m_F_p_GetMemSysXML(), recorderKey(nvrIndex), kRecorderDefaults);
    }
    init.m_sIP = entry.ip;
    init.m_sKirvID = entry.kirv;
    init.m_sUser = entry.user;
    init.m_sPassword = entry.password;
    init.m_nHttpPort = entry.httpPort.value;
    init.m_bKirv = entry.dstType == 2;
    return init;
}

void CWndNvrBase::s_S_ReleaseNvrObject(CWndNvrBase** holder) {
    if (holder && *holder)
        (*holder)->m_S_DeleteSelf(holder);
}

CWndNvrBase::CWndNvrBase(QWidget* parent, CEnvObj* env) : m_pParent(parent), m_pEnv(env) {}

CWndNvrBase::~CWndNvrBase() {
    m_objHttp.m_S_Release();
    delete m_pWnd.data();
}

void CWndNvrBase::m_S_DeleteSelf(CWndNvrBase** holder) {
    if (holder)
        *holder = nullptr;
    delete this;
}

int32_t CWndNvrBase::m_F_n_Init(const stDef_NvrInit& init) {
    // The window serves as owner of the menu and parent of dialogs; only a GUI thread can make one.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!m_pWnd && app && QThread::currentThread() == app->thread()) {
        m_pWnd = new QWidget(m_pParent);
        m_pWnd->hide();
    }
    if (init.m_nID > dud::consoleshared::kMaxRecorders || init.m_sIP.empty() || init.m_nHttpPort < 0 || init.m_sUser.empty())
        return 0;
    m_stInit = init;
    if (!m_stInit.m_bKirv)
        return 1;
    std::string ip;
    int32_t port = 0;
    if (!m_F_b_KirvToIpPort(m_stInit.m_sKirvID, ip, port))
        return 0;
    m_stInit.m_sIP = ip;
    m_stInit.m_nHttpPort = port;
    return 1;
}

bool CWndNvrBase::m_F_b_InitLanguageXml(const std::string& path) {
    m_objLang.m_xmlLang.m_F_b_LoadXMLFile(path);
    return true;
}

int32_t CWndNvrBase::m_F_n_LoadString(const std::string& key, std::string& out, const std::string& defaultText) const {
    if (!m_objLang.m_xmlLang.m_F_b_IsOpen())
        return -1;
    return m_objLang.m_F_n_GetLangStr(key, out, defaultText);
}

void CWndNvrBase::m_S_InitHTTP() {
    m_objHttp.m_S_Init(m_stInit.m_sIP.c_str(), m_stInit.m_sUser.c_str(), m_stInit.m_sPassword.c_str(),
                       m_stInit.m_nHttpPort);
}

void CWndNvrBase::m_S_ReleaseHTTP() {
    m_objHttp.m_S_Release();
}

int32_t CWndNvrBase::m_F_n_MultiPartStreamGet(const std::string& url, CMemManage* buffer, int32_t timeoutMs) {
    if (!buffer)
        return 0;
    const uint64_t size = std::min<uint64_t>(buffer->m_F_n_GetMemSize(), uint64_t(INT32_MAX));
    return m_objHttp.m_F_n_MultiPartStreamGet(url.c_str(), buffer->m_F_p_GetStrCHAR(), int32_t(size), timeoutMs);
}

bool CWndNvrBase::m_F_b_KirvToIpPort(const std::string& id, std::string& ip, int32_t& port) {
    if (id.empty())
        return false;
    const std::string host = CBrandCatalogue::s_F_s_GetKirvHost();
    const int32_t servicePort = CBrandCatalogue::s_F_n_GetKirvPort();
    if (host.empty() || servicePort < 0) {
        debugLine("CWndNvrBase: no KIRV service is configured; the KIRV id cannot be looked up");
        return false;
    }
    // The id is the user's text: encoded, it stays one query value.
    const std::string path =
        std::string(CBrandCatalogue::vs_sKirvRequestPath) + "?id=" + CHTTP::s_F_s_EncodeQueryValue(id);
    const int32_t n = m_objHttp.m_F_n_HTTPGetDataDirect(
        host.c_str(), std::string(CBrandCatalogue::vs_sKirvUser).c_str(),
        std::string(CBrandCatalogue::vs_sKirvPassword).c_str(), servicePort, path.c_str(), &m_objReply, kKirvTimeoutMs);
    if (n < 0)
        return false;
    const std::string reply = replyText(m_objReply, n);
    const size_t at = reply.find("http://");
    if (at == std::string::npos) {
        debugLine("CWndNvrBase: the KIRV reply holds no address");
        return false;
    }
    const std::string rest = reply.substr(at + 7);
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) {
        debugLine("CWndNvrBase: the KIRV reply holds no port");
        return false;
    }
    // The reply decides where the recorder's credentials go: only a plain host and a real port pass.
    const std::string foundHost = rest.substr(0, colon);
    const LeadingNumber foundPort = readLeadingNumber(std::string_view(rest).substr(colon + 1), NumberFront::Digits, 65535);
    if (!plainHost(foundHost) || foundPort.end == 0 || foundPort.value < 1 || foundPort.value > 65535) {
        debugLine("CWndNvrBase: the KIRV reply does not give a plain host and a port 1-65535");
        return false;
    }
    ip = foundHost;
    port = int32_t(foundPort.value);
    return true;
}

bool CWndNvrBase::s_F_b_HasAddress(const stDef_NvrInit& record) {
    // A record never stored keeps "0.0.0.0", which would reach this host here.
    return !record.m_sIP.empty() && record.m_sIP != "0.0.0.0";
}

bool CWndNvrBase::m_F_b_GetRequest(const std::string& path, CXmlObj* target, int32_t timeoutMs) {
    return s_F_b_GetDocument(m_stInit, path, target, timeoutMs);
}

bool CWndNvrBase::s_F_b_GetDocument(const stDef_NvrInit& record, const std::string& path, CXmlObj* target,
                                    int32_t timeoutMs) {
    if (!s_F_b_HasAddress(record) || !target)
        return false;
    CHTTP http;
    CMemManage reply;
    const int32_t n = http.m_F_n_HTTPGetDataDirect(record.m_sIP.c_str(), record.m_sUser.c_str(),
                                                   record.m_sPassword.c_str(), record.m_nHttpPort, path.c_str(),
                                                   &reply, timeoutMs);
    if (n < 0)
        return false;
    std::string text = replyText(reply, n);
    const size_t begin = text.find("<root>");
    if (begin != std::string::npos) {
        const size_t end = text.find("</root>", begin + 6);
        if (end == std::string::npos) {
            debugLine("CWndNvrBase: the reply of " + path.substr(0, path.find('?')) + " has no </root>");
            return false;
        }
        text = text.substr(begin, end + 7 - begin);
    }
    // Loaded aside first, so that a reply that does not load leaves the target as it was.
    CXmlObj loaded;
    if (!loaded.m_F_b_LoadXML(text))
        return false;
    *target = loaded;
    return true;
}

bool CWndNvrBase::s_F_b_PostText(const stDef_NvrInit& target, const std::string& path, const std::string& body,
                                 int32_t timeoutMs) {
    return s_F_n_PostStatus(target, path, body, timeoutMs) >= 0;
}

int32_t CWndNvrBase::s_F_n_PostStatus(const stDef_NvrInit& target, const std::string& path, const std::string& body,
                                      int32_t timeoutMs) {
    if (!s_F_b_HasAddress(target) || body.size() > size_t(INT32_MAX))
        return -1;
    CHTTP http;
    char head[64] = {};
    const int32_t n = http.m_F_n_HTTPPostDataDirect(target.m_sIP.c_str(), target.m_sUser.c_str(),
                                                    target.m_sPassword.c_str(), target.m_nHttpPort, path.c_str(),
                                                    body.data(), int32_t(body.size()), head, sizeof head - 1, timeoutMs);
    if (n < 0)
        return n;
    // "HTTP/1.x NNN ..."; a reply without a status line counts as status 0.
    const std::string line(head, strnlen(head, size_t(n)));
    const size_t blank = line.find(' ');
    if (line.rfind("HTTP/", 0) != 0 || blank == std::string::npos || line.size() < blank + 4)
        return 0;
    const LeadingNumber status = readLeadingNumber(std::string_view(line).substr(blank + 1, 3), NumberFront::Digits, 999);
    return status.end == 3 ? int32_t(status.value) : 0;
}

bool CWndNvrBase::m_F_b_PostRequest(const std::string& path, CXmlObj* document, int32_t timeoutMs) {
    if (!s_F_b_HasAddress(m_stInit) || !document)
        return false;
    return s_F_b_PostText(m_stInit, path, document->m_F_s_GetXML(), timeoutMs);
}

bool CWndNvrBase::m_F_b_GetRequestData(const std::string& path, CMemManage* target, int32_t timeoutMs) {
    return s_F_n_GetData(m_stInit, path, target, timeoutMs) >= 0;
}

int32_t CWndNvrBase::s_F_n_GetData(const stDef_NvrInit& record, const std::string& path, CMemManage* target,
                                   int32_t timeoutMs) {
    if (!s_F_b_HasAddress(record) || !target)
        return -1;
    CHTTP http;
    return http.m_F_n_HTTPGetDataDirect(record.m_sIP.c_str(), record.m_sUser.c_str(), record.m_sPassword.c_str(),
                                        record.m_nHttpPort, path.c_str(), target, timeoutMs);
}

std::string CWndNvrBase::s_F_s_PTZCommand(int32_t command, int32_t camera, int32_t value, int32_t value2) {
    static constexpr const char* kMoves[] = {"upleft", "up",       "upright",  "left", "right",
                                             "downleft", "down",   "downright", "home"};
    if (command >= 0 && command <= 8)
        return "cgi-bin/ptz.cgi?move=" + std::string(kMoves[command]) + format("&camera=%d&speed=%d", camera, value);
    switch (command) {
    case 10:
        return format("cgi-bin/ptz.cgi?tournum=%d&tour=on&camera=%d", value, camera);
    case 11:
        return format("cgi-bin/ptz.cgi?tournum=%d&tour=off&camera=%d", value, camera);
    case 12:
        return format("cgi-bin/ptz.cgi?move=irisup&camera=%d&speed=%d", camera, value);
    case 13:
        return format("cgi-bin/ptz.cgi?move=irisdown&camera=%d&speed=%d", camera, value);
    case 14:
        return format("cgi-bin/ptz.cgi?autoiris=on&camera=%d", camera);
    case 15:
        return format("cgi-bin/ptz.cgi?move=focusup&camera=%d&speed=%d", camera, value);
    case 16:
        return format("cgi-bin/ptz.cgi?move=focusdown&camera=%d&speed=%d", camera, value);
    case 17:
        return format("cgi-bin/ptz.cgi?autofocus=on&camera=%d", camera);
    case 18:
        return format("cgi-bin/ptz.cgi?rzoom=1&camera=%d&speed=%d", camera, value);
    case 19:
        return format("cgi-bin/ptz.cgi?rzoom=-1&camera=%d&speed=%d", camera, value);
    case 20:
        return format("cgi-bin/ptz.cgi?autopan=on&camera=%d&speed=%d", camera, value);
    case 21:
        return format("cgi-bin/ptz.cgi?autopan=off&camera=%d&speed=%d", camera, value);
    case 23:
        return format("cgi-bin/ptz.cgi?gotoserverpresetno=%d&camera=%d", value, camera);
    case 24:
        return format("cgi-bin/ptz.cgi?continuouspantiltmove=%d:%d&camera=%d&speed=0", scaled(value), scaled(value2),
                      camera);
    case 25:
        return format("cgi-bin/ptz.cgi?continuouspantiltmove=0:0&camera=%d&speed=0", camera);
    case 26:
        return format("cgi-bin/ptz.cgi?continuouszoommove=%d,0&camera=%d", scaled(value), camera);
    default: // 9 and 22 are the list numbers of m_S_GetPTZData; the rest is unknown
        return {};
    }
}

void CWndNvrBase::m_S_ExecPTZCmd(int32_t command, int32_t camera, int32_t value, int32_t value2) {
    const std::string path = s_F_s_PTZCommand(command, camera, value, value2);
    if (!path.empty())
        m_objHttp.m_F_n_HTTPGetData(path.c_str(), kCommandTimeoutMs);
}

void CWndNvrBase::m_S_RemoteUICtrl(int32_t fullscreen, int32_t quad, int32_t style, const std::string& cameras) {
    const std::string path =
        format("cgi-bin/uictrl.cgi?action=urlctrl&fullscreen=%d&quad=%d&style=%d&camarray=", fullscreen, quad, style) +
        cameras;
    m_objHttp.m_F_n_HTTPGetData(path.c_str(), kCommandTimeoutMs);
}

void CWndNvrBase::m_S_GetLoginInfo(std::vector<std::string>* out) {
    if (!out)
        return;
    out->clear();
    CXmlObj reply;
    m_F_b_GetRequest("cgi-bin/logininfo.cgi", &reply, kLoginInfoTimeoutMs);
    std::string privilege;
    std::string deviceFunc;
    if (reply.m_F_b_IsOpen()) {
        reply.m_F_n_GetText("/root/Preview_Privilege", privilege, "");
        reply.m_F_n_GetText("/root/DeviceFunc", deviceFunc, "");
    }
    out->push_back(privilege);
    out->push_back(deviceFunc);
}

std::string CWndNvrBase::m_F_s_LangText(const std::string& key, const std::string& defaultText) const {
    std::string text = defaultText;
    m_F_n_LoadString(key, text, defaultText);
    return text;
}

std::unique_ptr<QMenu> CWndNvrBase::m_F_p_BuildMenu(const std::vector<MenuItem>& items) const {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto menu = std::make_unique<QMenu>(m_pWnd.data());
    for (const MenuItem& item : items) {
        QAction* action = menu->addAction(QString::fromStdString(m_F_s_LangText(item.key, item.defaultText)));
        action->setData(item.command);
        QObject::connect(action, &QAction::triggered, menu.get(), item.handler);
    }
    return menu;
}

void CWndNvrBase::s_S_PopupMenu(std::unique_ptr<QMenu> menu) {
    if (menu)
        menu->exec(QCursor::pos());
}

void CWndNvrBase::s_S_AppendCameraEntries(const CXmlObj& cameras, std::vector<std::string>& out) {
    const int32_t count = std::min(cameras.m_F_n_GetValueInt("/root/Camera", "Count", 0), kMaxListEntries);
    for (int32_t i = 0; i < count; ++i) {
        char node[32];
        std::snprintf(node, sizeof node, "/root/Cam%03d", i);
        out.push_back(cameras.m_F_s_GetValue(node, "Name", "") + ";" + cameras.m_F_s_GetValue(node, "Remark", ""));
    }
}

std::string CWndNvrBase::m_F_s_GetCameraCacheFile(const std::string& kind) const {
    if (!m_pEnv)
        return {};
    char tail[48];
    std::snprintf(tail, sizeof tail, "/N%03d/Camera.xml", m_stInit.m_nID);
    return m_pEnv->m_F_s_GetConfigFolder() + kind + tail;
}

bool CWndNvrBase::m_F_b_SaveCameraCache(const std::string& kind, CXmlObj& cameras) const {
    const std::string file = m_F_s_GetCameraCacheFile(kind);
    if (file.empty())
        return false;
    if (!CSFunc::s_F_n_CreateDirectorys(dud::platform::folderOf(file))) {
        debugLine("CWndNvrBase: the camera cache folder cannot be made");
        return false;
    }
    return cameras.m_F_b_Save(file);
}

void CWndNvrBase::m_S_LoadCameraCache(const std::string& kind, CXmlObj& out) const {
    const std::string file = m_F_s_GetCameraCacheFile(kind);
    if (!file.empty())
        out.m_F_b_LoadXMLFile(file);
}

bool CWndNvrBase::m_F_b_GetPTZList(int32_t kind, int32_t camIndex, CXmlObj& reply, std::string& group) {
    if (kind != 9 && kind != 22)
        return false;
    group = kind == 9 ? "tourset" : "preset";
    char path[128];
    std::snprintf(path, sizeof path, "cgi-bin/param.cgi?action=list&camera=%d&group=%s", camIndex, group.c_str());
    return m_F_b_GetRequest(path, &reply, kPTZListTimeoutMs);
}

std::string CWndNvrBase::s_F_s_NodeText(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node n = node.first_child(); n && n != node;) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            text += n.value();
        // Depth first, without recursion.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != node && !n.next_sibling())
            n = n.parent();
        if (n != node)
            n = n.next_sibling();
    }
    return text;
}

void CWndNvrBase::m_S_Connect(int32_t nvrIndex, int32_t camIndex, int32_t stream) {
    if (m_pLiveStream)
        m_pLiveStream->m_S_Reconnect();
    else
        m_S_CreateNewRtsp(nvrIndex, camIndex, stream);
}

void CWndNvrBase::m_S_Disconnect(bool orderly) {
    if (m_pLiveStream)
        m_pLiveStream->m_S_Disconnect(orderly);
}

nsDUD::emDef_ConnectStat CWndNvrBase::m_F_n_GetConnectStat(uint64_t nowMs) {
    if (!m_pLiveStream)
        return nsDUD::emVal_Stat_NotStarted;
    return static_cast<nsDUD::emDef_ConnectStat>(m_pLiveStream->m_F_n_GetConnectStat(nowMs));
}

bool CWndNvrBase::m_F_b_StartPTZData(int32_t kind, int32_t camIndex, std::vector<std::string>* out, CXmlObj& reply,
                                     std::string& group) {
    if (!out)
        return false;
    out->clear();
    return m_F_b_GetPTZList(kind, camIndex, reply, group);
}

bool CWndNvrBase::m_F_b_SyncCameras(const char* sysInfoRequest, CXmlObj& sysInfo, CXmlObj& cameras,
                                    const std::string& kind, std::vector<std::string>& out,
                                    const std::function<void()>& describe) {
    constexpr int32_t kSyncTimeoutMs = 10000;
    out.clear();
    if (!m_F_b_GetRequest(sysInfoRequest, &sysInfo, kSyncTimeoutMs) ||
        !m_F_b_GetRequest("cgi-bin/DUD.cgi?action=CamXml", &cameras, kSyncTimeoutMs))
        return false;
    describe();
    s_S_AppendCameraEntries(cameras, out);
    m_F_b_SaveCameraCache(kind, cameras);
    return true;
}
