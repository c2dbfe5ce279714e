/*
 * Draws a moving test picture for each frame number, turns it into 4:2:0 planes and hands them to
 * the video encoder, which asks for frames one by one through a callback. A picture depends only
 * on its camera index, name, quality and frame number, so a loop can be made again identically.
 * Each encodeLoop call paints into an image of its own; the shared font setup is what paintOnce
 * has to do before parallel calls.
 */
#include "Pictures.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>

namespace dud::demorecorder {

namespace {

// A background colour of its own for each of the first cameras, then again.
QColor backgroundOf(int index) {
    // The hue wraps round the colour circle: index 7 gives 329, index 8 gives 376 % 360 = 16.
    return QColor::fromHsv((index * 47) % 360, 110, 120);
}

void paintPicture(QImage& image, int index, const std::string& name, const Quality& quality, int frame) {
    const int w = image.width();
    const int h = image.height();
    const double t = double(frame) / quality.fps;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Must cover the whole image: it starts uninitialised and is reused, so the last frame would
    // show through.
    p.fillRect(image.rect(), backgroundOf(index));
    // Eight bars that slide by, and a ball that runs round an ellipse once a loop.
    const int bar = w / 8;
    // At width 640 a bar step is 80 pixels and the shift runs from 0 to below 160 over the loop,
    // reaching 80 after two seconds.
    const int shift = int(t / kLoopSeconds * 2 * bar) % (2 * bar);
    // Starting at -2 keeps the left edge filled at the largest shift; adding 720 keeps the hue
    // from going negative.
    for (int i = -2; i < 10; ++i)
        p.fillRect(i * bar + shift, h * 3 / 4, bar / 2, h / 4, QColor::fromHsv((i * 45 + 720) % 360, 200, 230));
    const double angle = 2 * M_PI * t / kLoopSeconds;
    const QPointF centre(w / 2 + std::cos(angle) * w / 3, h * 3 / 8 + std::sin(angle) * h / 5);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, h / 12.0, h / 12.0);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(10, h / 12));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    const int margin = h / 30;
    p.drawText(QRect(margin, margin, w - 2 * margin, h / 6), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(name));
    font.setBold(false);
    font.setPixelSize(std::max(9, h / 15));
    p.setFont(font);
    // Rounded once to whole tenths, then split: frame 10 at 15 fps is 0.667 s, 7 tenths, shown as
    // 00:00.7.
    const int tenths = int(std::lround(t * 10));
    const QString clock = QString::asprintf("%02d:%02d.%d", tenths / 600, (tenths / 10) % 60, tenths % 10);
    p.drawText(QRect(margin, margin, w - 2 * margin, h / 6), Qt::AlignRight | Qt::AlignTop, clock);
    p.drawText(QRect(margin, h * 3 / 4 - h / 8, w - 2 * margin, h / 8), Qt::AlignLeft | Qt::AlignBottom,
               QString::asprintf("%s %dx%d", quality.label, w, h));
}

// RGB to 4:2:0 with the BT.601 studio range the decoders expect.
void toPlanes(const QImage& image, const test::Planes& out) {
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        // The cast needs a 32-bit format such as encodeLoop's Format_RGB32.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            // Adding 128 rounds the division by 256; black gives 16 and white 219 + 16 = 235.
            out.y[y * out.yStride + x] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(2 * y));
        for (int x = 0; x < w / 2; ++x) {
            // Chroma comes from the top left pixel of each 2x2 block, without averaging; width and
            // height are taken to be even.
            const QRgb c = row[2 * x];
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            // The weights sum to zero, so greys give 128; pure blue gives 112 + 128 = 240.
            out.u[y * out.uStride + x] = uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            out.v[y * out.vStride + x] = uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

} // namespace

std::vector<test::EncodedFrame> encodeLoop(int index, const std::string& name, const Quality& quality, int gopSeconds) {
    QImage image(quality.width, quality.height, QImage::Format_RGB32);
    // At 15 fps this is 60 frames with a key frame every 15. The callback borrows this call's
    // locals.
    return test::encodeVideo(test::VideoCodec::H264, kLoopSeconds * quality.fps, gopSeconds * quality.fps, quality.width,
                             quality.height,
                             [&](int frame, const test::Planes& planes) {
                                 paintPicture(image, index, name, quality, frame);
                                 toPlanes(image, planes);
                             },
                             quality.bitRate);
}

// A quality added for encodeLoop belongs in this list too, as font sizes follow the picture
// height.
void paintOnce() {
    // Every weight and size encodeLoop draws its text in: the name, the clock and the label.
    for (const Quality& quality : {kMainQuality, kSubQuality, kRecordedQuality}) {
        QImage image(quality.width, quality.height, QImage::Format_RGB32);
        paintPicture(image, 0, "Camera", quality, 0);
    }
}

std::vector<test::EncodedFrame> soundLoop() {
    // 4000 ms in 40 ms blocks makes 100 blocks.
    return test::encodeAudio(test::AudioCodec::G711ULaw, kLoopSeconds * 1000 / 40, 40);
}

} // namespace dud::demorecorder
