#pragma once
// Camera objects: one per camera entry of an embedded recorder while its "System Setting" sheet is
// open. A camera object fills the camera's entry "/root/Camera/Cam%03d" of the owner recorder's
// camera document from the recorder's detect and support replies, copies the entry onto another
// camera, asks the recorder for the camera's support reply, and opens the family's parameter sheet
// and motion editor (through CCamObjPages). The eight protocol families differ only in the keys of
// their entry and in how they choose the stream defaults; one engine here does the work.
//
// Made by s_F_p_CreateCamObject and freed through m_S_DeleteSelf (or its virtual destructor).
// GUI thread only: the documents belong to the owner recorder object and the requests block.
// Not copyable: it owns its motion editor.

#include <devices/VessamonExport.h>

#include <cstdint>
#include <memory>
#include <string>

class CCamMotionEditor;
class CEnvObj;
class CWndNvrEmbedded;
class CXmlObj;
class QWidget;

namespace dud::devices {
struct CamFamily;
}

// How the recorder reaches one camera, with the defaults of a new record.
struct stDef_CamConnectInfo {
    int32_t m_nVendorID = -1; // vendor id of the camera's brand; selects the family
    std::string m_sModel = "Any";
    std::string m_sName; // UTF-8, shown to the operator
    std::string m_sIP;
    int32_t m_nHttpPort = 80;
    int32_t m_nRtspPort = 554;
    int32_t m_nOnvifAuth = 1; // 0 none, 1 WSSE (ONVIF cameras); 1 for every other brand
    std::string m_sUserName = "admin";
    std::string m_sPassword; // in clear; never logged
};

class VESSAMON_EXPORT CCamObj_Base {
public:
    // The motion editor's child id and its rectangle in the parent's client coordinates.
    static constexpr int32_t kMotionWndID = 20000;
    static constexpr int32_t kMotionWndLeft = 319;
    static constexpr int32_t kMotionWndTop = 38;
    static constexpr int32_t kMotionWndRight = 988;
    static constexpr int32_t kMotionWndBottom = 634;

    // A new camera object of the family of `vendorId` (0 ZolvV5, 2 ZolvV6, 4 ONVIF, 6 ZAVIO,
    // 7 SMAX, 8 FITI, 9 PIXORD, 10 DYNACOLOR) with the default record, the owner, the owner's
    // environment and no motion editor; null for any other id. The camera index is not set yet.
    static CCamObj_Base* s_F_p_CreateCamObject(int32_t vendorId, CWndNvrEmbedded* owner);

    // "ip=..&port=..&uid=..&pwd=..&vendorid=..&onvifauth=.." of the detect and camerasupport
    // requests; the texts are percent-encoded.
    static std::string s_F_s_CameraQuery(const stDef_CamConnectInfo& info);
    // The camerasupport request of a camera: "cgi-bin/param.cgi?action=camerasupport&" and its query.
    static std::string s_F_s_SupportPath(const stDef_CamConnectInfo& info);

    virtual ~CCamObj_Base();
    CCamObj_Base(const CCamObj_Base&) = delete;
    CCamObj_Base& operator=(const CCamObj_Base&) = delete;

    // Sets the holder (when given) to null, then destroys the object.
    virtual void m_S_DeleteSelf(CCamObj_Base** holder);
    // Takes the record when its IP and UserName are not empty and its HttpPort is 0 or more;
    // otherwise false and the old record stays.
    virtual bool m_F_b_SetConnectInfo(stDef_CamConnectInfo info);
    // Copies "/root/Camera/Cam000" of the detect reply key by key into the camera's entry; "Name"
    // becomes "<Model> <IP>". False only when neither the camera document nor the reply is open.
    virtual bool m_F_b_SetCameraXml(CXmlObj* detect);
    // Writes the entry's stream defaults from the support reply and the owner's camera template.
    // False only when neither the camera document nor the support reply is open. The detect reply
    // is not read.
    virtual bool m_F_b_SetDefaultProfile(CXmlObj* detect, CXmlObj* support);
    // Replaces the entry of `target` by a copy of this camera's entry (the family's keys); the new
    // entry stands last under "/root/Camera" and "count" stays. Refused for the camera's own index
    // or a negative one; nothing when the camera document is not open.
    virtual void m_S_CopyCameraXml(int32_t target);
    // Runs the family's parameter sheet modally; its result is not used.
    virtual void m_S_ShowParameterDlg();
    // Asks the owner for the camera's support reply into `out` (the owner's m_F_b_GetRequest),
    // under the wait cursor; that request's result.
    virtual bool m_F_b_GetCameraSupport(CXmlObj* out, int32_t timeoutMs);
    // Creates the family's motion editor as a hidden child of `parent` once, then sets it up
    // (ONVIF: shows its bare window) on every call.
    virtual void m_S_ShowMotionWnd(QWidget* parent);
    // With `save` the editor first writes "MotionSetting" (not ONVIF); then the editor's window is
    // destroyed and the editor deleted. Nothing without an editor.
    virtual void m_S_CloseMotionWnd(bool save);

    // The vendor id of the object's family.
    int32_t m_F_n_GetFamilyID() const;
    int32_t m_F_n_GetCamIndex() const { return m_nCamIndex; }
    // Set by the creator before any other operation.
    void m_S_SetCamIndex(int32_t index) { m_nCamIndex = index; }
    // "/root/Camera/Cam%03d" of the camera index; empty while no index is set.
    std::string m_F_s_GetEntryPath() const;
    const stDef_CamConnectInfo& m_F_r_GetConnectInfo() const { return m_stInfo; }
    CWndNvrEmbedded* m_F_p_GetOwner() const { return m_pOwner; }
    CEnvObj* m_F_p_GetEnv() const { return m_pEnv; }
    // The motion editor; null while none is shown.
    CCamMotionEditor* m_F_p_GetMotionWnd() const { return m_pMotionWnd.get(); }

protected:
    CCamObj_Base(const dud::devices::CamFamily& family, CWndNvrEmbedded* owner);

private:
    void m_S_DestroyMotionWnd();

    stDef_CamConnectInfo m_stInfo;
    CEnvObj* m_pEnv = nullptr;
    CWndNvrEmbedded* m_pOwner = nullptr;
    int32_t m_nCamIndex = -1;
    std::unique_ptr<CCamMotionEditor> m_pMotionWnd;
    const dud::devices::CamFamily& m_rFamily;
};
