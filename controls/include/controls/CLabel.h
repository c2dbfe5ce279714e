#pragma once
// A plain window that paints one picture file stretched over itself, optionally with one colour
// transparent; the player uses it for fixed decorations whose size it reads from the picture.
// GUI thread only.

#include <controls/CPicture.h>
#include <controls/PelligorExport.h>

#include <QColor>
#include <QSize>
#include <QWidget>

class PELLIGOR_EXPORT CLabel : public QWidget {
    Q_OBJECT
public:
    explicit CLabel(QWidget* parent = nullptr);
    ~CLabel() override;

    // When the file can be opened, loads it (error boxes on) and keeps the switch and the colour;
    // otherwise nothing changes. No repaint.
    void m_S_LoadBitmap(const QString& file, bool transparent, const QColor& colour);
    // The picture's size in pixels (0 x 0 when empty).
    void m_S_GetBitmapSize(QSize& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPicture m_Picture;
    bool m_bTransparent = false;
    QColor m_Transparent = QColor(0, 0, 0);
};
