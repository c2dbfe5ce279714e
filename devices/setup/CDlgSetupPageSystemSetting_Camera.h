#pragma once
// The "System Setting" sheet's first page: the recorder's camera list ("/root/Camera" of
// CameraXML) with a connection editor, Detect, Add, Update, Delete, the network search and Auto
// Setting, the camera menu (Switch To, Copy To, Apply All, Remove All) and the camera template
// ("/root/system/camera/template" of SystemXML). Every change is written into the documents at
// once; OK sends them. The camera objects live in the slots the sheet hands over (camera n in slot
// n, with camera index n); after each change of the list the page calls the sheet's camera
// operation handed over with them.
// The fields always show the selected camera, however the selection moved, or what Clear or a
// found camera put there (then the camera buttons are off). Requests run off the GUI thread
// behind a busy state. GUI thread only.
//
// Object names: "ListCamera" (tree, item i = camera i, checked = Enable), "Vendor", "ModelName",
// "CameraName", "IPAddress" (an IpAddressEdit) with its label "LabelIPAddress", "HTTPPort",
// "RTSPPort" and "Authentication" sharing the label "LabelRTSPPort", "Account", "Password",
// "ShowPassword", the buttons "Detect", "Parameter", "Add", "Delete", "Update", "Clear",
// "AutoSetting", "QuickSetup", "Advanced", "Search", the template lists "TemplateResolution" and
// "TemplateFPS", and the found list "ListFound".

#include "RecorderPage.h"

#include <common/CXmlObj.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCamObj_Base;
class CWndNvrEmbedded;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
struct stDef_CamConnectInfo;

namespace dud::devices {
class IpAddressEdit;
struct SheetCameras;
}

