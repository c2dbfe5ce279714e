#pragma once
// Small pictures made by the tests themselves, written to a temporary folder.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>

namespace dud::test {

// A w x h picture of one colour with an optional centre block of another.
inline QImage solidPicture(int w, int h, QColor fill, QColor centre = QColor(), QRect block = {})
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    if (centre.isValid()) {
        QPainter p(&image);
        p.fillRect(block, centre);
    }
    return image;
}

// A canvas of one colour to draw on.
inline QImage canvas(int w, int h, QColor fill)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// Saves image as name (format from the suffix) in dir; the full path.
inline QString savePicture(const QTemporaryDir& dir, const QString& name, const QImage& image)
{
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// The colour of one pixel of a grabbed widget or image, without alpha.
inline QRgb rgbAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & RGB_MASK;
}

} // namespace dud::test
