#pragma once
// A division: one grid of tiles. Here only what the tiles call; the grid itself grows on it.

#include <consoleshared/HalvernExport.h>

#include <QWidget>

class HALVERN_EXPORT CWndDivCtrl_Base : public QWidget {
    Q_OBJECT
public:
    explicit CWndDivCtrl_Base(QWidget* parent = nullptr) : QWidget(parent) {}
    ~CWndDivCtrl_Base() override = default;

    // A tile of this division was pressed, double-clicked or right-clicked (its view index);
    // the base does nothing, derived divisions act. GUI thread.
    virtual void m_S_OnClientWndLB_Down(int viewIndex) {}
    virtual void m_S_OnClientWndLB_DbClk(int viewIndex) {}
    virtual void m_S_OnClientWndRB_Down(int viewIndex) {}
};
