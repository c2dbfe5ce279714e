#pragma once
// One picture, loaded from a file, a Qt resource or memory, and drawn with QPainter: stretched,
// magnified, a part of it, or with one colour left transparent. The slider, button and label
// controls keep their faces in it and the e-map draws its map pictures with it.
//
// Formats: whatever QImageReader reads here (BMP, JPEG, GIF, ICO, PNG). WMF and EMF have no Qt
// reader and are refused like an unreadable file. Pictures larger than vs_nMaxSide on a side are
// refused as well, before they are decoded. Sizes are in pixels of the picture.
//
// Failures shown to the user go to a modal message box captioned "CPicture Error" (object name
// "Prompt", plain text, no icon). GUI thread only; not copyable.

#include <controls/PelligorExport.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

class PELLIGOR_EXPORT CPicture {
public:
    static constexpr int vs_nMaxSide = 16384;
    // The resource type of bitmaps: Load(id) looks for ":/bitmap/<id>".
    static inline const QString vs_sBitmapType = QStringLiteral("bitmap");

    CPicture() = default;
    virtual ~CPicture();
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    // Empties the holder: no picture, sizes and byte size 0.
    void FreePictureData();

    // Loads the Qt resource ":/<resourceType>/<resourceId>", a whole picture file. A missing
    // resource shows "FindResource() Failed\t", an unreadable one "LoadResource() Failed\t".
    // True only when a picture was made; the old picture is dropped first in every case.
    bool Load(unsigned resourceId, const QString& resourceType = vs_sBitmapType);
    // Loads a picture file. When the file cannot be opened its error text is shown (with
    // showError) and the byte size becomes 0. True only when a picture was made.
    bool Load(const QString& file, bool showError);
    // Makes the picture from a memory image of a picture file; the bytes are kept for
    // SaveAsBitmap. False (holder empty) for data that is no readable picture.
    bool LoadPictureData(const uchar* data, int size);

    // The whole picture stretched into rect. False without painter or picture.
    bool Show(QPainter* dc, const QRect& rect) const;
    // The whole picture at leftTop, magnifyX x width + extra.x wide, magnifyY x height + extra.y high.
    bool Show(QPainter* dc, QPoint leftTop, QPoint extra, int magnifyX, int magnifyY) const;
    // The part sourceRect of the picture stretched into drawRect.
    bool Show(QPainter* dc, const QRect& drawRect, const QRect& sourceRect) const;
    // Stretched into rect, every pixel of the colour transparent leaving what dc had there.
    bool Show(QPainter* dc, const QRect& rect, const QColor& transparent) const;

    // Writes the bytes the picture was loaded from to file (created or replaced as a whole).
    // False without a picture, or (with the error text shown) when the file cannot be written.
    bool SaveAsBitmap(const QString& file) const;
    // Draws the bitmap resource bitmapId at its own size at `at`; false without dc or bitmap.
    static bool ShowBitmapResource(QPainter* dc, int bitmapId, QPoint at);
    // Re-reads the picture's size; without dc or picture both sizes become 0 and the result is false.
    bool UpdateSizeOnDC(QPainter* dc);

    // picture scaled to size (nearest pixel) with every pixel of the colour made fully
    // transparent, as the transparent Show draws it; null for a null picture or an empty size.
    static QImage s_F_o_KeyOut(const QImage& picture, QSize size, const QColor& transparent);

    // Shows text in the "CPicture Error" box, owned by the application's active window.
    static void s_S_ShowError(const QString& text);

    QImage m_Picture;    // null when empty
    int m_Height = 0;    // pixels
    int m_Size = 0;      // bytes of the data last loaded
    int m_Width = 0;     // pixels

private:
    bool m_F_b_TakeSize();

    QByteArray m_Data;   // the bytes the picture was made from
};
