// The standalone player from a 16-camera command line to the first picture of every pane, beside
// decoding the same 16 first key frames through Murrowell alone (one decoder each, one thread).
// The recording (16 channels of 1080p H.264, 5 fps, a key frame a second) is made once, untimed.
// Reported: start_ms (median of the runs), decode_ms, and their ratio.
//   PlayerStartBench            (offscreen; no display needed)

#include "BuildPaths.h"
#include "CPBMainWnd.h"

#include <murrowell/CFfmpegDecV.h>
#include <murrowell/VideoDecoderFor.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/ShareRecords.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kCameras = 16, kWidth = 1920, kHeight = 1080, kRuns = 5;
constexpr uint64_t kStart = 1'577'934'245'000;   // 2020-01-02 03:04:05 UTC
const char* kLine = "utc=1&syear=2020&smon=1&sday=2&shour=3&smin=4&ssec=5&eyear=2020&emon=1&eday=2&ehour=3"
                    "&emin=4&esec=9";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ms until every slot shows a picture (the engine's threads write it; the GUI loop keeps running).
double startToFirstPictures(MyLib::CEnvObj& env, const std::string& root) {
    CPBMainWnd wnd(&env);
    wnd.m_S_InitWindow();
    wnd.m_S_LoadPlainFolder(root.c_str());
    for (int slot = 0; slot < kCameras; ++slot)
        if (MyLib::VIDEO_D_S* video = env.m_F_p_GetPBVideoDec(slot, false))
            dud::sarnoth::setPictureTime(*video, 0);
    QElapsedTimer timer;
    timer.start();
    wnd.m_S_ParseCommandLine(kLine);
    for (;;) {
        int shown = 0;
        for (int slot = 0; slot < kCameras; ++slot) {
            MyLib::VIDEO_D_S* video = wnd.m_F_p_SlotVideo(slot);
            shown += video && dud::sarnoth::pictureTime(*video) != 0 && video->Bih.biWidth == kWidth;
        }
        if (shown == kCameras)
            break;
        if (timer.elapsed() > 60000) {
            std::fprintf(stderr, "only %d of %d panes showed a picture\n", shown, kCameras);
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    wnd.OnCommand(dud::player::kCmdStop);
    return ms;
}

double decodeFirstKeyFrames(const std::vector<dud::test::EncodedFrame>& keys) {
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3 / 2);
    QElapsedTimer timer;
    timer.start();
    for (int camera = 0; camera < kCameras; ++camera) {
        CFfmpegDecV* decoder = dud::murrowell::newVideoDecoder(dud::test::fourCCOf(dud::test::VideoCodec::H264));
        BITMAPINFOHEADER header {};
        const auto& key = keys[size_t(camera) % keys.size()];
        decoder->m_F_n_Decoder({key.bytes.data(), int32_t(key.bytes.size()), out.data(), kWidth * kHeight, &header});
        decoder->m_S_DeleteSelf(&decoder);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    dud::test::RecFixture fixture({root});
    for (int camera = 0; camera < kCameras; ++camera) {
        dud::test::VideoPlan plan;
        plan.channel = camera;
        plan.startMs = kStart;
        plan.seconds = 4;
        plan.width = kWidth;
        plan.height = kHeight;
        fixture.writeVideo(plan);
    }
    MyLib::CMyRegKey().m_S_WriteSZ("InstallPlayer", "SelPath", root.c_str());
    dud::player::setPlayerFolder(DUD_BIN_DIR);   // the skin beside the program
    // The same kind of first key frame, with its parameter sets, for the decoder alone.
    const std::vector<dud::test::EncodedFrame> keys =
        dud::test::encodeVideo(dud::test::VideoCodec::H264, 1, 5, 1, kWidth, kHeight);

    std::vector<double> start, decode;
    for (int run = 0; run < kRuns; ++run) {
        const double ms = startToFirstPictures(fixture.env(), root);
        if (ms < 0)
            return 1;
        start.push_back(ms);
        decode.push_back(decodeFirstKeyFrames(keys));
    }
    const double s = median(start), d = median(decode);
    std::printf("start_ms=%.1f decode_ms=%.1f ratio=%.2f (median of %d runs, %d cameras %dx%d)\n", s, d, s / d, kRuns,
                kCameras, kWidth, kHeight);
    return 0;
}
