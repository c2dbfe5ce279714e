#pragma once
// The PTZ pane: steers the camera of the last activated live tile. The controls carry their
// template ids as object names; the camera's "Capability" text in the recorder's cached camera
// document enables them. The pane's recorder object lives on the pane's own worker thread
// ("PtzWorker"): commands reach it in order and the GUI thread never waits for the recorder;
// lists fill when their answer arrives. Every control stays disabled while the logged-in user
// has no live right (right 0). GUI thread, except the worker.

#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEnvObj;
class QLabel;
class QSlider;

namespace dud::console::internal {
class PtzWorker;
}

// A press-and-hold button: in continuous mode its press starts a move and its release stops it.
class CButtonEx : public QPushButton {
    Q_OBJECT
public:
    // Sends one PTZ command: command, camera, value, second value.
    using Sender = std::function<void(int, int, int, int)>;

    explicit CButtonEx(QWidget* parent = nullptr);

    int vm_nCam = -1;
    int vm_nMoveMode = 0;   // 0 relative, 1 continuous
    int vm_nKind = 0;       // the relative command: 0-7 directions, 18 zoom in, 19 zoom out
    int vm_nSpeed = 5;      // the slider's position, 1-10
    Sender m_fnSend;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool vm_bMoving = false;
};

// A drop-down list that says when it is about to open.
class CPTZComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void aboutToDrop();
};

class CPTZ_Dlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int vs_nTemplate = 319;
    // Control ids (object names).
    enum : int {
        IDC_LEFTUP = 1020, IDC_UP = 1021, IDC_RIGHTUP = 1022, IDC_LEFT = 1032, IDC_HOME = 1034,
        IDC_RIGHT = 1035, IDC_LEFTDOWN = 1036, IDC_DOWN = 1037, IDC_RIGHTDOWN = 1033,
        IDC_SPEED = 1025, IDC_MOVEMODE = 1296, IDC_TOUR = 1024, IDC_TOURGO = 1038, IDC_TOURSTOP = 1039,
        IDC_PRESET = 1023, IDC_IRISUP = 1040, IDC_IRISDOWN = 1041, IDC_IRISAUTO = 1026,
        IDC_FOCUSUP = 1027, IDC_FOCUSDOWN = 1028, IDC_FOCUSAUTO = 1029, IDC_ZOOMIN = 1030, IDC_ZOOMOUT = 1031,
        IDC_PANAUTO = 1042, IDC_PANSTOP = 1043,
    };
    static constexpr int vs_nKindTour = 9;
    static constexpr int vs_nKindPreset = 22;

    explicit CPTZ_Dlg(CEnvObj* env, QWidget* parent = nullptr);
    // Stops the worker; the recorder object goes with it.
    ~CPTZ_Dlg() override;

    // The camera of the activated tile; (-1, -1) disables every control and keeps the rest.
    void m_S_SetCamera(int nvr, int cam);
    // Refills the move-mode list in the language now loaded, keeping the mode.
    void m_S_ReloadLanguage();
    // Enables the controls whose capability flag is set (and right 0 allows).
    void m_S_EnableByCapability(const std::string& capability);

    int m_F_n_GetNvr() const { return vm_nNvr; }
    int m_F_n_GetCam() const { return vm_nCam; }
    int m_F_n_GetMoveMode() const { return vm_nMoveMode; }
    // The capability last applied (empty: everything off).
    const std::string& m_F_s_GetCapability() const { return m_sCapability; }
    // Recorder objects made so far (a new recorder makes one).
    int m_F_n_RecorderObjectsMade() const;

    // The control with this id, for the pane's owner and tests.
    QWidget* m_F_p_Control(int id) const;

    // Inside the pane the page is never ended (hidden) by accept or reject; as a window of its
    // own it ends as any dialog.
    void done(int result) override;

signals:
    // A capability text arrived from the worker and was applied.
    void capabilityApplied();
    // A tour (kind 9) or preset (kind 22) list was filled.
    void listFilled(int kind);

protected:
    // Inside the pane Escape and Return are left to the frame, as in the plain-widget panes.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void m_S_Build();
    void m_S_FillMoveModes();
    void m_S_SetMoveMode(int mode);
    void m_S_ApplyEnabled();
    void m_S_Send(int command, int value, int value2 = 0);
    int m_F_n_Speed() const;
    void m_S_DropList(int kind);
    bool m_F_b_LiveRight() const;

    CEnvObj* pm_pEnv;
    std::unique_ptr<dud::console::internal::PtzWorker> m_pWorker;
    int vm_nNvr = -1;
    int vm_nCam = -1;
    int vm_nToursFor = -1;
    int vm_nPresetsFor = -1;
    int vm_nMoveMode = 0;
    uint64_t vm_nRequest = 0;    // numbers the camera requests, so a late answer is ignored
    std::string m_sCapability;
    std::vector<CButtonEx*> m_vHold;
    QSlider* pm_pSpeed = nullptr;
    CPTZComboBox* pm_pMoveMode = nullptr;
    CPTZComboBox* pm_pTours = nullptr;
    CPTZComboBox* pm_pPresets = nullptr;
    QTimer m_tmRights;
};

// The dock (id 1665) that holds the dialog over its whole client area.
class CPTZView : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int vs_nPaneId = 1665;
    explicit CPTZView(CEnvObj* env, QWidget* parent = nullptr);
    CPTZ_Dlg* m_F_p_GetDlg() const { return pm_pDlg; }

private:
    CPTZ_Dlg* pm_pDlg;
};
