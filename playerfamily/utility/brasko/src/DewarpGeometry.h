#pragma once
// The dewarper's geometry: layouts, view states and the lens model that maps an output pixel back
// into the fisheye picture (in texture coordinates 0..1 of the 2048 x 2048 luma texture).

#include <brasko/CDewraping.h>

#include <array>
#include <cstdint>
#include <vector>

namespace dud::brasko::internal {

enum class ViewKind { Circle, Perspective, Mercator, Panorama, PanoramaFirst, PanoramaSecond };

// A view's rectangle of the output in normalised coordinates (x and y -1..1, y up).
struct ViewRect {
    float left, top, right, bottom; // top > bottom
    ViewKind kind;
};

// The layout of a mode; empty for modes without one.
std::vector<ViewRect> layoutOf(int mode);
bool usesPanoramaShader(int mode);

struct ViewState {
    float x, y, startX, startY, zoom, startZoom, a, b, c;
};

// The shader constants of one picture size and lens.
struct LensConstants {
    std::array<float, 4> p;   // (P1..P4) x radius / height / 3
    float tu, tv, mercatorRatio, panoramaFactor;
};

constexpr int kTextureSide = 2048;
constexpr float kPi = 3.1415925f;

float radiusFor(int width);
LensConstants lensConstants(const Yqx_Def::CAM_FISHEYE_INFO_S& lens, int width, int height);
// The rotation rows (3 x 3) of M = Rz(c) Rx(a) Ry(b).
std::array<std::array<float, 3>, 3> rotationOf(const ViewState& v);
// Where an output pixel with texture coordinates (s, t) in -1..1 samples, by the lens model; it has
// no other meaning than the formulas: a ray straight along the axis samples the centre.
void samplePoint(ViewKind kind, float s, float t, const ViewState& view, const LensConstants& k, float& u,
                 float& v);

} // namespace dud::brasko::internal

struct CDewraping::Impl {
    int mode = 0;
    int width = 0, height = 0;
    Yqx_Def::CAM_FISHEYE_INFO_S lens{};
    float radius = 0;
    std::array<dud::brasko::internal::ViewState, 9> views{};
    std::vector<dud::brasko::internal::ViewRect> layout;
    bool panoramaShader = false;
    bool ready = false;
    // The look-up table: per output pixel its luma and chroma taps.
    struct Tap {
        int32_t y = -1;     // index of the top-left luma tap; -1 outside the picture
        int32_t c = -1;     // ... chroma tap
        uint16_t yfx = 0, yfy = 0, cfx = 0, cfy = 0; // weights of the right and lower taps, of 256
    };
    std::vector<Tap> map;
    bool mapValid = false;
    std::vector<uint8_t> rgb, outY, outU, outV;
};
