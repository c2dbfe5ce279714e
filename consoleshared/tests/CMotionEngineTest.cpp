// The block motion detector: the grid, sampling, region of interest, stopping rule and overlay.

#include <consoleshared/CMotionEngine.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstring>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;   // blocks of 20 x 20, sampled every 2 pixels at level 2

struct Planes {
    BITMAPINFOHEADER header;
    std::vector<uint8_t> base, next;
    Planes(int w = kW, int h = kH) : base(size_t(w) * h, 100), next(size_t(w) * h, 100) {
        header.biWidth = w;
        header.biHeight = h;
        header.biBitCount = 12;
        header.biCompression = FOURCC_YV12;
    }
    // Changes the pixels of block `index` of a 640 x 480 plane by `delta`.
    void changeBlock(int index, int delta = 50) {
        const int top = (index / 32) * 20, left = (index % 32) * 20;
        for (int y = top; y < top + 20; ++y)
            for (int x = left; x < left + 20; ++x)
                next[size_t(y) * kW + x] = uint8_t(100 + delta);
    }
};

std::vector<uint8_t> regionData(std::initializer_list<RECT> rects, int extraCount = 0) {
    RGNDATAHEADER header;
    header.nCount = uint32_t(rects.size() + extraCount);
    std::vector<uint8_t> data(sizeof header + rects.size() * sizeof(RECT));
    std::memcpy(data.data(), &header, sizeof header);
    size_t at = sizeof header;
    for (const RECT& r : rects) {
        std::memcpy(data.data() + at, &r, sizeof r);
        at += sizeof r;
    }
    return data;
}

int hitCount(const CMotionEngine& engine) {
    int count = 0;
    for (int i = 0; i < CMotionEngine::vs_nBlocks; ++i)
        count += engine.m_F_b_Getm_HitArray()[i];
    return count;
}

TEST(CMotionEngineTest, IdenticalPicturesGiveNoMotion) {
    Planes p;
    CMotionEngine engine;
    engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 10, 10, nullptr, 0, true);
    EXPECT_TRUE(engine.m_S_IsSelectRgn());
    EXPECT_EQ(engine.m_F_p_GetRegion(), QRegion(0, 0, 320, 240));
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 0);
    EXPECT_EQ(hitCount(engine), 0);
}

TEST(CMotionEngineTest, HitLimitCountsSamplesAboveTheThreshold) {
    // Block 0 of a 640 x 480 picture: samples at even rows and columns, limit 10 of 100.
    struct Case {
        int samples, delta, hit;
    } cases[] = {{9, 50, 0}, {10, 50, 1}, {10, 30, 0}, {10, 31, 1}, {10, -31, 1}};
    for (const Case& c : cases) {
        Planes p;
        for (int i = 0; i < c.samples; ++i)
            p.next[size_t(2 * (i / 10)) * kW + 2 * (i % 10)] = uint8_t(100 + c.delta);
        // Odd pixels are never sampled: changing all of them changes nothing.
        for (int y = 1; y < 20; y += 2)
            for (int x = 1; x < 20; x += 2)
                p.next[size_t(y) * kW + x] = 255;
        CMotionEngine engine;
        engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 10, 1, nullptr, 0, false);
        EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), c.hit) << c.samples << " samples of " << c.delta;
        EXPECT_EQ(engine.m_F_b_Getm_HitArray()[0], c.hit);
    }
}

TEST(CMotionEngineTest, LevelAboveTwoSamplesEveryPixel) {
    Planes p;
    p.next[size_t(1) * kW + 1] = 200;   // one odd pixel of block 0
    CMotionEngine engine;
    engine.m_S_SetParameter(&p.header, p.base.data(), 3, 30, 0, 1, nullptr, 0, false);
    engine.m_S_SetSensitivityLevel(3, 30, 1, 1);   // percent waits for the next set-up
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1) << "percent 0 still in force";
    engine.m_S_SetParameter(&p.header, p.base.data(), 3, 30, 1, 1, nullptr, 0, false);
    // 400 samples, limit 4: one changed pixel is not enough, four are.
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 0);
    for (int x = 3; x < 9; x += 2)
        p.next[size_t(1) * kW + x] = 200;
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
}

