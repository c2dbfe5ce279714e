#pragma once
// One bitmap resource cut into equal frames, side by side or (when the bitmap is narrower than
// high) stacked. A bitmap that cannot be loaded, or frames larger than it, give 0 frames and
// draw nothing. GUI thread only.

#include <controls/PelligorExport.h>

#include <QImage>
#include <QPoint>
#include <QSize>

class QPainter;

class PELLIGOR_EXPORT CBitItem {
public:
    // A frame size of 0 means the bitmap's whole width or height.
    CBitItem(unsigned bitmapId, int frameWidth = 0, int frameHeight = 0);
    virtual ~CBitItem();
    CBitItem(const CBitItem&) = delete;
    CBitItem& operator=(const CBitItem&) = delete;

    int GetFrameCount() const { return m_nFrames; }
    int GetFrameWidth() const { return m_nFrameWidth; }
    int GetFrameHeight() const { return m_nFrameHeight; }
    bool IsVertical() const { return m_bVertical; }
    QSize GetBitmapSize() const { return m_Bitmap.size(); }

    // Frame `frame` (when it exists) at frame size at `at`.
    void DrawFrame(QPainter* dc, int frame, QPoint at = QPoint()) const;
    // A size x area of the bitmap from source to dest (0 in size: the bitmap's width or height).
    void DrawArea(QPainter* dc, QPoint dest, QSize size, QPoint source) const;

private:
    QImage m_Bitmap;
    int m_nFrames = 0;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    bool m_bVertical = false;
};
