#pragma once
// A slider whose track is drawn from two bitmaps (the part before the thumb and the part after
// it, the same track in two looks) and whose thumb is a CBitWnd showing a frame of a strip by
// hover and press. The native slider keeps range, position and tracking; the thumb passes its
// mouse input on to it. The tooltip shows the position as "%d%%"; the wheel does nothing.
// GUI thread only.

#include <controls/CBitItem.h>
#include <controls/CBitWnd.h>
#include <controls/PelligorExport.h>

#include <QCursor>
#include <QSlider>

#include <memory>

class PELLIGOR_EXPORT CBitSlider : public QSlider {
    Q_OBJECT
public:
    // The slider's and the thumb's tool tip (the position as "%d%") shows this long after the
    // mouse comes to rest on them.
    static constexpr int vs_nToolTipDelayMs = 100;

    explicit CBitSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~CBitSlider() override;

    // Builds (and owns) both back items from bitmap resources and sizes the slider to the
    // before-thumb bitmap.
    void BuildBackItem(unsigned afterId, unsigned beforeId);
    // Uses both items without owning them (both must be given) and sizes the slider to before's frame.
    void BuildBackItem(CBitItem* after, CBitItem* before);
    void DestroyBackItem();
    // Makes the thumb (once) from a strip resource (id 0: nothing) or a given item (not owned).
    void BuildThumbItem(unsigned bitmapId, int frameWidth, int frameHeight);
    void BuildThumbItem(CBitItem* item);
    void SetTopOffset(int offset);
    void SetLeftOffset(int offset);
    void SetFlipCursor(const QCursor& cursor);
    // The thumb window's rectangle for the current position.
    void GetNewThumbRect(QRect& rect) const;
    // Draws the track; with moveThumb also moves the thumb window.
    void DrawSlider(QPainter* dc, int moveThumb);
    void UpdateToolTips();

    CBitWnd* m_F_p_Thumb() const { return m_pThumb.get(); }
    QRect m_F_o_NativeThumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void m_S_MakeThumb(CBitItem* item, bool own);

    std::unique_ptr<CBitWnd> m_pThumb;
    CBitItem* m_pAfter = nullptr;
    CBitItem* m_pBefore = nullptr;
    bool m_bOwnsItems = false;
    int m_nOffset = 0;
};