TEST(CMotionEngineTest, PercentZeroHitsEveryEnabledBlock) {
    Planes p;
    CMotionEngine engine;
    engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 0, 10, nullptr, 0, false);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
    EXPECT_EQ(hitCount(engine), 10) << "stops at the required count";
    engine.m_S_SetCheckAll(true);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
    EXPECT_EQ(hitCount(engine), 768);
    // Fewer enabled blocks than required: no motion.
    const std::vector<uint8_t> region = regionData({{0, 0, 30, 10}});   // blocks 0-2
    engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 0, 10, region.data(), uint32_t(region.size()), false);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 0);
    EXPECT_EQ(engine.m_F_n_GetHitCount(), 3);
}

TEST(CMotionEngineTest, RegionEnablesOnlyItsBlocks) {
    const std::vector<uint8_t> region = regionData({{0, 0, 10, 10}});
    Planes p;
    CMotionEngine engine;
    engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 10, 1, region.data(), uint32_t(region.size()), false);
    EXPECT_TRUE(engine.m_S_IsSelectRgn());
    p.changeBlock(1);
    p.changeBlock(767);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 0) << "changes outside the region";
    p.changeBlock(0);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
    EXPECT_EQ(hitCount(engine), 1);
    EXPECT_EQ(engine.m_F_b_Getm_HitArray()[0], 1);
    // An empty region enables nothing.
    const std::vector<uint8_t> empty = regionData({});
    engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 10, 1, empty.data(), uint32_t(empty.size()), false);
    EXPECT_FALSE(engine.m_S_IsSelectRgn());
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 0);
}

TEST(CMotionEngineTest, DamagedRegionDataMeansTheWholeArea) {
    Planes p;
    p.changeBlock(700);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"count larger than the data", regionData({{0, 0, 10, 10}}, 1000)},
        {"count beyond 32 bits of bytes", regionData({{0, 0, 10, 10}}, 0x10000000)},
        {"shorter than a header", std::vector<uint8_t>(20, 0)},
    };
    for (Case& c : cases) {
        CMotionEngine engine;
        engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 10, 1, c.data.data(), uint32_t(c.data.size()), false);
        EXPECT_EQ(engine.m_F_p_GetRegion(), QRegion(0, 0, 320, 240)) << c.what;
        EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1) << c.what;
    }
}

TEST(CMotionEngineTest, CheckAllMarksEveryChangedBlock) {
    Planes p;
    for (int i = 0; i < 768; i += 16)
        p.changeBlock(i);   // 48 blocks
    CMotionEngine engine;
    engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 10, 10, nullptr, 0, false);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
    EXPECT_EQ(hitCount(engine), 10);
    EXPECT_EQ(engine.m_F_b_Getm_HitArray()[144], 1);
    EXPECT_EQ(engine.m_F_b_Getm_HitArray()[160], 0) << "after the tenth hit nothing more is examined";
    engine.m_S_SetCheckAll(true);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
    EXPECT_EQ(hitCount(engine), 48);
}

TEST(CMotionEngineTest, BaseFollowsThePicturesOnlyWhenAsked) {
    Planes p;
    p.changeBlock(5);
    CMotionEngine engine;
    engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 10, 1, nullptr, 0, true);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 0) << "compared with the previous picture";
    engine.m_S_SetUpdateBaseImage(false);
    engine.m_S_UpdateBaseImg(p.base.data());
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1) << "still against the base given";
    engine.m_S_UpdateBaseImg(nullptr);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
}

