#pragma once
// "Camera Configuration": the cameras placed on one place, the recorders of system.xml and the
// enabled cameras of the selected recorder. Add puts recorder cameras on the place (at most 64)
// as new icon objects without window at the end of the place's camera list; Remove marks placed
// cameras. The setting dialog makes the changes real after OK; Cancel undoes them. GUI thread.

#include <emap/CWndPosition.h>
#include <emap/MarrowinExport.h>

#include <QDialog>

#include <string>

class CEnvObj;
class CListCtrlEx;
class CXmlObj;
class QPushButton;

class MARROWIN_EXPORT CDlgEMapCameraMang : public QDialog {
    Q_OBJECT
public:
    explicit CDlgEMapCameraMang(QWidget* parent = nullptr);
    ~CDlgEMapCameraMang() override;

    // The inputs (none owned) and the start: columns, the three lists, texts and pictures.
    void m_S_Setup(CEnvObj* env, CXmlObj* system, dud::emap::IconList* cameras, const std::string& placePath);

    void m_S_FillMapCameraList();
    void m_S_FillNvrList();
    void m_S_FillNvrCameraList();

    // The handlers, reachable for the tests as the buttons and lists reach them.
    void OnMapCameraClick();
    void OnNvrClick();
    void OnAdd();
    void OnRemove();

    CListCtrlEx* m_F_p_MapCameraList() const { return pm_pMapCameras; }
    CListCtrlEx* m_F_p_NvrList() const { return pm_pNvrs; }
    CListCtrlEx* m_F_p_NvrCameraList() const { return pm_pNvrCameras; }

public slots:
    void reject() override;

private:
    void m_S_UpdateAdd();

    CListCtrlEx* pm_pMapCameras = nullptr;   // "6006"
    CListCtrlEx* pm_pNvrs = nullptr;         // "6007"
    CListCtrlEx* pm_pNvrCameras = nullptr;   // "6008"
    QPushButton* pm_pAdd = nullptr;          // "6009"
    QPushButton* pm_pRemove = nullptr;       // "6005"
    CEnvObj* pm_pEnv = nullptr;
    CXmlObj* pm_pSystem = nullptr;
    dud::emap::IconList* pm_pCameras = nullptr;
    int vm_nRow = 0;                         // the remembered row of the map camera list
    std::string m_sPlacePath;
};
