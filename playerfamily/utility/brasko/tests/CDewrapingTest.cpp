#include <brasko/CDewraping.h>

#include "DewarpGeometry.h"
#include "SyntheticFisheye.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace dud::test {
namespace {

using namespace dud::brasko::internal;
using Yqx_Def::CAM_FISHEYE_INFO_S;

CAM_FISHEYE_INFO_S lens(int mode) {
    CAM_FISHEYE_INFO_S l{};
    l.mode = mode;
    l.CenterX = 0.5f;
    l.CenterY = 0.5f;
    l.P1 = 0.0f;
    l.P2 = 0.0f;
    l.P3 = 0.0f;
    l.P4 = 1.0f;
    return l;
}

struct LayoutCase {
    int mode;
    int views;
    std::vector<int> circles;
    ViewRect firstView;
};
class DewarpLayout : public ::testing::TestWithParam<LayoutCase> {};

// Each layout: its views, which are circle views, the first view's place, and that the views
// tile the whole output once.
TEST_P(DewarpLayout, ViewsTileTheOutput) {
    const LayoutCase c = GetParam();
    const auto views = layoutOf(c.mode);
    ASSERT_EQ(int(views.size()), c.views);
    std::vector<int> circles;
    for (int i = 0; i < int(views.size()); ++i)
        if (views[size_t(i)].kind == ViewKind::Circle)
            circles.push_back(i);
    EXPECT_EQ(circles, c.circles);
    EXPECT_NEAR(views[0].left, c.firstView.left, 1e-6);
    EXPECT_NEAR(views[0].top, c.firstView.top, 1e-6);
    EXPECT_NEAR(views[0].right, c.firstView.right, 1e-6);
    EXPECT_NEAR(views[0].bottom, c.firstView.bottom, 1e-6);
    EXPECT_EQ(views[0].kind, c.firstView.kind);
    for (float y = -0.99f; y < 1.0f; y += 0.02f)
        for (float x = -0.99f; x < 1.0f; x += 0.02f) {
            int hits = 0;
            for (const ViewRect& r : views)
                hits += x >= r.left && x < r.right && y <= r.top && y > r.bottom;
            ASSERT_EQ(hits, 1) << c.mode << " at " << x << "," << y;
        }
}

constexpr float T = 1.0f / 3.0f;
INSTANTIATE_TEST_SUITE_P(
    Modes, DewarpLayout,
    ::testing::Values(LayoutCase{1, 1, {0}, {-1, 1, 1, -1, ViewKind::Circle}},
                      LayoutCase{2, 4, {0}, {0, 1, 1, 0, ViewKind::Circle}},
                      LayoutCase{3, 6, {0}, {T, 1, 1, 0, ViewKind::Circle}},
                      LayoutCase{4, 6, {3}, {T, 1, 1, T, ViewKind::Perspective}},
                      LayoutCase{5, 9, {4}, {T, 1, 1, T, ViewKind::Perspective}},
                      LayoutCase{6, 1, {}, {-1, 1, 1, -1, ViewKind::Perspective}},
                      LayoutCase{7, 4, {}, {0, 1, 1, 0, ViewKind::Perspective}},
                      LayoutCase{8, 6, {}, {T, 1, 1, 0, ViewKind::Perspective}},
                      LayoutCase{9, 9, {}, {T, 1, 1, T, ViewKind::Perspective}},
                      LayoutCase{10, 1, {}, {-1, 1, 1, -1, ViewKind::Mercator}},
                      LayoutCase{11, 1, {}, {-1, 1, 1, -1, ViewKind::Panorama}},
                      LayoutCase{13, 2, {}, {-1, 1, 1, 0, ViewKind::PanoramaFirst}}));

TEST(DewarpGeometry, ModesWithoutLayout) {
    for (int mode : {0, 12, 14, -1})
        EXPECT_TRUE(layoutOf(mode).empty()) << mode;
    EXPECT_TRUE(usesPanoramaShader(11));
    EXPECT_TRUE(usesPanoramaShader(13));
    EXPECT_FALSE(usesPanoramaShader(6));
}

// The lens model at chosen points, computed here from the formulas.
TEST(DewarpGeometry, SamplePointsFollowTheLensModel) {
    const int w = 640, h = 480;
    CAM_FISHEYE_INFO_S l = lens(6);
    l.P1 = 0.01f;
    l.P2 = -0.02f;
    l.P3 = 0.03f;
    l.P4 = 0.9f;
    const LensConstants k = lensConstants(l, w, h);
    const float scale = (520.0f / 4.0f) / float(h) / 3.0f; // q = 2
    EXPECT_FLOAT_EQ(k.p[3], 0.9f * scale);
    EXPECT_FLOAT_EQ(k.tu, 0.8f);
    EXPECT_FLOAT_EQ(k.tv, 0.6f);
    auto poly = [&](float v) { return (((k.p[0] * v + k.p[1]) * v + k.p[2]) * v + k.p[3]) * v; };
    float u = 0, v = 0;
    const ViewState straight{0, 0, 0, 0, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};

    samplePoint(ViewKind::Circle, 1.0f, -1.0f, straight, k, u, v);
    EXPECT_NEAR(u, 0.5f + 0.6f * 0.8f, 1e-6);
    EXPECT_NEAR(v, 0.5f - 0.8f * 0.6f, 1e-6);

    // Perspective along the axis: a ray (x, y, zoom) at angle atan(|xy| / zoom).
    samplePoint(ViewKind::Perspective, 0.5f, 0.25f, straight, k, u, v);
    const float x = 0.5f * 0.8f, y = 0.25f * 0.6f, len = std::hypot(x, y);
    const float r = poly(std::atan2(len, 1.0f));
    EXPECT_NEAR(u, 0.5f + r * x / len, 1e-5);
    EXPECT_NEAR(v, 0.5f + r * y / len, 1e-5);

    // Tilted by a = 0.1 about x: the centre ray (0, 0, z) becomes (0, z sin a, z cos a).
    ViewState tilted = straight;
    tilted.a = 0.1f;
    tilted.zoom = 1.5f;
    samplePoint(ViewKind::Perspective, 0.0f, 0.0f, tilted, k, u, v);
    EXPECT_NEAR(u, 0.5f, 1e-6);
    EXPECT_NEAR(v, 0.5f + poly(0.1f), 1e-5);

    // Panorama: s = 0 looks along phi 0, t = 0 at radial 0.96; the second half turns by pi.
    samplePoint(ViewKind::Panorama, 0.0f, 0.0f, straight, k, u, v);
    EXPECT_NEAR(u, 0.5f + poly(0.96f), 1e-5);
    EXPECT_NEAR(v, 0.5f, 1e-6);
    samplePoint(ViewKind::PanoramaSecond, 0.0f, 0.0f, straight, k, u, v);
    EXPECT_NEAR(u, 0.5f - poly(0.96f), 1e-5);
    samplePoint(ViewKind::Panorama, 0.5f, 0.0f, straight, k, u, v);
    const float phi = -kPi * 0.8f * 0.5f;
    EXPECT_NEAR(u, 0.5f + poly(0.96f) * std::cos(phi), 1e-5);
    EXPECT_NEAR(v, 0.5f + poly(0.96f) * std::sin(phi), 1e-5);

    // Mercator at s = 0 looks straight ahead.
    samplePoint(ViewKind::Mercator, 0.0f, 0.0f, straight, k, u, v);
    EXPECT_NEAR(u, 0.5f, 1e-6);
    EXPECT_NEAR(v, 0.5f, 1e-6);
}

TEST(DewarpGeometry, RadiusForEveryWidth) {
    EXPECT_FLOAT_EQ(radiusFor(1280), 520.0f);
    EXPECT_FLOAT_EQ(radiusFor(640), 130.0f);
    EXPECT_FLOAT_EQ(radiusFor(1920), 520.0f); // q would be 0
    EXPECT_FLOAT_EQ(radiusFor(2048), 520.0f);
}

class Dewarper : public ::testing::Test {
protected:
    static constexpr int W = 320, H = 240;
    CDewraping dewarp;
    std::vector<uint8_t> src = std::vector<uint8_t>(W * H * 3 / 2, 128);
    std::vector<uint8_t> dst = std::vector<uint8_t>(W * H * 3 / 2, 0);
};

TEST_F(Dewarper, RefusesSizesAndUseBeforeInit) {
    CAM_FISHEYE_INFO_S l = lens(6);
    EXPECT_FALSE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
    EXPECT_TRUE(dewarp.m_F_b_CheckParameter(l, W, H));
    for (auto [w, h] : {std::pair{0, 240}, std::pair{320, -2}, std::pair{4096, 240}, std::pair{321, 240}})
        EXPECT_FALSE(dewarp.m_F_b_Init(l, w, h)) << w << "x" << h;
    ASSERT_TRUE(dewarp.m_F_b_Init(l, W, H));
    EXPECT_FALSE(dewarp.m_F_b_Dewrap(nullptr, dst.data(), &l));
    EXPECT_FALSE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), nullptr));
    EXPECT_TRUE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
}

