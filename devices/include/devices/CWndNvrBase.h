#pragma once
// The recorder object: one per recorder a console-family process talks to. The base owns the
// connection record, an HTTP client bound to the recorder, a reply buffer and the object's own
// language file, and carries the requests every kind of recorder shares. The concrete kinds are
// CWndNvrEmbedded (Type 1) and CWndNvrPC (Type 0); the factories choose between them.
//
// Requests are synchronous on the caller's thread, except the PTZ and monitor-layout commands,
// which the HTTP client sends from its own thread (2000 ms) while the call returns at once; such a
// command is dropped while the previous one still runs. One object is used by one thread at a
// time: the synchronous requests share the reply buffer.
//
// The object becomes a window (an invisible child of its parent) only in m_F_n_Init and only in
// a process with a QApplication; objects of the background services stay plain objects.
// Not copyable: it owns a client, a buffer and possibly a window.

#include <devices/VessamonExport.h>

#include <common/CHTTP.h>
#include <common/CMemManage.h>
#include <common/CXmlObj.h>
#include <consoleshared/CLangXMLObj.h>
#include <consoleshared/CPreDef.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEnvObj;
class CLiveStream;
class QMenu;
struct stDef_RecordBackupInfo;

// The connection record of one recorder, with the defaults a new record carries.
struct stDef_NvrInit {
    int32_t m_nID = -1;            // the N of "/root/NVR/N%03d"
    std::string m_sIP = "0.0.0.0"; // address or host name
    std::string m_sKirvID;         // id for the KIRV look-up
    std::string m_sUser;
    std::string m_sPassword;       // in clear: callers decrypt the stored form first; never logged
    int32_t m_nHttpPort = 80;
    int32_t m_nRtspPort = 554;
    int32_t m_nPlaybackPort = 8866; // configuration key PlayBackPort
    bool m_bKirv = false;          // IP and HTTP port come from the KIRV look-up
};

class VESSAMON_EXPORT CWndNvrBase {
public:
    // Type 0 gives a CWndNvrPC, 1 a CWndNvrEmbedded, anything else null. Nothing else happens:
    // no window, no binding of the HTTP client, no request. The caller owns the object and frees
    // it with s_S_ReleaseNvrObject.
    static CWndNvrBase* s_F_p_CreateNvrObject(int32_t type, QWidget* parent, CEnvObj* env);
    // As s_F_p_CreateNvrObject with the Type of "/root/NVR/N%03d" in the environment's system
    // document (-1 when absent); null without an environment.
    static CWndNvrBase* s_F_p_CreateNvrObjectByNvrID(int32_t nvrIndex, QWidget* parent, CEnvObj* env);
    // Deletes the object the holder points to and sets the holder to null; nothing when either is null.
    static void s_S_ReleaseNvrObject(CWndNvrBase** holder);

    CWndNvrBase(QWidget* parent, CEnvObj* env);
    virtual ~CWndNvrBase();
    CWndNvrBase(const CWndNvrBase&) = delete;
    CWndNvrBase& operator=(const CWndNvrBase&) = delete;

    // Sets the holder to null, then deletes the object.
    virtual void m_S_DeleteSelf(CWndNvrBase** holder);
    // Stores the record: 1 ready, 0 refused (id above 16, empty IP or user, negative HTTP port;
    // record not stored) or a KIRV look-up that failed (record stored, its address unchanged).
    virtual int32_t m_F_n_Init(const stDef_NvrInit& init);
    // The recorder's menu at the cursor position (GUI thread).
    virtual void m_S_ShowMenu() = 0;

    // GET of an XML document (`path` without its leading "/"): the reply, cut to the first
    // "<root>" ... "</root>", loaded into `target`. False on no address, no connection, an HTTP
    // failure, "<root>" without "</root>" or a reply that does not load; `target` is then as it was.
    virtual bool m_F_b_GetRequest(const std::string& path, CXmlObj* target, int32_t timeoutMs);
    // POST of the document's text; the reply is not kept. True when the post went out and a
    // reply (of any status) came back.
    virtual bool m_F_b_PostRequest(const std::string& path, CXmlObj* document, int32_t timeoutMs);
    // GET of raw data into the caller's buffer (see CHTTP::m_F_n_HTTPGetDataDirect).
    virtual bool m_F_b_GetRequestData(const std::string& path, CMemManage* target, int32_t timeoutMs);

