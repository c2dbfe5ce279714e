// Draws the player's skin pictures into a folder at build time: the face "mainplay.bmp", button
// strips of four slices (normal, hover, pressed, disabled), the slider, the dial needle, the speed
// marks and the logo. White is the key colour of every button, so no face uses pure white.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kButton = 40;
const QColor kKey(255, 255, 255);
// Close to white but not equal to kKey, so the glyphs are not keyed out along with the corners.
const QColor kGlyph(236, 238, 242);

using Glyph = std::function<void(QPainter&, const QRectF&)>;

// Reports a failure and returns false instead of stopping, so main can still write the other
// pictures and fail at the end.
bool save(const QImage& image, const QString& path) {
    if (image.convertToFormat(QImage::Format_RGB888).save(path, "BMP"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// Four slices side by side; the face is a rounded square on the key colour.
QImage strip(const Glyph& glyph) {
    const QColor faces[4] = {QColor(58, 66, 80), QColor(76, 96, 128), QColor(34, 40, 50), QColor(48, 50, 54)};
    QImage image(4 * kButton, kButton, QImage::Format_RGB32);
    image.fill(kKey);
    QPainter p(&image);
    // Smoothed edges would blend the face with white into colours that no longer equal the key and
    // would stay visible as a light rim.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 4; ++i) {
        // Slice i starts at x = 40 * i. Its face is inset by 1 to 38 x 38 and the glyph gets the
        // inner 18 x 18, so slice 2 has its glyph between x = 91 and 109. The pixel offsets in the
        // glyphs below are fitted to that square and do not scale with kButton.
        const QRectF cell(i * kButton + 1, 1, kButton - 2, kButton - 2);
        p.setPen(QPen(QColor(20, 24, 30), 1));
        p.setBrush(faces[i]);
        p.drawRoundedRect(cell, 6, 6);
        // Glyphs are fills in the current brush unless they set a pen themselves. Setting pen and
        // brush anew for each slice also undoes what a glyph changed in the slice before.
        p.setPen(Qt::NoPen);
        p.setBrush(i == 3 ? QColor(110, 112, 116) : kGlyph);
        glyph(p, cell.adjusted(10, 10, -10, -10));
    }
    return image;
}

void triangle(QPainter& p, const QRectF& r, bool right) {
    QPainterPath path;
    if (right) {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.left(), r.bottom());
    } else {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left(), r.center().y());
        path.lineTo(r.right(), r.bottom());
    }
    path.closeSubpath();
    p.drawPath(path);
}

