#pragma once
// The simple page of the search sheet: two date-and-time fields, 64 camera boxes in 8 rows of 8
// (enabled by the record's CamMask), the record-type list and, for a backup or an export, the
// destination. GUI thread only.

#include "SearchPage.h"

#include <array>

class QCheckBox;
class QDateTimeEdit;
class QLabel;

namespace dud::player {
class CameraGrid;
}

class CPBSearchDlg_Simple : public dud::player::SearchPage {
    Q_OBJECT
public:
    CPBSearchDlg_Simple(MyLib::CEnvObj* env, bool console, int mode, const std::string& caption,
                        dud::player::SearchResult* result, QWidget* parent = nullptr);

    bool m_F_b_Apply() override;
    // Counts the ticked allowed boxes into the camera mask and the label.
    void m_S_CountCameras();

    QCheckBox* m_F_p_CameraBox(int index) const { return m_aBoxes[size_t(index)]; }
    QDateTimeEdit* m_F_p_Start() const { return m_pStart; }
    QDateTimeEdit* m_F_p_End() const { return m_pEnd; }
    MyLib::CMyListCtrl* m_F_p_Types() const { return m_pTypes; }
    QLabel* m_F_p_CameraLabel() const { return m_pLabel; }
    int m_F_n_CameraCount() const { return m_nCameraCount; }

private:
    std::array<QCheckBox*, 64> m_aBoxes {};
    QDateTimeEdit* m_pStart = nullptr;
    QDateTimeEdit* m_pEnd = nullptr;
    MyLib::CMyListCtrl* m_pTypes = nullptr;
    QLabel* m_pLabel = nullptr;
    dud::player::CameraGrid* m_pGrid = nullptr;
    int m_nCameraCount = 0;
};
