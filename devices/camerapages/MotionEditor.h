#pragma once
// The motion editor of a camera (the CWndCameraMotion_<family> classes share it): the camera's
// motion windows as the recorder holds them, in a checkable list and as rectangles on the motion
// picture, with Add, Delete and Update acting on the recorder at once and the live motion poller
// colouring the rectangles. The checked rows are the camera's choice of windows, kept in
// "MotionSetting" of its entry in the recorder object's camera document; a showing whose list
// could not be read leaves that choice as it was.
//
// The editor's window lives among the parent's children; the editor holds it through a guarded
// pointer, so a parent that went first (with the window and its controls) leaves nothing to delete
// twice. The destructor stops the poller before anything else. GUI thread only.

#include "MotionDataPoller.h"
#include "MotionProtocol.h"

#include <devices/CCamMotionEditor.h>

#include <common/CXmlObj.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

class CCamObj_Base;
class CSetMotionObj;
class CWndNvrEmbedded;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace dud::devices {

// What tells the editors of a handler family and of a camera family apart.
struct MotionEditorKind {
    MotionFamily family = MotionFamily::Zolv; // Zolv: Included / Excluded radios, ObjectSize
    const char* valueKey = "ObjectSize";      // the second value's label: key and English text
    const char* valueText = "ObjectSize";
    bool nameReadOnly = false;
};

// The editor's window alone, held through a guarded pointer: what every editor has, and all the
// ONVIF editor is (it shows nothing and keeps nothing).
class MotionEditorWnd : public CCamMotionEditor {
public:
    MotionEditorWnd() = default;
    ~MotionEditorWnd() override;
    MotionEditorWnd(const MotionEditorWnd&) = delete;
    MotionEditorWnd& operator=(const MotionEditorWnd&) = delete;

    bool m_F_b_CreateWnd(QWidget* parent, const QRect& rect, int32_t id) override;
    bool m_F_b_InitMotionWnd() override { return true; }
    bool m_F_b_SaveMotionSetting() override { return true; }
    void m_S_ShowWnd() override;
    void m_S_DestroyWnd() override;

    // The window; null before it is created or once it is gone.
    QWidget* m_F_p_GetWnd() const { return m_pWnd.data(); }

protected:
    QPointer<QWidget> m_pWnd;
};

class MotionEditor : public MotionEditorWnd {
public:
    // The window list's two columns: the check box alone, then the window's Name.
    static constexpr int32_t kListColumnCheck = 21;
    static constexpr int32_t kListColumnName = 190;

    MotionEditor(CCamObj_Base* camera, const MotionEditorKind& kind);
    ~MotionEditor() override;

    bool m_F_b_InitMotionWnd() override;
    bool m_F_b_SaveMotionSetting() override;
    void m_S_DestroyWnd() override;

    // Stops the poller and deletes the controls and the picture; with `reset` the pointers are
    // only forgotten (nothing is deleted).
    void m_S_ReleaseMotionWnd(bool reset);

    CSetMotionObj* m_F_p_GetPicture() const { return m_pPicture; }
    int32_t m_F_n_GetSelectedRow() const { return m_nSelected; }
    const MotionWindowList& m_F_r_GetList() const { return m_stList; }
    // The stored-choice text of the rows checked now ("3:7:12"; empty when none).
    std::string m_F_s_CheckedIndexes() const;
    // Whether a field of the ":"-separated `setting` names `index` (an empty field names nothing).
    static bool s_F_b_SettingHas(const std::string& setting, int32_t index);

private:
    enum class Marks { Matching, InOrder };

    void m_S_CreateControls();
    // Sends the list command; on a reply the model is read from it, else the last reply stays.
    void m_S_ListCommand();
    // Refresh after the list command: picture, rows and check marks.
    void m_S_RefreshFromReply(Marks marks);
    void m_S_SelectRow(int32_t row);
    void m_S_OnSelection();
    void m_S_OnRadio(bool included);
    void m_S_OnCheckChanged(QTreeWidgetItem* item);
    void m_S_OnAdd();
    void m_S_OnDelete();
    void m_S_OnUpdate();
    void m_S_UpdateAddState();
    // Sends a command whose reply is not read.
    void m_S_SendCommand(const std::string& path);
    void m_S_WriteSetting(const std::string& setting);
    std::string m_F_s_ReadSetting() const;
    void m_S_SetValueEditsEnabled(bool enabled);
    int32_t m_F_n_CurrentRow() const;

    MotionEditorKind m_stKind;
    CCamObj_Base* m_pCamera = nullptr;   // not owned
    CWndNvrEmbedded* m_pNvr = nullptr;   // the camera object's owner; not owned
    CXmlObj m_xmlReply;                  // the last list reply
    MotionWindowList m_stList;           // read from it
    MotionDataPoller m_objPoller;
    int32_t m_nSelected = -1;

    // Children of the window (deleted with it).
    QGroupBox* m_pGroupView = nullptr;
    QGroupBox* m_pGroupId = nullptr;
    QTreeWidget* m_pList = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pDelete = nullptr;
    QGroupBox* m_pGroupSetting = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QLineEdit* m_pName = nullptr;
    QRadioButton* m_pIncluded = nullptr;
    QRadioButton* m_pExcluded = nullptr;
    QLabel* m_pValueLabel = nullptr;
    QLineEdit* m_pValue = nullptr;
    QLabel* m_pSensitivityLabel = nullptr;
    QLineEdit* m_pSensitivity = nullptr;
    QPushButton* m_pUpdate = nullptr;
    CSetMotionObj* m_pPicture = nullptr;
};

} // namespace dud::devices
