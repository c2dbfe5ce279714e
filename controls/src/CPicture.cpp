/*
 * Loads a picture from a file or a Qt resource, keeps the decoded image beside the original bytes,
 * and draws it with optional scaling or a transparent colour. Both loads start with
 * FreePictureData, pass the bytes to LoadPictureData and end in m_F_b_TakeSize, whose test for a
 * null image gives the result of the load. The Show overloads return false without a painter or a
 * picture. SaveAsBitmap writes the kept bytes back, so the file comes out in the format it was
 * loaded in.
 */
#include <controls/CPicture.h>

#include "PictureFile.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>

namespace {

// The system's error text for a file, cut like the 255-character buffer it is read into.
QString fileErrorText(const QFileDevice& file)
{
    return file.errorString().left(255);
}

} // namespace

CPicture::~CPicture() = default;

void CPicture::s_S_ShowError(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("CPicture Error"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("Prompt"));
    // Error texts may contain characters that would otherwise be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Resource 7 of type PICS is found at ":/PICS/7".
QString CPicture::s_F_s_ResourcePath(unsigned resourceId, const QString& resourceType)
{
    return QStringLiteral(":/%1/%2").arg(resourceType).arg(resourceId);
}

void CPicture::FreePictureData()
{
    m_Picture = QImage();
    m_Data.clear();
    m_Height = 0;
    m_Width = 0;
    m_Size = 0;
}

bool CPicture::LoadPictureData(const uchar* data, int size)
{
    m_Picture = QImage();
    m_Data.clear();
    if (!data || size <= 0)
        return false;
    QByteArray bytes(reinterpret_cast<const char*>(data), size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Outside data: refuse a huge picture from its header before decoding it.
    const QSize declared = reader.size();
    if (declared.width() > vs_nMaxSide || declared.height() > vs_nMaxSide)
        return false;
    QImage image;
    // reader.size() is invalid for formats that do not tell their size before decoding, so the
    // limit is tested again on the decoded image.
    if (!reader.read(&image) || image.isNull() || image.width() > vs_nMaxSide ||
        image.height() > vs_nMaxSide)
        return false;
    // bytes is moved after decoding, since the buffer reads from it until then.
    m_Picture = std::move(image);
    m_Data = std::move(bytes);
    return true;
}

bool CPicture::m_F_b_TakeSize()
{
    m_Width = m_Picture.isNull() ? 0 : m_Picture.width();
    m_Height = m_Picture.isNull() ? 0 : m_Picture.height();
    return !m_Picture.isNull();
}

bool CPicture::Load(const QString& file, bool showError)
{
    FreePictureData();
    QString why;
    const std::optional<QByteArray> read = dud::controls::internal::readPictureFile(file, why);
    if (!read) {
        if (showError)
            s_S_ShowError(why.left(255));
        return false;
    }
    const QByteArray& bytes = *read;
    if (!bytes.isEmpty())
        LoadPictureData(reinterpret_cast<const uchar*>(bytes.constData()), int(bytes.size()));
    // m_Size is the byte count and is set even if decoding failed; that failure brings no message,
    // just a false result.
    m_Size = int(bytes.size());
    return m_F_b_TakeSize();
}

bool CPicture::Load(unsigned resourceId, const QString& resourceType)
{
    FreePictureData();
    QFile in(s_F_s_ResourcePath(resourceId, resourceType));
    if (!in.exists()) {
        s_S_ShowError(QStringLiteral("FindResource() Failed\t"));
        return false;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        s_S_ShowError(QStringLiteral("LoadResource() Failed\t"));
        return false;
    }
    const QByteArray bytes = in.readAll();
    LoadPictureData(reinterpret_cast<const uchar*>(bytes.constData()), int(bytes.size()));
    m_Size = int(bytes.size());
    return m_F_b_TakeSize();
}

bool CPicture::UpdateSizeOnDC(QPainter* dc)
{
    // Sizes are the picture's own pixels on every device, so the painter only has to exist.
    if (!dc) {
        m_Width = m_Height = 0;
        return false;
    }
    return m_F_b_TakeSize();
}

bool CPicture::Show(QPainter* dc, const QRect& rect) const
{
    if (!dc || m_Picture.isNull())
        return false;
    dc->drawImage(rect, m_Picture);
    return true;
}

// extra is added after scaling: a 40 x 30 picture with both factors at 2 and an extra of (5, 0)
// covers 85 x 60.
bool CPicture::Show(QPainter* dc, QPoint leftTop, QPoint extra, int magnifyX, int magnifyY) const
{
    if (!dc || m_Picture.isNull())
        return false;
    dc->drawImage(QRect(leftTop.x(), leftTop.y(), magnifyX * m_Picture.width() + extra.x(),
                        magnifyY * m_Picture.height() + extra.y()),
                  m_Picture);
    return true;
}

bool CPicture::Show(QPainter* dc, const QRect& drawRect, const QRect& sourceRect) const
{
    if (!dc || m_Picture.isNull())
        return false;
    dc->drawImage(drawRect, m_Picture, sourceRect);
    return true;
}

QImage CPicture::s_F_o_KeyOut(const QImage& picture, QSize size, const QColor& transparent)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    // Nearest-pixel scaling: a smoothed edge would blend the key into colours that stay visible.
    QImage keyed = (picture.size() == size ? picture
                                           : picture.scaled(size, Qt::IgnoreAspectRatio,
                                                            Qt::FastTransformation))
                       .convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison, so a half-transparent pixel of the key colour goes too.
    // ARGB32 gives one QRgb per pixel, with colours not premultiplied.
    const QRgb key = transparent.rgb() & RGB_MASK;
    for (int y = 0; y < keyed.height(); ++y) {
        // scanLine() detaches the image, so the caller's picture stays unchanged even where keyed
        // still shares its pixels.
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((line[x] & RGB_MASK) == key)
                line[x] = 0;
        }
    }
    return keyed;
}

bool CPicture::Show(QPainter* dc, const QRect& rect, const QColor& transparent) const
{
    if (!dc || m_Picture.isNull())
        return false;
    // An empty rect gives a null image: nothing is drawn, yet the result is true.
    const QImage keyed = s_F_o_KeyOut(m_Picture, rect.size(), transparent);
    if (!keyed.isNull())
        dc->drawImage(rect.topLeft(), keyed);
    return true;
}

bool CPicture::SaveAsBitmap(const QString& file) const
{
    if (m_Picture.isNull() || m_Data.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(m_Data) != m_Data.size() || !out.commit()) {
        s_S_ShowError(fileErrorText(out));
        return false;
    }
    return true;
}

bool CPicture::ShowBitmapResource(QPainter* dc, int bitmapId, QPoint at)
{
    if (!dc)
        return false;
    const QImage bitmap(s_F_s_ResourcePath(unsigned(bitmapId)));
    if (bitmap.isNull())
        return false;
    dc->drawImage(at, bitmap);
    return true;
}
