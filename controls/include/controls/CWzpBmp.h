#pragma once
// A button face made of four equal slices side by side (normal, hover, pressed, disabled), drawn
// one slice at a time, optionally turned, with one colour left transparent. Also the two helpers
// of turning knobs: the compass angle between two points and the turned copy of a bitmap.
// GUI thread only (it paints with QPainter).

#include <controls/CPicture.h>
#include <controls/PelligorExport.h>

#include <QColor>
#include <QImage>
#include <QPoint>

class PELLIGOR_EXPORT CWzpBmp {
public:
    static constexpr float vs_fPi = 3.1415925f;   // the value the angles are computed with

    CWzpBmp() = default;
    virtual ~CWzpBmp();
    CWzpBmp(const CWzpBmp&) = delete;
    CWzpBmp& operator=(const CWzpBmp&) = delete;
    static CWzpBmp* CreateObject() { return new CWzpBmp; }
    virtual void OnDraw(QPainter*) {}

    // Load the face (file: error boxes on; or a bitmap resource) and take its sizes.
    bool LoadBitmapW(const QString& file);
    bool LoadBitmapW(int bitmapId);
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetSliceWidth() const { return m_nSliceWidth; }

    // Slice `slice` at (x, y), turned by m_fAngle degrees when that is above 0 (only the top-left
    // slice-sized part of the turned square is shown), pixels of the colour transparent.
    void Draw(QPainter* dc, int slice, int x, int y, const QColor& transparent) const;
    // The slice as Draw lays it down, before the colour is keyed out.
    QImage m_F_o_Slice(int slice, const QColor& transparent) const;

    // Degrees clockwise from straight up (y grows downwards) of the line from -> to, in [0, 360);
    // 0 when the points are equal.
    static float m_F_n_GetAngle(QPoint from, QPoint to);
    // source turned by radians (clockwise on screen for positive angles) about its centre, in a
    // max(width, height) square filled with ground first. The caller owns the result.
    static QImage m_F_h_GetRotatedBitmap(const QImage& source, float radians, const QColor& ground);

    float m_fAngle = 0;   // degrees
    CPicture m_Picture;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nSliceWidth = 0;

private:
    bool m_F_b_TakeSizes(bool loaded);
};
