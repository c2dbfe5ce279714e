#pragma once
// The 19-pixel title strip at the top of a tile; the console's strip writes the camera's name.
// A click on it is a click on its tile. GUI thread only.

#include <consoleshared/HalvernExport.h>

#include <QWidget>

class CCMS_WndView_Base;
class QPainter;

struct stDef_WndViewHeader_InitInfo {
    CCMS_WndView_Base* pView = nullptr;
};

class HALVERN_EXPORT CWndDivViewHeaderBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nCtrlId = 999;

    CWndDivViewHeaderBase() = default;
    ~CWndDivViewHeaderBase() override = default;
    CWndDivViewHeaderBase(const CWndDivViewHeaderBase&) = delete;
    CWndDivViewHeaderBase& operator=(const CWndDivViewHeaderBase&) = delete;

    // Keeps the tile and, the first time, becomes its visible child; 1.
    virtual int m_F_n_Init(stDef_WndViewHeader_InitInfo& info);
    // Paints the strip.
    virtual void m_S_DrawHeader(QPainter& painter) = 0;

    CCMS_WndView_Base* m_F_p_GetView() const { return pm_pView; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    CCMS_WndView_Base* pm_pView = nullptr;

private:
    bool vm_bCreated = false;
};
