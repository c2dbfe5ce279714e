#pragma once
// The top-level window that holds one screen division on a further monitor. Resizing it fits
// the division into it again; closing it tells the division (the console forgets its focused
// camera) and hides it with the division, whose objects stay for the next show. GUI thread only.

#include <QPointer>
#include <QWidget>

class CEnvObj;
class CWndDivCtrl_Base;

class CWndDivContainerBase : public QWidget {
    Q_OBJECT
public:
    // A top-level window owned by `owner` (the manager), not shown.
    explicit CWndDivContainerBase(QWidget* owner);
    CWndDivContainerBase(const CWndDivContainerBase&) = delete;
    CWndDivContainerBase& operator=(const CWndDivContainerBase&) = delete;

    void m_S_SetDivCtrl(CWndDivCtrl_Base* division) { pm_pDivCtrl = division; }
    CWndDivCtrl_Base* m_F_p_GetDivCtrl() const { return pm_pDivCtrl; }
    void m_S_SetScreenNumber(int number) { vm_nScreenNo = number; }
    int m_F_n_GetScreenNumber() const { return vm_nScreenNo; }
    // True from its showing until it is closed.
    bool m_F_b_HasWindow() const { return vm_bHasWindow; }
    void m_S_SetHasWindow(bool has) { vm_bHasWindow = has; }
    // Fits the division it holds into its client area and places the cells again.
    void m_S_FitDivision();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CEnvObj* pm_pEnv = nullptr;
    QPointer<CWndDivCtrl_Base> pm_pDivCtrl;
    int vm_nScreenNo = 0;   // 1-10
    bool vm_bHasWindow = false;
};
