#pragma once
// The live video wall's division manager. Here only the focused tile, which the tiles move by
// being clicked; the divisions and screens grow on it.

#include <consoleshared/HalvernExport.h>

#include <QPointer>
#include <QWidget>

class CCMS_WndView_Base;

class HALVERN_EXPORT CWndDivManagerBase : public QWidget {
    Q_OBJECT
public:
    explicit CWndDivManagerBase(QWidget* parent = nullptr);
    ~CWndDivManagerBase() override;

    // A tile was clicked: it becomes the focused one (nothing for null). GUI thread.
    virtual void m_S_OnClientWndLB_Down(CCMS_WndView_Base* view);
    // The focused tile, null when none (or when it was deleted).
    CCMS_WndView_Base* m_F_p_GetFocusViewCH() const;
    // Moves the focus mark to `view` (null only clears the old mark); both tiles repaint.
    void m_F_p_SetFocusViewCH(CCMS_WndView_Base* view);

private:
    QPointer<CCMS_WndView_Base> pm_pFocusView;
};