TEST_F(Dewarper, ZoomClampsAndResetAndStepsAreCleared) {
    CAM_FISHEYE_INFO_S l = lens(7);
    ASSERT_TRUE(dewarp.m_F_b_Init(l, W, H));
    for (float step : {0.3f, -0.3f}) {
        for (int k = 0; k < 5; ++k) {
            l.zoomStep = step;
            ASSERT_TRUE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
            EXPECT_EQ(l.zoomStep, 0.0f);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(dewarp.impl().views[size_t(i)].zoom, step > 0 ? 1.5f : 0.5f);
    }
    l.panStepX = 7;
    l.panStepY = -3;
    ASSERT_TRUE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
    EXPECT_EQ(l.panStepX, 0);
    EXPECT_EQ(l.panStepY, 0);
    EXPECT_FLOAT_EQ(dewarp.impl().views[0].x, float(W / 2 + 7));
    EXPECT_FLOAT_EQ(dewarp.impl().views[0].y, float(H / 2 - 3));
    EXPECT_FLOAT_EQ(dewarp.impl().views[5].x, float(W / 2)); // outside the layout: untouched
    l.reset = 1;
    ASSERT_TRUE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
    EXPECT_EQ(l.reset, 0);
    for (int i = 0; i < 4; ++i) {
        const ViewState& v = dewarp.impl().views[size_t(i)];
        EXPECT_EQ(v.x, v.startX);
        EXPECT_EQ(v.y, v.startY);
        EXPECT_EQ(v.zoom, 1.0f);
    }
}

TEST_F(Dewarper, PanStopsOnTheLensCircleAndAnglesFollow) {
    CAM_FISHEYE_INFO_S l = lens(6);
    ASSERT_TRUE(dewarp.m_F_b_Init(l, W, H)); // radius 520 / 16 = 32.5
    l.panStepX = 100;
    l.panStepY = 0;
    ASSERT_TRUE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
    const ViewState& v = dewarp.impl().views[0];
    EXPECT_FLOAT_EQ(v.x, 160.0f + 32.5f);
    EXPECT_FLOAT_EQ(v.y, 120.0f);
    // Right of the centre: angle c negative, a quarter turn at the radius; b = -asin(0).
    EXPECT_NEAR(v.c, -3.1415916f / 2.0f, 1e-5);
    EXPECT_NEAR(v.b, 0.0f, 1e-6);
    l.panStepX = -300;
    l.panStepY = 40;
    ASSERT_TRUE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
    const float dx = v.x - 160.0f, dy = v.y - 120.0f;
    EXPECT_NEAR(std::hypot(dx, dy), 32.5f, 1e-3);
    EXPECT_LT(dx, 0.0f);
    EXPECT_GT(dy, 0.0f);
    EXPECT_GT(v.c, 0.0f);
    EXPECT_NEAR(v.b, std::asin(dy / 32.5f), 1e-3);
}

TEST_F(Dewarper, CheckParameterAnswers) {
    CAM_FISHEYE_INFO_S l = lens(6);
    ASSERT_TRUE(dewarp.m_F_b_Init(l, W, H));
    EXPECT_FALSE(dewarp.m_F_b_CheckParameter(l, W, H));
    EXPECT_FALSE(dewarp.m_F_b_CheckParameter(l, 0, H)); // a size not given counts as unchanged
    EXPECT_TRUE(dewarp.m_F_b_CheckParameter(l, 640, H));
    CAM_FISHEYE_INFO_S moved = l;
    moved.CenterX = 0.4f;
    EXPECT_TRUE(dewarp.m_F_b_CheckParameter(moved, W, H));
    CAM_FISHEYE_INFO_S other = l;
    other.mode = 11;
    EXPECT_FALSE(dewarp.m_F_b_CheckParameter(other, 640, H)); // only the layout is rebuilt
    EXPECT_EQ(dewarp.impl().layout.size(), 1u);
    EXPECT_EQ(dewarp.impl().layout[0].kind, ViewKind::Panorama);
    EXPECT_FALSE(dewarp.m_F_b_CheckParameter(other, W, H));
}

// A flat colour stays that colour through the colour path; the circle view shows the lens
// circle's centre; a mode without layout leaves the output alone.
TEST_F(Dewarper, ColourPathKeepsFlatColoursAndPlaneOrder) {
    const uint8_t Y = 120, V = 200, U = 60;
    std::fill(src.begin(), src.begin() + W * H, Y);
    std::fill(src.begin() + W * H, src.begin() + W * H * 5 / 4, V);
    std::fill(src.begin() + W * H * 5 / 4, src.end(), U);
    CAM_FISHEYE_INFO_S l = lens(1);
    ASSERT_TRUE(dewarp.m_F_b_Init(l, W, H));
    ASSERT_TRUE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
    // The centre of the output samples the centre of the picture.
    const size_t c = size_t(H / 4) * (W / 2) + W / 4;
    EXPECT_NEAR(dst[size_t(H / 2) * W + W / 2], Y, 3);
    // The card's float colour formulas are not the exact inverse of the integer ones.
    EXPECT_NEAR(dst[size_t(W * H) + c], V, 10);
    EXPECT_NEAR(dst[size_t(W * H * 5 / 4) + c], U, 10);

    l.mode = 12;
    EXPECT_FALSE(dewarp.m_F_b_CheckParameter(l, W, H));
    std::vector<uint8_t> before = dst;
    ASSERT_TRUE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
    EXPECT_EQ(dst, before);
}

TEST_F(Dewarper, MovedDewarperKeepsItsState) {
    CAM_FISHEYE_INFO_S l = lens(6);
    ASSERT_TRUE(dewarp.m_F_b_Init(l, W, H));
    CDewraping other(std::move(dewarp));
    EXPECT_TRUE(other.m_F_b_Dewrap(src.data(), dst.data(), &l));
}

} // namespace
} // namespace dud::test

