#pragma once
// A small window showing one frame of a CBitItem: 0 resting, 1 with the mouse over it, 2 pressed.
// As a slider's thumb it passes its mouse input on to its parent. GUI thread only.

#include <controls/CBitItem.h>
#include <controls/PelligorExport.h>

#include <QCursor>
#include <QWidget>

#include <memory>

class PELLIGOR_EXPORT CBitWnd : public QWidget {
    Q_OBJECT
public:
    explicit CBitWnd(QWidget* parent = nullptr);
    ~CBitWnd() override;

    // Uses item (owned when own is true) and sizes the window to one frame.
    void SetItem(CBitItem* item, bool own);
    CBitItem* GetItem() const { return m_pItem; }
    int GetFrame() const { return m_nFrame; }
    void SetCursorShape(const QCursor& cursor);
    void SetToggle(bool on) { m_bToggle = on; }
    void SetForwardMouse(bool on) { m_bForward = on; }
    void SetNotifyOnPress(bool on) { m_bNotifyOnPress = on; }

signals:
    // The command a press (notify-on-press) or a release sends the parent, with the window's id 0.
    void m_sig_Command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void m_S_Forward(QMouseEvent* event);
    int m_F_n_Frames() const { return m_pItem ? m_pItem->GetFrameCount() : 0; }

    int m_nFrame = 0;
    CBitItem* m_pItem = nullptr;
    std::unique_ptr<CBitItem> m_pOwnedItem;
    bool m_bPressed = false;
    bool m_bToggle = false;
    bool m_bForward = false;
    bool m_bNotifyOnPress = false;
};
