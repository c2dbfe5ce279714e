#pragma once
// The "System Setting" sheet's page for the motion windows of each camera: a tree of the cameras
// on the left and, on the right, the motion editor of one camera, which belongs to the camera's
// camera object (the page only asks it to show or close its editor). The editor changes windows on
// the recorder at once; the choice of checked windows ("MotionSetting") is saved on OK.
//
// The page tracks the camera object whose editor it shows, by identity: a camera operation of the
// sheet closes that editor (unsaved) while the object is still in a slot and forgets it once the
// object was deleted, then shows the first camera again.

#include "RecorderPage.h"

#include <cstdint>

class CCamObj_Base;
class CWndNvrEmbedded;
class QGroupBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace dud::devices {
struct SheetCameras;
}

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Motion : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_Motion(CWndNvrEmbedded* pNvrEmbedded);
    // Closes the shown editor without saving.
    ~CDlgSetupPageSystemSetting_Motion() override;

    // The camera list changed (the sheet's camera operations); `nCamera` is the index the
    // operation hands on, not needed here. Nothing before the page was first shown.
    virtual void m_S_RefreshCamera(int32_t nCamera);

    // The sheet's camera slots (not owned; null: the page lists no camera).
    void m_S_SetCameras(const dud::devices::SheetCameras* cameras) { m_pCameras = cameras; }

    void onInitDialog() override;
    // Saves the shown editor's choice and closes it.
    bool onApply() override;
    // Closes the shown editor without saving.
    void onCancel() override;

    // The camera object whose editor is shown; null when none is.
    CCamObj_Base* m_F_p_GetCurrentCamera() const { return m_pCurrentCam; }
    int32_t m_F_n_GetShownCamera() const { return m_nShownCam; }

private:
    void m_S_BuildTree();
    void m_S_ShowFirstCamera();
    void m_S_ShowCamera(CCamObj_Base* camera);
    void m_S_CloseShown(bool save);
    void m_S_OnTreeClick(QTreeWidgetItem* item);
    // The item's camera object while it is still in one of the sheet's slots; else null.
    CCamObj_Base* m_F_p_ItemCamera(const QTreeWidgetItem* item) const;
    bool m_F_b_InSlots(const CCamObj_Base* camera) const;

    QTreeWidget* m_pTree = nullptr;
    QGroupBox* m_pGroupCamera = nullptr;
    QGroupBox* m_pGroupMotion = nullptr;
    const dud::devices::SheetCameras* m_pCameras = nullptr; // the sheet's; not owned
    CCamObj_Base* m_pCurrentCam = nullptr;                  // not owned
    int32_t m_nShownCam = -1;
};