namespace dud::test {
namespace {

// Where, to a tenth of a pixel, luma crosses `level` along a line of samples; -1 when it does not.
double crossing(const std::function<int(int)>& at, int n, int level) {
    for (int i = 1; i < n; ++i) {
        const int a = at(i - 1), b = at(i);
        if ((a < level) != (b < level))
            return i - 1 + double(level - a) / double(b - a);
    }
    return -1;
}

// The largest distance of the points from their least-squares line p = slope * q + offset.
double worstResidual(const std::vector<std::pair<double, double>>& qp) {
    double sq = 0, sp = 0, sqq = 0, sqp = 0;
    const double n = double(qp.size());
    for (auto [q, p] : qp) {
        sq += q;
        sp += p;
        sqq += q * q;
        sqp += q * p;
    }
    const double slope = (n * sqp - sq * sp) / (n * sqq - sq * sq);
    const double offset = (sp - slope * sq) / n;
    double worst = 0;
    for (auto [q, p] : qp)
        worst = std::max(worst, std::fabs(p - (slope * q + offset)));
    return worst;
}

// One edge of a checkerboard's square, followed through the picture: its crossing on each row
// (a vertical edge) or each column (a horizontal edge) of the middle part.
std::vector<std::pair<double, double>> edgePoints(const uint8_t* y, int w, int h, bool vertical) {
    std::vector<std::pair<double, double>> points;
    const int n = vertical ? h : w;
    for (int q = n / 5; q < n * 4 / 5; q += 4) {
        const double p = vertical ? crossing([&](int i) { return y[size_t(q) * w + i]; }, w, 130)
                                  : crossing([&](int i) { return y[size_t(i) * w + q]; }, h, 130);
        if (p >= 0)
            points.emplace_back(q, p);
    }
    return points;
}

// A square's vertical edge right of the axis and its horizontal edge below it: bent in the
// fisheye picture, straight in the perspective view.
TEST(DewarpStraightEdges, CheckerboardSquareComesOutStraightEdged) {
    constexpr int W = 768, H = 768;
    struct Edge {
        bool vertical;
        std::function<double(double, double)> plane;
    } edges[] = {{true, [](double X, double) { return X > 0.3 ? 220.0 : 40.0; }},
                 {false, [](double, double Y) { return Y > 0.25 ? 220.0 : 40.0; }}};
    for (const Edge& e : edges) {
        const std::vector<uint8_t> src = syntheticFisheye(W, H, e.plane);
        const auto bent = edgePoints(src.data(), W, H, e.vertical);
        ASSERT_GT(bent.size(), 20u);
        EXPECT_GT(worstResidual(bent), 3.0) << "the fisheye bends the edge";

        CAM_FISHEYE_INFO_S l = lens(6);
        CDewraping dewarp;
        ASSERT_TRUE(dewarp.m_F_b_Init(l, W, H));
        std::vector<uint8_t> dst(src.size(), 0);
        ASSERT_TRUE(dewarp.m_F_b_Dewrap(src.data(), dst.data(), &l));
        const auto straight = edgePoints(dst.data(), W, H, e.vertical);
        ASSERT_GT(straight.size(), 60u) << "the edge crosses the view";
        EXPECT_LT(worstResidual(straight), 1.0) << (e.vertical ? "vertical" : "horizontal");
    }
}

} // namespace
} // namespace dud::test