TEST(CMotionEngineTest, NoPlaneOrNoSizeChangesNothing) {
    CMotionEngine fresh;
    Planes p;
    EXPECT_EQ(fresh.m_S_MotionDetect(p.next.data()), -1) << "before any set-up";
    p.changeBlock(3);
    CMotionEngine engine;
    engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 10, 1, nullptr, 0, true);
    ASSERT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
    EXPECT_EQ(engine.m_S_MotionDetect(nullptr), -1);
    EXPECT_EQ(engine.m_F_b_Getm_HitArray()[3], 1) << "the last result stays";
    // No header: no size.
    engine.m_S_SetParameter(nullptr, nullptr, 2, 30, 10, 1, nullptr, 0, true);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), -1);
    BITMAPINFOHEADER zero = p.header;
    zero.biWidth = 0;
    engine.m_S_SetParameter(&zero, p.base.data(), 2, 30, 10, 1, nullptr, 0, true);
    EXPECT_EQ(engine.m_S_MotionDetect(p.next.data()), -1);
}

// A preview window that shows the detector's picture in its paint.
class Preview : public QWidget {
public:
    CMotionEngine* engine = nullptr;
    const uint8_t* bits = nullptr;
    const BITMAPINFOHEADER* header = nullptr;
    bool outline = true;

protected:
    void paintEvent(QPaintEvent*) override { engine->m_S_ShowImage(this, bits, header, outline); }
};

TEST(CMotionEngineTest, OverlayOutlinesHitBlocksAndMarksMotion) {
    Planes p(64, 48);
    std::vector<uint8_t> yv12(64 * 48 * 3 / 2, 128);
    std::fill_n(yv12.begin(), 64 * 48, 16);   // black picture
    for (int y = 20; y < 22; ++y)
        for (int x = 40; x < 42; ++x)
            p.next[size_t(y) * 64 + x] = 200;   // block 340 (row 10, column 20) of 2 x 2 pixels
    CMotionEngine engine;
    engine.m_S_SetParameter(&p.header, p.base.data(), 2, 30, 50, 1, nullptr, 0, false);
    ASSERT_EQ(engine.m_S_MotionDetect(p.next.data()), 1);
    ASSERT_EQ(engine.m_F_n_GetHitCount(), 1);

    Preview preview;
    preview.engine = &engine;
    preview.bits = yv12.data();
    preview.header = &p.header;
    // Columns of 3 pixels, the first 4 of 4; rows the same: block 340's cell is (64, 34)-(67, 37).
    preview.resize(100, 76);
    QImage shot = preview.grab().toImage();
    const QColor yellow(255, 255, 0);
    for (QPoint frame : {QPoint(64, 34), QPoint(66, 34), QPoint(64, 36), QPoint(66, 36), QPoint(65, 34)})
        EXPECT_EQ(shot.pixelColor(frame), yellow) << frame.x() << "," << frame.y();
    for (QPoint outside : {QPoint(65, 35), QPoint(63, 35), QPoint(67, 35), QPoint(65, 33), QPoint(65, 37)})
        EXPECT_NE(shot.pixelColor(outside), yellow) << outside.x() << "," << outside.y();
    auto greenIn = [](const QImage& image) {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (image.pixelColor(x, y).green() > 200 && image.pixelColor(x, y).red() < 50)
                    return true;
        return false;
    };
    EXPECT_TRUE(greenIn(shot)) << "\"M\" for motion";

    std::fill(p.next.begin(), p.next.end(), 100);
    ASSERT_EQ(engine.m_S_MotionDetect(p.next.data()), 0);
    shot = preview.grab().toImage();
    EXPECT_NE(shot.pixelColor(64, 34), yellow);
    EXPECT_FALSE(greenIn(shot));
    // Without a header set on the detector nothing is drawn.
    CMotionEngine unset;
    Preview blank;
    blank.engine = &unset;
    blank.bits = yv12.data();
    blank.header = &p.header;
    blank.resize(70, 50);
    blank.setAutoFillBackground(true);
    QPalette palette = blank.palette();
    palette.setColor(QPalette::Window, Qt::blue);
    blank.setPalette(palette);
    EXPECT_EQ(blank.grab().toImage().pixelColor(35, 25), QColor(Qt::blue));
}

} // namespace
