// For the documentation: a synthetic fisheye picture (a checkerboard photographed through the
// lens model, its dark squares red to the right of the axis and blue to the left) drawn through MyLib::CRender
// beside its dewarpings in layout 2 (circle view and three perspective views) and layout 11 (the
// 360-degree panorama). Run under Xvfb: FisheyeShot <out.png>.

#include "SyntheticFisheye.h"

#include <brasko/CDewraping.h>
#include <brasko/CRender.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 1280;

// One picture through its own renderer.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(const std::vector<uint8_t>& bits) : bits_(bits) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(400, 400);
        header_.biWidth = kSide;
        header_.biHeight = kSide;
        header_.biBitCount = 12;
        header_.biCompression = FOURCC_YV12;
        header_.biSizeImage = kSide * kSide * 3 / 2;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const std::string error = render_.m_F_s_DrawPicture(this, 0, bits_.data(), &header_,
                                                            RECT{0, 0, kSide, kSide}, false, true, RECT{}, false);
        if (!error.empty())
            std::fprintf(stderr, "FisheyeShot: %s", error.c_str());
    }

private:
    const std::vector<uint8_t>& bits_;
    BITMAPINFOHEADER header_;
    MyLib::CRender render_;
};

std::vector<uint8_t> dewarped(const std::vector<uint8_t>& src, int mode) {
    Yqx_Def::CAM_FISHEYE_INFO_S lens{};
    lens.mode = mode;
    lens.CenterX = lens.CenterY = 0.5f;
    lens.P4 = 1.0f;
    CDewraping dewarp;
    std::vector<uint8_t> out(src.size(), 0);
    if (!dewarp.m_F_b_Init(lens, kSide, kSide) || !dewarp.m_F_b_Dewrap(src.data(), out.data(), &lens))
        std::fprintf(stderr, "FisheyeShot: mode %d was refused\n", mode);
    return out;
}

QWidget* column(const QString& title, QWidget* picture) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new QLabel(title));
    layout->addWidget(picture);
    return box;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: FisheyeShot <out.png>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const std::vector<uint8_t> fisheye = dud::test::syntheticFisheye(
        kSide, kSide, [](double X, double Y) { return dud::test::checkerboard(X, Y, 0.5); },
        [](double X, double Y) {
            // Dark squares only: light ones stay white, so a swapped plane shows at once.
            if (dud::test::checkerboard(X, Y, 0.5) > 128)
                return std::pair<uint8_t, uint8_t>{128, 128};
            return X > 0 ? std::pair<uint8_t, uint8_t>{90, 240} : std::pair<uint8_t, uint8_t>{240, 110};
        });
    const std::vector<uint8_t> mode2 = dewarped(fisheye, 2);
    const std::vector<uint8_t> mode11 = dewarped(fisheye, 11);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Fisheye dewarping"));
    auto* row = new QHBoxLayout(&window);
    row->addWidget(column(QStringLiteral("Fisheye picture"), new PictureWidget(fisheye)));
    row->addWidget(column(QStringLiteral("Layout 2: circle and three perspective views"), new PictureWidget(mode2)));
    row->addWidget(column(QStringLiteral("Layout 11: panorama"), new PictureWidget(mode11)));
    window.show();

    int result = 1;
    QTimer::singleShot(1500, &app, [&] {
        result = window.screen()->grabWindow(window.winId()).save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    if (result != 0)
        std::fprintf(stderr, "FisheyeShot: could not save %s\n", qPrintable(out));
    return result;
}