// One camera of the recorder's network search ("/root/IPC" of the SearchIPC reply).
struct stDef_SearchIPCInfo {
    int32_t m_nVendor = 0;
    int32_t m_nVendorIndex = -1; // the Vendor list's item of m_nVendor; -1 when not listed
    QString m_strDeviceModel;
    QString m_strDeviceName;
    int32_t m_nIpType = 0; // nonzero: reached at the BonjouIP
    QString m_strIP;
    QString m_strBonjouIP;
    int32_t m_nHttpPort = 80;
    int32_t m_nRtspPort = 554;
    int32_t m_nOnvifAuth = 1;
    QString m_strMAC;
};

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Camera : public dud::devices::RecorderPage {
public:
    // The camera menu's commands: each action carries QVariantList{kind, camera index}.
    enum CameraMenuKind : int32_t { kMenuSwitchTo = 0, kMenuCopyTo = 1, kMenuApplyAll = 2, kMenuRemoveAll = 3 };
    // Found cameras listed from one search reply at most.
    static constexpr int32_t kMaxFound = 256;

    explicit CDlgSetupPageSystemSetting_Camera(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_Camera() override;

    // The sheet's camera slots and operations (not owned; null: the page has no slots).
    void m_S_SetCameras(const dud::devices::SheetCameras* cameras) { m_pCameras = cameras; }

    void onInitDialog() override;
    bool onApply() override;
    void onCancel() override;

    // The camera menu for the selected camera (null without one), its actions wired to
    // OnCameraMenu; the right click and Quick Setup show it at the cursor.
    std::unique_ptr<QMenu> m_F_p_CreateCameraMenu();
    void OnCameraMenu(int32_t kind, int32_t camera);

    void OnBnClickedAdd();
    void OnBnClickedUpdate();
    void OnBnClickedDelete();
    void OnBnClickedClear();
    void OnBnClickedDetect();
    void OnBnClickedParameter();
    void OnBnClickedAdvanced();
    void OnBnClickedSearch();
    void OnBnClickedAutoSetting();
    void OnBnClickedQuickSetup();

    const std::vector<stDef_SearchIPCInfo>& m_F_r_Found() const { return m_listFound; }

private:
    // The detect and camerasupport replies about one camera. The detect reply counts only with
    // its camera entry: without it a new entry would stay without vendor, address or account.
    struct Probe {
        CXmlObj detect;
        CXmlObj support;
        bool detectSent = false; // the request got a reply
        bool detected = false;   // ... holding the camera's entry
        bool supported = false;
        bool bothFailed() const { return !detectSent && !supported; }
    };

    static constexpr const char* kCameras = "/root/Camera";
    static constexpr const char* kCam = "Cam";
    static constexpr const char* kTemplate = "/root/system/camera/template";
    static constexpr const char* kDetectEntry = "/root/Camera/Cam000";
    static constexpr int32_t kRequestTimeoutMs = 60000;
    static constexpr int32_t kOnvifVendor = 4;
    // "/root/Camera/Cam%03d" of camera n.
    static std::string s_F_s_Entry(int32_t n);

    CXmlObj* m_F_p_Cameras() const;
    CXmlObj* m_F_p_System() const;
    // The sheet's camera slot n; null beyond the slots.
    CCamObj_Base** m_F_pp_Slot(int32_t n) const;
    CCamObj_Base* m_F_p_Object(int32_t n) const;
    // The cameras the recorder takes: the sheet's slots.
    int32_t m_F_n_MaxCam() const;
    int32_t m_F_n_Selected() const;

    void m_S_BuildControls();
    void m_S_FillCameraList();
    // Tree item n: text and box from entry n, item data n.
    void m_S_SetItem(QTreeWidgetItem* item, int32_t n);
    void m_S_Select(int32_t n);
    void m_S_ResetFields();
    void m_S_ShowRtspOrAuth(bool onvif);
    void m_S_ShowCamera(int32_t n);
    // Fields of the selected camera shown and its three buttons on (off without a camera).
    void m_S_ShowSelected();
    void m_S_EnableCameraButtons(bool on);
    void m_S_EnableAddButtons();
    bool m_F_b_FieldCheck();
    stDef_CamConnectInfo m_F_st_FieldRecord() const;
    // Sends detect, then camerasupport; see the .cpp for which answers count.
    void m_S_Probe(const stDef_CamConnectInfo& info, Probe& probe) const;
    // A new object of `vendor` as camera n filled from the probe (null for no family).
    CCamObj_Base* m_F_p_MakeCamera(int32_t vendor, int32_t n, Probe& probe) const;
    // Camera n's object made from the probe; its entry gets the typed name and RTSP port (the
    // entry's when none was typed) and the model shown; the object gets the completed record.
    CCamObj_Base* m_F_p_FillEntry(int32_t n, stDef_CamConnectInfo& info, Probe& probe);
    void m_S_PutIntoSlot(int32_t n, CCamObj_Base* object);
    // A new last camera n, ticked and chosen: item, slot, count, then the sheet is told.
    void m_S_AppendCamera(int32_t n, CCamObj_Base* object);
    void m_S_ShowError(const char* key, const char* text);
    void m_S_ShowDetect(const char* key, const char* text);

    void OnCameraItemChanged(QTreeWidgetItem* item);
    void OnVendorChanged();
    void OnShowPassword();
    void OnTemplateResolution();
    void OnTemplateFPS();
    void OnFoundClicked(int row);
    void OnFoundColumn(int column);
    void OnCameraListContextMenu(const QPoint& pos);
    void m_S_RunCameraMenu(const QPoint& globalPos);

    void m_S_SwitchTo(int32_t a, int32_t b);
    void m_S_CopyTo(int32_t a, int32_t t);
    void m_S_RemoveAll();
    void m_S_FreeFound();
    void m_S_FillFoundRows();
    // The found list's address text: "ID@" in place of "169.254." for a BonjouIP camera.
    static QString s_F_s_FoundAddress(const stDef_SearchIPCInfo& info);

    const dud::devices::SheetCameras* m_pCameras = nullptr; // the sheet's; not owned
    std::vector<stDef_SearchIPCInfo> m_listFound;
    bool m_bAutoSetting = false;
    bool m_bQuiet = false; // the tree is being filled: its changes are not the operator's

    QTreeWidget* m_pCameraList = nullptr;
    QComboBox* m_pVendor = nullptr;
    QLineEdit* m_pModelName = nullptr;
    QLineEdit* m_pCameraName = nullptr;
    QLabel* m_pIPLabel = nullptr;
    dud::devices::IpAddressEdit* m_pIPAddress = nullptr;
    QLineEdit* m_pHttpPort = nullptr;
    QLabel* m_pRtspLabel = nullptr;
    QLineEdit* m_pRtspPort = nullptr;
    QComboBox* m_pAuthentication = nullptr;
    QLineEdit* m_pAccount = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QCheckBox* m_pShowPassword = nullptr;
    QPushButton* m_pDetect = nullptr;
    QPushButton* m_pParameter = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pUpdate = nullptr;
    QPushButton* m_pClear = nullptr;
    QPushButton* m_pAutoSetting = nullptr;
    QPushButton* m_pQuickSetup = nullptr;
    QPushButton* m_pAdvanced = nullptr;
    QPushButton* m_pSearch = nullptr;
    QComboBox* m_pTemplateResolution = nullptr;
    QComboBox* m_pTemplateFPS = nullptr;
    QTableWidget* m_pFoundList = nullptr;
};
