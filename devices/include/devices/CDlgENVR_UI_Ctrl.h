#pragma once
// The remote-UI control dialog: sets what a recorder's own monitor shows (a layout of 1, 4, 9 or
// 16 cells, the camera of each cell, the recorder's style level and full screen) and sends the
// choice as one "cgi-bin/uictrl.cgi" command through the recorder object. Nothing is stored
// locally. GUI thread only.

#include <devices/VessamonExport.h>

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include <consoleshared/ChannelLimits.h>

class CEnvObj;
class CQuadView;
class CWndNvrBase;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
struct stDef_NvrInit;

class VESSAMON_EXPORT CDlgENVR_UI_Ctrl : public QDialog {
public:
    static constexpr int32_t kMaxCells = 16;
    // Cells of layouts 0-3, also the least camera count that enables each layout button.
    static constexpr std::array<int32_t, 4> vs_arLayoutCells = {1, 4, 9, 16};
    // Cameras offered at most: the system's camera numbers run 0-63.
    static constexpr int32_t kMaxCameras = dud::consoleshared::kMaxCameras;

    explicit CDlgENVR_UI_Ctrl(QWidget* parent = nullptr);
    // Releases the recorder object's HTTP client and deletes the object.
    ~CDlgENVR_UI_Ctrl() override;
    CDlgENVR_UI_Ctrl(const CDlgENVR_UI_Ctrl&) = delete;
    CDlgENVR_UI_Ctrl& operator=(const CDlgENVR_UI_Ctrl&) = delete;

    // Makes and initialises the recorder object of `key` ("N%03d") from the environment's system
    // document and binds its HTTP client; false (no object kept) for another key, a recorder
    // type other than 0 and 1, a record its initialisation refuses or a KIRV look-up that fails.
    bool m_F_b_OpenRecorder(const std::string& key, CEnvObj* env);
    // Asks the opened recorder for its login information (a network request that may take many
    // seconds); touches no widget, so a worker may run it after m_F_b_OpenRecorder.
    void m_S_LoadLoginInfo();
    // Fills the dialog from the recorder's login information (asked here unless
    // m_S_LoadLoginInfo ran): layout buttons, camera list, cells, styles, texts. Call once, after
    // m_F_b_OpenRecorder succeeded.
    void m_S_InitDialog();

    // Selects the camera: the cell showing it is drawn selected and the camera list follows.
    void m_S_SelectCamera(int32_t camera);

    int32_t m_F_n_GetLayout() const { return m_nLayout; }
    int32_t m_F_n_GetSelectedCamera() const { return m_nSelectedCamera; }
    // Cameras the recorder reports (capped at kMaxCameras); cells exist for the first 16.
    int32_t m_F_n_GetCameraCount() const { return m_nCameraCount; }
    int32_t m_F_n_GetCellCount() const;
    // The camera a cell shows; -1 for a cell that does not exist.
    int32_t m_F_n_GetCellCamera(int32_t cell) const;
    CWndNvrBase* m_F_p_GetRecorder() const { return m_pNvr; }

private:
    void m_S_BuildControls();
    void m_S_ApplyLayout(int32_t layout);
    void m_S_ResetQuad();
    void m_S_OnCameraChosen(int index);
    void m_S_Submit();
    void m_S_UpdateSubmit();
    QString m_F_s_Text(const char* key, const char* defaultText) const;

    CEnvObj* m_pEnv = nullptr;
    std::array<CQuadView*, kMaxCells> m_arCells{}; // children of m_pArea; null where none exists
    int32_t m_nLayout = 1;
    int32_t m_nSelectedCamera = -1;
    CWndNvrBase* m_pNvr = nullptr;                 // owned
    int32_t m_nCameraCount = 0;
    std::vector<std::string> m_vLoginInfo;         // Preview_Privilege, DeviceFunc
    bool m_bLoginInfoLoaded = false;

    QWidget* m_pArea = nullptr;                    // the layout area
    std::array<QPushButton*, 4> m_arLayoutButtons{};
    QLabel* m_pStyleLabel = nullptr;
    QComboBox* m_pStyle = nullptr;
    QLabel* m_pCameraLabel = nullptr;
    QComboBox* m_pCamera = nullptr;
    QCheckBox* m_pFullScreen = nullptr;
    QPushButton* m_pReset = nullptr;
    QPushButton* m_pSubmit = nullptr;
    QPushButton* m_pClose = nullptr;
};

// Runs the remote-UI control dialog for the recorder whose key in system.xml is `key`
// ("N%03d", UTF-8); silently nothing when the recorder cannot be opened. GUI thread; the
// connection (a KIRV look-up, the login information) runs on a worker behind a busy state, so
// the GUI thread keeps serving its timers meanwhile.
extern "C" VESSAMON_EXPORT void gLib_S_RemoteUICtrl(const char* key, CEnvObj* env);