void panes(QPainter& p, const QRectF& r, int columns, int rows, int big) {
    // `big` > 0: one pane of big x big cells in the top-left (the 6-pane layout).
    const double w = r.width() / columns, h = r.height() / rows;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            // For 3 x 3 cells with big = 2, cells (1,0), (0,1) and (1,1) are left out because the
            // pane at (0,0) covers them; five single cells remain, six panes in all.
            if (big && x < big && y < big && (x || y))
                continue;
            const double cw = (big && !x && !y) ? w * big : w, ch = (big && !x && !y) ? h * big : h;
            p.drawRect(QRectF(r.left() + x * w, r.top() + y * h, cw - 2, ch - 2));
        }
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before the logo's text is drawn. It also takes Qt's own options out of the
    // arguments, so the check below counts what is left.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: PlayerSkinMaker <program folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("skin_pb"));
    bool ok = true;
    auto button = [&](const char* name, const Glyph& glyph) {
        // save stands first in the expression, so an earlier failure does not short-circuit it and
        // each picture is still tried.
        ok = save(strip(glyph), out.filePath(QStringLiteral("skin_pb/%1.bmp").arg(QLatin1String(name)))) && ok;
    };
    // Moving the base in by 3 puts the centroid at 3 + 15 / 3 = 8 of 18, near the middle;
    // unshifted it would lie at 6.
    button("play", [](QPainter& p, const QRectF& r) { triangle(p, r.adjusted(3, 0, 0, 0), true); });
    button("back", [](QPainter& p, const QRectF& r) { triangle(p, r.adjusted(0, 0, -3, 0), false); });
    button("pause", [](QPainter& p, const QRectF& r) {
        // The bars cover 2 to 8 and 10 to 16 of the 18 pixels, so both margins and the gap are 2.
        p.drawRect(QRectF(r.left() + 2, r.top(), 6, r.height()));
        p.drawRect(QRectF(r.right() - 8, r.top(), 6, r.height()));
    });
    button("stop", [](QPainter& p, const QRectF& r) { p.drawRect(r.adjusted(1, 1, -1, -1)); });
    button("pre", [](QPainter& p, const QRectF& r) {
        p.drawRect(QRectF(r.left(), r.top(), 4, r.height()));
        triangle(p, r.adjusted(5, 0, 0, 0), false);
    });
    button("next", [](QPainter& p, const QRectF& r) {
        p.drawRect(QRectF(r.right() - 4, r.top(), 4, r.height()));
        triangle(p, r.adjusted(0, 0, -5, 0), true);
    });
    const int grid[5][3] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 2}, {3, 3, 0}, {4, 4, 0}};
    const char* quads[5] = {"quad1", "quad4", "quad6", "quad9", "quad16"};
    // g is a pointer to the row in grid, not a copy, which holds because button draws at once. The
    // square grows by 2 on each side, to 22 x 22.
    for (int i = 0; i < 5; ++i)
        button(quads[i], [g = grid[i]](QPainter& p, const QRectF& r) { panes(p, r.adjusted(-2, -2, 2, 2), g[0], g[1], g[2]); });
    button("fullscreen", [](QPainter& p, const QRectF& r) {
        const double s = 7;
        for (QPointF c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
            // dx and dy point from the corner into the square, and min turns either direction into
            // a left or top edge: at a right corner, x = 18 and dx = -1, the long bar runs from 11
            // to 18.
            const double dx = c.x() == r.left() ? 1 : -1, dy = c.y() == r.top() ? 1 : -1;
            p.drawRect(QRectF(std::min(c.x(), c.x() + dx * s), std::min(c.y(), c.y() + dy * 3), s, 3));
            p.drawRect(QRectF(std::min(c.x(), c.x() + dx * 3), std::min(c.y(), c.y() + dy * s), 3, s));
        }
    });
    button("search", [](QPainter& p, const QRectF& r) {
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(p.brush().color().isValid() ? kGlyph : kGlyph, 3));
        p.drawEllipse(QRectF(r.left(), r.top(), 13, 13));
        p.drawLine(QPointF(r.left() + 12, r.top() + 12), r.bottomRight());
        p.restore();
    });
    button("snapshot", [](QPainter& p, const QRectF& r) {
        p.drawRect(QRectF(r.left(), r.top() + 4, r.width(), r.height() - 6));
        p.drawRect(QRectF(r.left() + 5, r.top() + 1, 8, 4));
        // The lens is painted over the body in the colour of faces[0] in strip, so a change there
        // belongs here and in the backup glyph too.
        p.setBrush(QColor(58, 66, 80));
        p.drawEllipse(r.center() + QPointF(0, 1), 5, 5);
    });
    button("backup", [](QPainter& p, const QRectF& r) {
        p.drawRect(r);
        p.setBrush(QColor(58, 66, 80));
        p.drawRect(QRectF(r.left() + 4, r.top(), r.width() - 8, 7));
        p.drawRect(QRectF(r.left() + 3, r.bottom() - 8, r.width() - 6, 6));
    });
    button("convert", [](QPainter& p, const QRectF& r) {
        // The shaft ends at 11 and the arrowhead begins at 9, so the two overlap without a seam.
        p.drawRect(QRectF(r.left(), r.center().y() - 2, r.width() - 7, 4));
        triangle(p, QRectF(r.right() - 9, r.top() + 3, 9, r.height() - 6), true);
    });
    button("mute", [](QPainter& p, const QRectF& r) {
        p.drawRect(QRectF(r.left(), r.center().y() - 4, 6, 8));
        QPainterPath cone;
        cone.moveTo(r.left() + 5, r.center().y() - 4);
        cone.lineTo(r.left() + 13, r.top());
        cone.lineTo(r.left() + 13, r.bottom());
        cone.lineTo(r.left() + 5, r.center().y() + 4);
        p.drawPath(cone);
        p.drawRect(QRectF(r.right() - 4, r.top() + 4, 3, r.height() - 8));
    });
    button("infoset", [](QPainter& p, const QRectF& r) {
        p.drawEllipse(QPointF(r.center().x(), r.top() + 2), 2.5, 2.5);
        p.drawRect(QRectF(r.center().x() - 2, r.top() + 7, 4, r.height() - 7));
    });
    button("minimize", [](QPainter& p, const QRectF& r) { p.drawRect(QRectF(r.left(), r.bottom() - 4, r.width(), 4)); });
    button("exit", [](QPainter& p, const QRectF& r) {
        p.save();
        // The brush holds this slice's glyph colour, so the cross turns grey in the disabled slice
        // like the filled glyphs.
        p.setPen(QPen(p.brush().color(), 4));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        p.restore();
    });

    // The dial: a disc with the needle pointing up (angle 0); four equal slices.
    const int dial = 56;
    QImage needle(4 * dial, dial, QImage::Format_RGB32);
    needle.fill(kKey);
    {
        QPainter p(&needle);
        for (int i = 0; i < 4; ++i) {
            const QPointF c(i * dial + dial / 2.0, dial / 2.0);
            p.setPen(QPen(QColor(20, 24, 30), 1));
            // Slice 1 alone gets the lighter disc; the other three are identical.
            p.setBrush(i == 1 ? QColor(76, 96, 128) : QColor(58, 66, 80));
            p.drawEllipse(c, dial / 2.0 - 2, dial / 2.0 - 2);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(232, 84, 60));
            QPainterPath path;
            path.moveTo(c.x(), 5);
            path.lineTo(c.x() + 4, c.y());
            path.lineTo(c.x() - 4, c.y());
            path.closeSubpath();
            p.drawPath(path);
            // The hub is drawn last to cover the base of the needle.
            p.setBrush(kGlyph);
            p.drawEllipse(c, 5, 5);
        }
    }
    ok = save(needle, out.filePath(QStringLiteral("skin_pb/speedbtn.bmp"))) && ok;

    // Speed marks: dim and lit.
    for (int lit = 0; lit < 2; ++lit) {
        QImage mark(8, 8, QImage::Format_RGB32);
        mark.fill(QColor(24, 28, 34));
        QPainter p(&mark);
        // Smoothing does no harm here because the background is the panel colour, not the key.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? QColor(255, 196, 40) : QColor(80, 86, 96));
        p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
        p.end();
        // 1.bmp is the dim mark, 2.bmp the lit one.
        ok = save(mark, out.filePath(QStringLiteral("skin_pb/%1.bmp").arg(lit + 1))) && ok;
    }

    // Slider: a groove and a thumb.
    QImage groove(1008, 20, QImage::Format_RGB32);
    groove.fill(QColor(24, 28, 34));
    {
        QPainter p(&groove);
        p.fillRect(QRect(0, 8, 1008, 4), QColor(70, 78, 92));
    }
    ok = save(groove, out.filePath(QStringLiteral("skin_pb/slider_bg.bmp"))) && ok;
    QImage thumb(12, 20, QImage::Format_RGB32);
    thumb.fill(QColor(232, 84, 60));
    ok = save(thumb, out.filePath(QStringLiteral("skin_pb/slider_thumb.bmp"))) && ok;

    // Logo on the panel colour (the logo's key colour is white, so its letters are not).
    QImage logo(185, 40, QImage::Format_RGB32);
    logo.fill(QColor(24, 28, 34));
    {
        QPainter p(&logo);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(24);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(232, 84, 60));
        p.drawText(QRect(0, 0, 70, 40), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("DUD"));
        p.setPen(QColor(210, 214, 222));
        font.setBold(false);
        // The painter keeps its own copy of the font, so the lighter weight takes effect only
        // through this second call.
        p.setFont(font);
        p.drawText(QRect(76, 0, 109, 40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Player"));
    }
    ok = save(logo, out.filePath(QStringLiteral("skin_pb/logo.bmp"))) && ok;

    // The face: a dark panel with a black preview area where the grid lies.
    QImage face(1024, 768, QImage::Format_RGB32);
    face.fill(QColor(24, 28, 34));
    {
        QPainter p(&face);
        // Remains as a 2-pixel frame: the black area starts at 8 against 6 and ends at 1016
        // against 1018 across, 642 against 644 down.
        p.fillRect(QRect(6, 6, 1012, 638), QColor(52, 58, 68));
        p.fillRect(QRect(8, 8, 1008, 634), Qt::black);
        p.fillRect(QRect(0, 680, 1024, 1), QColor(44, 50, 60));
    }
    // The face goes beside skin_pb, not into it.
    ok = save(face, out.filePath(QStringLiteral("mainplay.bmp"))) && ok;
    return ok ? 0 : 1;
}
