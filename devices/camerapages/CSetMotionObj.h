#pragma once
// The motion picture: a child of the motion editor standing for the recorder's motion grid (one
// grid unit a pixel, black where no window is), owning one CMotionWnd per window the camera allows.
// It paints all windows on a timer into an off-screen picture as large as itself: first 10 ms after
// each m_F_p_InitMotionWnd, then every 200 ms. The trigger flags live in a table shared with the
// live poller (MotionTriggers); selected and checked are set by the editor. GUI thread only.

#include "MotionProtocol.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class CMotionWnd;

class CSetMotionObj : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstPaintMs = 10;
    static constexpr int kPaintMs = 200;
    static constexpr uint8_t kBlendAlpha = 100; // of 255, constant over the picture
    // Where the editor puts the picture, and its size before a list sizes it.
    static constexpr int kLeft = 17;
    static constexpr int kTop = 24;
    static constexpr int kInitialWidth = 320;
    static constexpr int kInitialHeight = 240;
    // Colours, COLORREF (0x00BBGGRR).
    static constexpr uint32_t kSelectedColor = 0x00FFFF;  // yellow
    static constexpr uint32_t kCheckedColor = 0xFF0000;   // blue
    static constexpr uint32_t kPlainColor = 0x008000;     // dark green
    static constexpr uint32_t kTriggeredColor = 0x0000FF; // red
    static constexpr uint32_t kQuietColor = 0x00FF00;     // green

    explicit CSetMotionObj(QWidget* parent = nullptr);
    ~CSetMotionObj() override;

    // Makes the picture a visible child of `editor` at its initial place and size.
    bool m_F_b_CreateWnd(QWidget* editor);
    // Drops every window and the array, then for a camera index of 0 or more makes `count`
    // (clamped to 0..64) window objects without windows, sizes the trigger table and paints 10 ms
    // later; returns this. Null for a negative camera (painted once, empty) or without a parent.
    QWidget* m_F_p_InitMotionWnd(int32_t camera, int32_t count);
    // The whole list at once: the array for the list's MaxMotionWnd, the picture sized to the grid
    // and one window per entry below that count; hidden when the list shows no picture.
    void m_S_ShowList(int32_t camera, const dud::devices::MotionWindowList& list);
    // Paints the picture now.
    void m_S_DrawPicture();

    // The editor's flags; an index outside 0..count-1, or with no array, is ignored.
    void m_S_SetChecked(int32_t index, bool checked);
    void m_S_SetSelected(int32_t index, bool selected);
    void m_S_ClearSelected();

    // The window object at `index`; null outside 0..count-1.
    CMotionWnd* m_F_p_GetMotionWnd(int32_t index) const;
    int32_t m_F_n_GetCount() const { return int32_t(m_arrMotionWnd.size()); }
    int32_t m_F_n_GetCamIndex() const { return m_nCamIndex; }
    int32_t m_F_n_GetClickedIndex() const { return m_nClickedIndex; }
    // The trigger flags, to hand to the poller; they live as long as their last holder.
    const std::shared_ptr<dud::devices::MotionTriggers>& m_F_p_GetTriggers() const { return m_pTriggers; }
    const QImage& m_F_r_GetPicture() const { return m_imgPicture; }

    // A window reported a press (its position; -1 is ignored): remembered as the clicked one and
    // passed on to the editor.
    void OnMotionWndPressed(int index);

signals:
    // A window was pressed: the editor selects its row.
    void motionWndSelected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void m_S_StartPaintTimer(int ms);
    void m_S_KillPaintTimer();

    std::vector<std::unique_ptr<CMotionWnd>> m_arrMotionWnd; // MaxMotionWnd objects
    std::shared_ptr<dud::devices::MotionTriggers> m_pTriggers;
    int32_t m_nClickedIndex = -1;
    int32_t m_nCamIndex = -1;
    int m_nPaintTimer = 0;
    QImage m_imgPicture;
};
