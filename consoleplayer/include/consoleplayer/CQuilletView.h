#pragma once
// The frame's client area: the pane grid and, in a 30-pixel strip along the bottom, the time
// slider that follows the play position and moves it.

#include <QSlider>
#include <QWidget>

#include <memory>

class CCMS_PB_WndCtrl;
class CMainFrame;
namespace dud::consoleplayer {
class PanePlayback;
}
class QTimer;

class CMySliderCtrl : public QSlider {
    Q_OBJECT
public:
    static constexpr int vs_nMax = 2000;
    explicit CMySliderCtrl(QWidget* parent = nullptr);
    // The tool tip: the time under the thumb in the player's zone, empty without a play list.
    QString m_F_s_ToolTipText() const;
};

class CQuilletView : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nSliderHeight = 30;
    static constexpr int vs_nFollowMs = 500;

    explicit CQuilletView(CMainFrame* frame);
    ~CQuilletView() override;

    CMySliderCtrl* m_F_p_Slider() const { return pm_pSlider; }
    CCMS_PB_WndCtrl* m_F_p_Grid() const { return pm_pGrid; }
    // One step of the follow timer: the thumb takes the play position unless the slider has the focus.
    void m_S_OnTimer();
    // The thumb was released: while playing pause, move and resume the same way; else only move.
    void m_S_OnSliderReleased();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CMainFrame* pm_pFrame;
    CCMS_PB_WndCtrl* pm_pGrid = nullptr;
    std::unique_ptr<dud::consoleplayer::PanePlayback> m_pPanePlayback;
    CMySliderCtrl* pm_pSlider;
    QTimer* pm_pTimer;
    bool vm_bSized = false;
};