    // m_F_b_GetRequest on a record instead of an object, with an HTTP client and reply buffer of
    // its own: any thread may call it (the setup pages run their requests off the GUI thread).
    static bool s_F_b_GetDocument(const stDef_NvrInit& record, const std::string& path, CXmlObj* target,
                                  int32_t timeoutMs);
    // m_F_b_GetRequestData on a record, from any thread: CHTTP::m_F_n_HTTPGetDataDirect's result
    // (-1 also for no address).
    static int32_t s_F_n_GetData(const stDef_NvrInit& record, const std::string& path, CMemManage* target,
                                 int32_t timeoutMs);
    // POST of a text with the record's target, from any thread: the reply's HTTP status (0 for a
    // reply without a status line), or the client's negative result (-1 no address or bad input,
    // -2 no connection).
    static int32_t s_F_n_PostStatus(const stDef_NvrInit& target, const std::string& path, const std::string& body,
                                    int32_t timeoutMs);

    // The recorder's identity and camera list, saved as the camera cache file; false and an
    // empty list on failure.
    virtual bool m_F_n_CameraSynchronization(std::vector<std::string>& out) = 0;
    // The live stream, the same for both kinds: the first connect builds it from the recorder's
    // entry of system.xml (m_S_CreateNewRtsp), later ones reconnect with what it holds.
    virtual void m_S_Connect(int32_t nvrIndex, int32_t camIndex, int32_t stream);
    // Orderly: state 3, stop, state 4 in the ring; otherwise the connection is dropped at once.
    virtual void m_S_Disconnect(bool orderly);
    // The live stream's connection state; `nowMs` on the time base of CSFunc::s_F_n_GetCurTm.
    virtual nsDUD::emDef_ConnectStat m_F_n_GetConnectStat(uint64_t nowMs);
    virtual int32_t m_F_n_RecordBackup(const stDef_RecordBackupInfo& info) = 0;
    // Loads the camera cache file into `out`; a missing file leaves it closed.
    virtual void m_S_GetCameraXml(CXmlObj& out) = 0;
    // Tour (kind 9) or preset (kind 22) names of a camera; any other kind leaves `out` empty.
    virtual void m_S_GetPTZData(int32_t kind, int32_t camIndex, std::vector<std::string>* out) = 0;

    // Loads the object's language file; true whether or not it loaded.
    bool m_F_b_InitLanguageXml(const std::string& path);
    // The language text of `key` when a language file is open (its length), else -1 with `out`
    // unchanged.
    int32_t m_F_n_LoadString(const std::string& key, std::string& out, const std::string& defaultText) const;

    // Binds the HTTP client to the stored record (needed by PTZ, layout and multipart requests),
    // or releases it.
    void m_S_InitHTTP();
    void m_S_ReleaseHTTP();
    // The next part of a multipart reply through the bound client (CHTTP::m_F_n_MultiPartStreamGet).
    int32_t m_F_n_MultiPartStreamGet(const std::string& url, CMemManage* buffer, int32_t timeoutMs);

    // Resolves a KIRV id through the look-up service into a plain host or address and a port
    // 1-65535; false (outputs unchanged) on any failure or a reply that gives anything else.
    bool m_F_b_KirvToIpPort(const std::string& id, std::string& ip, int32_t& port);

    // One PTZ command 0-26 (9, 22 and others send nothing), sent in the background.
    void m_S_ExecPTZCmd(int32_t command, int32_t camera, int32_t value, int32_t value2);
    // The recorder's own monitor layout, sent in the background; `cameras` is "n," per cell.
    void m_S_RemoteUICtrl(int32_t fullscreen, int32_t quad, int32_t style, const std::string& cameras);
    // Preview_Privilege and DeviceFunc of "cgi-bin/logininfo.cgi", each empty when missing.
    void m_S_GetLoginInfo(std::vector<std::string>* out);

    // The connection record of recorder `nvrIndex` from the environment's system document: IP,
    // KIRV, UID, PWD (deciphered), HttpPort (default 80), look-up by KIRV when DstType is 2.
    static stDef_NvrInit s_F_o_LoadNvrInit(CEnvObj* env, int32_t nvrIndex);

