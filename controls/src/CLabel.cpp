/*
 * Shows a picture from a file over the widget's whole rectangle, with one colour left transparent
 * if asked. m_S_LoadBitmap sets the picture and the colour that paintEvent uses.
 */
#include <controls/CLabel.h>

#include <platform/Debug.h>
#include <platform/RegularFile.h>

#include <QPainter>

CLabel::CLabel(QWidget* parent) : QWidget(parent) {}

CLabel::~CLabel() = default;

void CLabel::m_S_LoadBitmap(const QString& file, bool transparent, const QColor& colour)
{
    // A file that does not open leaves the label as it was, without a word to the user.
    const dud::platform::OpenedFile opened =
        dud::platform::openRegularFile(file.toStdString(), dud::platform::OpenFor::Read);
    // This open is just a test, with the reason for a failure going to the debug output. Returning
    // here keeps the old picture, flag and colour together.
    if (opened.outcome() != dud::platform::OpenedFile::Outcome::Opened) {
        dud::platform::debugLine("CLabel: cannot open '" + file.toStdString() + "': " + dud::platform::describe(opened));
        return;
    }
    // Load gets the path and not the file opened above.
    m_Picture.Load(file, true);
    m_bTransparent = transparent;
    m_Transparent = colour;
}

void CLabel::m_S_GetBitmapSize(QSize& size) const
{
    size = QSize(m_Picture.m_Width, m_Picture.m_Height);
}

void CLabel::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (m_bTransparent)
        m_Picture.Show(&dc, rect(), m_Transparent);
    else
        m_Picture.Show(&dc, rect());
}
