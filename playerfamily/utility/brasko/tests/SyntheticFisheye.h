#pragma once
// A synthetic fisheye picture: a flat pattern on a plane square to the lens axis at distance 1,
// photographed through the dewarper's own lens model (centre in the middle, P4 = 1, the rest 0:
// the angle from the axis times a constant gives the distance from the centre). A pinhole view
// of a plane keeps straight lines straight, so a correct perspective dewarping must too.
// Shared by the dewarper's tests, the fisheye screenshot and the dewarping benchmark.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace dud::test {

// Pixels of the picture per radian from the axis, as the lens model of a picture of this size
// has it: radius 520 / q^2 (q = max(1, 1280 div width)) over height x 3, on a 2048 texture.
inline double fisheyePixelsPerRadian(int width, int height) {
    const int q = std::max(1, 1280 / std::max(1, width));
    return 520.0 / double(q * q) / double(height) / 3.0 * 2048.0;
}

// A YV12 picture (Y, V, U) whose luma at each pixel is `luma(X, Y)` of the plane point seen
// there (2 x 2 samples a pixel), black outside the half-space in front of the lens; chroma from
// `chroma(X, Y)` as (U, V), grey when not given.
inline std::vector<uint8_t> syntheticFisheye(int w, int h, const std::function<double(double, double)>& luma,
                                             const std::function<std::pair<uint8_t, uint8_t>(double, double)>&
                                                 chroma = nullptr) {
    std::vector<uint8_t> pic(size_t(w) * h * 3 / 2, 128);
    const double k = fisheyePixelsPerRadian(w, h);
    auto planeAt = [&](double px, double py, double& X, double& Y) {
        const double dx = px - (w / 2.0 - 0.5), dy = py - (h / 2.0 - 0.5);
        const double d = std::hypot(dx, dy);
        const double theta = d / k;
        if (theta >= 1.5)
            return false;
        const double t = d > 0 ? std::tan(theta) / d : 0;
        X = dx * t;
        Y = dy * t;
        return true;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (double sy : {-0.25, 0.25})
                for (double sx : {-0.25, 0.25}) {
                    double X = 0, Y = 0;
                    sum += planeAt(x + sx, y + sy, X, Y) ? luma(X, Y) : 16.0;
                }
            pic[size_t(y) * w + x] = uint8_t(std::lround(std::clamp(sum / 4, 0.0, 255.0)));
        }
    if (chroma) {
        uint8_t* v = pic.data() + size_t(w) * h;
        uint8_t* u = v + size_t(w / 2) * (h / 2);
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                double X = 0, Y = 0;
                if (!planeAt(2 * x + 0.5, 2 * y + 0.5, X, Y))
                    continue;
                const auto [cu, cv] = chroma(X, Y);
                u[size_t(y) * (w / 2) + x] = cu;
                v[size_t(y) * (w / 2) + x] = cv;
            }
    }
    return pic;
}

// A checkerboard of `cell`-wide squares on the plane, dark and light.
inline double checkerboard(double X, double Y, double cell) {
    const long i = long(std::floor(X / cell)) + long(std::floor(Y / cell));
    return (i & 1) ? 40.0 : 220.0;
}

} // namespace dud::test