    // The PTZ command's CGI path; empty for a command that sends nothing.
    static std::string s_F_s_PTZCommand(int32_t command, int32_t camera, int32_t value, int32_t value2);

    const stDef_NvrInit& m_F_r_GetNvrInit() const { return m_stInit; }
    CEnvObj* m_F_p_GetEnv() const { return m_pEnv; }
    QWidget* m_F_p_GetParent() const { return m_pParent; }
    // The object's window; null before m_F_n_Init or without a QApplication.
    QWidget* m_F_p_GetWnd() const { return m_pWnd.data(); }
    CHTTP* m_F_p_GetHTTP() { return &m_objHttp; }

protected:
    // Builds the live stream of (recorder, camera, stream): how the URL is found is the kind's own.
    virtual void m_S_CreateNewRtsp(int32_t nvrIndex, int32_t camIndex, int32_t stream) = 0;

    std::unique_ptr<CLiveStream> m_pLiveStream;   // null until the first connect

    // One item of the recorder's menu: its command number, language key, default text and handler.
    struct MenuItem {
        int32_t command;
        std::string key;
        std::string defaultText;
        std::function<void()> handler;
    };
    // The text of `key` in the object's language file, or the default when no file is open.
    std::string m_F_s_LangText(const std::string& key, const std::string& defaultText) const;
    // A pop-up menu owned by the object's window whose items run their handlers; null without a
    // QApplication.
    std::unique_ptr<QMenu> m_F_p_BuildMenu(const std::vector<MenuItem>& items) const;
    // Shows the menu at the cursor position until an item is chosen or it closes.
    static void s_S_PopupMenu(std::unique_ptr<QMenu> menu);

    // Appends "Name;Remark" of "/root/Cam%03d" for each of the Count cameras of "/root/Camera".
    static void s_S_AppendCameraEntries(const CXmlObj& cameras, std::vector<std::string>& out);
    // "<configuration folder><kind>/N%03d/Camera.xml" for the stored id; empty without an environment.
    std::string m_F_s_GetCameraCacheFile(const std::string& kind) const;
    // Creates the cache folder and saves the camera document there; false when it cannot.
    bool m_F_b_SaveCameraCache(const std::string& kind, CXmlObj& cameras) const;
    // Loads the camera cache file into `out`; a missing file leaves it closed.
    void m_S_LoadCameraCache(const std::string& kind, CXmlObj& out) const;
    // The reply of the tour (kind 9) or preset (kind 22) list of a camera and the group name
    // ("tourset", "preset"); false for another kind (nothing sent) or a failed request.
    bool m_F_b_GetPTZList(int32_t kind, int32_t camIndex, CXmlObj& reply, std::string& group);
    // As m_F_b_GetPTZList, after clearing `out`; false also when `out` is null.
    bool m_F_b_StartPTZData(int32_t kind, int32_t camIndex, std::vector<std::string>* out, CXmlObj& reply,
                            std::string& group);
    // The camera synchronisation of both kinds: clears `out`, fetches `sysInfoRequest` into
    // `sysInfo` and the camera list into `cameras` (10 s each; false when either fails), lets
    // `describe` append the recorder's own entries, then appends the camera entries and caches the
    // list as `kind`.
    bool m_F_b_SyncCameras(const char* sysInfoRequest, CXmlObj& sysInfo, CXmlObj& cameras, const std::string& kind,
                           std::vector<std::string>& out, const std::function<void()>& describe);
    // The text of every descendant text node of the node, in document order.
    static std::string s_F_s_NodeText(pugi::xml_node node);

    // False while no address is stored (empty, or the "0.0.0.0" of a record never stored).
    static bool s_F_b_HasAddress(const stDef_NvrInit& record);

    // Numbered lists read from a recorder's reply are cut here: names run to three digits.
    static constexpr int32_t kMaxListEntries = 1000;

    // POST of a text with the record's target; no object state is touched, so any thread may call.
    static bool s_F_b_PostText(const stDef_NvrInit& target, const std::string& path, const std::string& body,
                               int32_t timeoutMs);

    CLangXMLObj m_objLang;
    CHTTP m_objHttp;
    CMemManage m_objReply;
    stDef_NvrInit m_stInit;
    QWidget* m_pParent = nullptr;
    CEnvObj* m_pEnv = nullptr;
    QPointer<QWidget> m_pWnd;
};
