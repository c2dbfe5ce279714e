// One motion check of the smart search (gLib_F_b_Detect) on 1920x1080 frames with every block of
// the region enabled and check-all on, beside one libswscale downscale of the same luma plane to
// 320x240: a floor for touching the picture once. Goal: the check within 3x of the downscale.
// Run: MotionSearchBench (offscreen by default).

#include "CMotionSearchDlg.h"
#include "SearchSupport.h"

#include <fennick/SmartSearch.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

struct Frames {
    BITMAPINFOHEADER header;
    std::vector<uint8_t> reference, quiet;
    Frames() : reference(size_t(kW) * kH * 3 / 2), quiet(reference.size()) {
        header.biWidth = kW;
        header.biHeight = kH;
        header.biBitCount = 12;
        header.biCompression = FOURCC_YV12;
        header.biSizeImage = uint32_t(reference.size());
        std::mt19937 random(7);
        for (size_t i = 0; i < reference.size(); ++i) {
            reference[i] = uint8_t(random() % 200 + 20);
            // Below every threshold: no block is hit, so every enabled block is scanned whole.
            quiet[i] = uint8_t(reference[i] + random() % 10);
        }
    }
};

Frames& frames() {
    static Frames f;
    return f;
}

void press(QWidget* view, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
    QApplication::sendEvent(view, &event);
}

void BM_Detect(benchmark::State& state) {
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    MyLib::CMotionSearchDlg dialog(*env, nullptr, nullptr);
    dialog.init();
    const Frames& f = frames();
    dialog.setImage(f.header, f.reference.data(), 1, true);
    // The whole reference area: all 768 blocks.
    press(dialog.referenceView(), QEvent::MouseButtonPress, QPointF(1, 1));
    press(dialog.referenceView(), QEvent::MouseButtonRelease, QPointF(319, 239));
    dialog.sensitivitySlider()->setValue(int(state.range(0)));
    dialog.start();
    dud::fennick::HandleRegistry::add(&dialog, dud::fennick::HandleKind::Motion);
    uint64_t time = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(gLib_F_b_Detect(&dialog, f.quiet.data(), f.header, time++));
    dud::fennick::HandleRegistry::remove(&dialog);
    if (gLib_F_b_Find(&dialog) || dialog.hitFlags()[0])
        state.SkipWithError("the quiet frame was taken for motion");
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_Detect)->Arg(3)->Arg(1)->ArgName("level");

void BM_SwscaleLumaTo320x240(benchmark::State& state) {
    const Frames& f = frames();
    SwsContext* sws = sws_getContext(kW, kH, AV_PIX_FMT_GRAY8, 320, 240, AV_PIX_FMT_GRAY8, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    std::vector<uint8_t> out(320 * 240);
    const uint8_t* src[1] = {f.quiet.data()};
    const int srcStride[1] = {kW};
    uint8_t* dst[1] = {out.data()};
    const int dstStride[1] = {320};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, kH, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(sws);
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_SwscaleLumaTo320x240);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
