#pragma once
// "Place Configuration": every place of the setting dialog's place table in a list; Add puts a
// place below the selected one (with its map picture), Remove marks a place with everything below
// it, Modify renames, Preview changes the picture. New places join the table as icon objects
// without window; other changes wait as pending records until OK copies them into the icons.
// Cancel undoes marks, added places and pending records. GUI thread only.

#include <emap/CWndPosition.h>
#include <emap/MarrowinExport.h>
#include <emap/stDef_Position.h>

#include <QDialog>

#include <map>
#include <string>

class CEnvObj;
class CListCtrlEx;
class CWndMapContainer;
class QCheckBox;
class QLineEdit;
class QPushButton;

class MARROWIN_EXPORT CDlgPlaceMang : public QDialog {
    Q_OBJECT
public:
    static constexpr int vs_nPreviewWidth = 325;
    static constexpr int vs_nPreviewHeight = 153;

    explicit CDlgPlaceMang(QWidget* parent = nullptr);
    ~CDlgPlaceMang() override;

    // The inputs (not owned) and the start: preview, columns, layer boxes, list, texts, pictures.
    void m_S_Setup(CEnvObj* env, dud::emap::IconTable* places);

    void m_S_FillPlaceList();
    void m_S_ShowSelectedPlace();

    // The handlers, reachable for the tests as the buttons reach them.
    void OnAdd();
    void OnRemove();
    void OnPreview();
    void OnModify();
    void OnLayerBox(int box);
    void OnOK();

    CListCtrlEx* m_F_p_List() const { return pm_pList; }
    CWndMapContainer* m_F_p_Preview() const { return pm_pPreview; }

public slots:
    void reject() override;

private:
    // A place's values now: its pending record, else its icon's record.
    const stDef_Position& m_F_o_Current(const CWndPosition* icon) const;
    void m_S_SetPending(const stDef_Position& node);
    QString m_F_s_ClassText(const std::string& path) const;
    CWndPosition* m_F_p_RowIcon(int row) const;

    CListCtrlEx* pm_pList = nullptr;     // "6014"
    QLineEdit* pm_pLocation = nullptr;   // "6029"
    QLineEdit* pm_pName = nullptr;       // "6015"
    QPushButton* pm_pAdd = nullptr;      // "6016"
    QPushButton* pm_pRemove = nullptr;   // "6017"
    QPushButton* pm_pPreviewButton = nullptr;   // "6022"
    QPushButton* pm_pModify = nullptr;   // "6005"
    QCheckBox* pm_pLayer[3] = {};        // "6033" .. "6035"
    CWndMapContainer* pm_pPreview = nullptr;   // "9000"
    CEnvObj* pm_pEnv = nullptr;
    dud::emap::IconTable* pm_pPlaces = nullptr;
    std::map<std::string, stDef_Position> m_mapPending;
    int vm_nRow = 0;
    int vm_nFilter[3] = {1, 2, 3};
};
