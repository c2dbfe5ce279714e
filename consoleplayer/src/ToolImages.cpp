/*
 * Paints the button pictures in code, so no image files are needed. toolImage looks an index up in
 * its cache and calls draw on the first request; draw sets up a transparent 24 x 24 pixmap with a
 * common pen and font, then picks the shapes by index. The coordinates are pixels of that square,
 * so changing kSize alone does not scale the pictures.
 */
#include "ToolImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>

namespace dud::consoleplayer::internal {

namespace {

constexpr int kSize = 24;

// Draws a frame with evenly spaced inner lines: 3 columns and 2 rows give vertical lines at x = 9
// and 15 and a horizontal one at y = 12. With 1 and 1 neither loop runs and the plain frame is
// left.
void grid(QPainter& p, int columns, int rows) {
    const QRectF r(3, 4, 18, 16);
    p.drawRect(r);
    for (int c = 1; c < columns; ++c)
        p.drawLine(QPointF(r.left() + r.width() * c / columns, r.top()), QPointF(r.left() + r.width() * c / columns, r.bottom()));
    for (int w = 1; w < rows; ++w)
        p.drawLine(QPointF(r.left(), r.top() + r.height() * w / rows), QPointF(r.right(), r.top() + r.height() * w / rows));
}

// `x` is the left edge whichever way the triangle points: it covers x to x + 8 and y from 6 to 18,
// with the tip at mid-height. The fill takes the pen's colour, so a pen set beforehand colours it
// too.
void triangle(QPainter& p, double x, bool right) {
    QPainterPath path;
    path.moveTo(right ? x : x + 8, 6);
    path.lineTo(right ? x + 8 : x, 12);
    path.lineTo(right ? x : x + 8, 18);
    path.closeSubpath();
    p.fillPath(path, p.pen().color());
}

QPixmap draw(int index) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 1.6));
    QFont font = p.font();
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    switch (index) {
    case 0: grid(p, 1, 1); break;
    case 1: grid(p, 2, 2); break;
    case 2: grid(p, 3, 2); break;
    case 3: grid(p, 3, 3); break;
    case 4: grid(p, 4, 4); break;
    case 6:   // full screen: four corner arrows
        // Each entry is a corner and the directions leading inwards: {21, 3, -1, 1} draws from
        // (21, 3) to (15, 3) and to (21, 9).
        for (const auto& [x, y, dx, dy] : {std::tuple{3, 3, 1, 1}, {21, 3, -1, 1}, {3, 21, 1, -1}, {21, 21, -1, -1}}) {
            p.drawLine(x, y, x + 6 * dx, y);
            p.drawLine(x, y, x, y + 6 * dy);
        }
        break;
    case 7: p.fillRect(4, 6, 3, 12, p.pen().color()); triangle(p, 9, false); break;    // previous
    case 8: triangle(p, 4, false); triangle(p, 12, false); break;                      // back
    case 9: p.fillRect(6, 6, 12, 12, p.pen().color()); break;                          // stop
    case 10: p.fillRect(6, 6, 4, 12, p.pen().color()); p.fillRect(14, 6, 4, 12, p.pen().color()); break;   // pause
    case 11: triangle(p, 8, true); break;                                              // play
    case 12: triangle(p, 7, true); p.fillRect(17, 6, 3, 12, p.pen().color()); break;   // next
    case 13:   // search: a magnifier
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
        break;
    case 14:   // backup: a disk
        p.drawRect(4, 4, 16, 16);
        p.fillRect(8, 4, 8, 6, p.pen().color());
        break;
    case 15:   // AVI: a film strip
        p.drawRect(3, 6, 18, 12);
        // Four pairs of holes, at x = 5, 9, 13 and 17, one row near each edge of the strip.
        for (int x = 5; x < 21; x += 4) {
            p.fillRect(x, 7, 2, 2, p.pen().color());
            p.fillRect(x, 15, 2, 2, p.pen().color());
        }
        break;
    case 16: {   // audio: a speaker
        QPainterPath path;
        path.moveTo(4, 9); path.lineTo(8, 9); path.lineTo(13, 5); path.lineTo(13, 19); path.lineTo(8, 15); path.lineTo(4, 15);
        path.closeSubpath();
        p.fillPath(path, p.pen().color());
        // Qt takes angles in sixteenths of a degree, counted from three o'clock: this sound wave
        // runs from -60 to +60 degrees, open towards the speaker.
        p.drawArc(QRectF(12, 7, 8, 10), -60 * 16, 120 * 16);
        break;
    }
    case 17:   // snapshot: a camera
        p.drawRoundedRect(3, 7, 18, 13, 2, 2);
        p.drawEllipse(QPointF(12, 13.5), 4, 4);
        p.fillRect(8, 4, 7, 3, p.pen().color());
        break;
    case 26:
    case 27:   // digital zoom on / off
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        // Both pictures share the magnifier with its horizontal bar. 26 adds the upright to make a
        // plus, 27 a red stroke across the picture.
        if (index == 26)
            p.drawLine(QPointF(10, 7), QPointF(10, 13));
        else
            p.setPen(QPen(Qt::red, 1.6)), p.drawLine(3, 21, 21, 3);
        break;
    case 28:   // information: an "i" in a circle
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.fillRect(11, 10, 2, 8, p.pen().color());
        p.fillRect(11, 6, 2, 2, p.pen().color());
        break;
    case 314:   // Cancel: a cross
        p.setPen(QPen(QColor(0xb0, 0x20, 0x20), 2.4));
        p.drawLine(6, 6, 18, 18);
        p.drawLine(18, 6, 6, 18);
        break;
    case 315:   // OK: a tick
        p.setPen(QPen(QColor(0x1e, 0x8a, 0x3c), 2.6));
        p.drawPolyline(QPolygonF({QPointF(5, 12), QPointF(10, 17), QPointF(19, 7)}));
        break;
    case 316:   // Save To: a folder
        p.drawRect(3, 8, 18, 12);
        p.fillRect(3, 5, 8, 3, p.pen().color());
        break;
    default:
        // The range matches the eight texts: 18 gives the first, 25 the last. An index without a
        // picture, such as 5, leaves the pixmap fully transparent instead of failing.
        if (index >= 18 && index <= 25) {   // speeds
            static const char* const kSpeed[] = {"¼", "½", "x1", "x2", "x4", "x8", "16", "32"};
            p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString::fromUtf8(kSpeed[index - 18]));
        }
        break;
    }
    return pixmap;
}

} // namespace

QIcon toolImage(int index) {
    static std::map<int, QIcon> cache;   // GUI thread only
    // The icon is stored under its index even when it is blank, so draw runs once per index. The
    // map has no lock, and QPixmap belongs to the GUI thread as well.
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.emplace(index, QIcon(draw(index))).first;
    return it->second;
}

} // namespace dud::consoleplayer::internal
