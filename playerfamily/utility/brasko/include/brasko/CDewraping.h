#pragma once
// The fisheye dewarper: turns one YV12 fisheye picture into a corrected YV12 picture of the same
// size, laid out as one of twelve view layouts (perspective views the user pans and zooms, the
// whole circle, a mercator view, a 360-degree panorama in one or two strips). Every output pixel
// is mapped back into the fisheye picture through the lens model; the map is a per-view look-up
// table rebuilt only when the views, the layout, the size or the lens change. Sampling is bilinear;
// the colour goes through RGB as the graphics path did; rows are split over worker threads.
//
// Pictures are YV12 as the decoders give them: Y, then V, then U (chroma width / 2 by height / 2),
// and the output keeps that order. Sizes: 2 to 2048 a side, even. For widths above 1280 the lens
// radius uses q = 1 (q = max(1, 1280 div width)), so every size has a radius. Samples outside the
// picture are black. One dewarper serves one thread; move-only.

#include <brasko/BraskoExport.h>
#include <brasko/CAM_FISHEYE_INFO_S.h>

#include <memory>

class BRASKO_EXPORT CDewraping {
public:
    CDewraping();
    ~CDewraping();
    CDewraping(CDewraping&&) noexcept;
    CDewraping& operator=(CDewraping&&) noexcept;
    CDewraping(const CDewraping&) = delete;
    CDewraping& operator=(const CDewraping&) = delete;

    // Ready for pictures of width x height with this lens and layout; false for refused sizes.
    bool m_F_b_Init(Yqx_Def::CAM_FISHEYE_INFO_S info, int width, int height);
    // One picture; applies and clears the record's step fields first. False before a successful
    // m_F_b_Init or for null pointers. A layout without a table (12 and others) draws nothing and
    // leaves the destination as it was.
    bool m_F_b_Dewrap(const unsigned char* src, unsigned char* dst, Yqx_Def::CAM_FISHEYE_INFO_S* info);
    // false (0) when the dewarper can go on with these values (a new layout is taken at once),
    // true (1) when m_F_b_Init is needed.
    bool m_F_b_CheckParameter(Yqx_Def::CAM_FISHEYE_INFO_S info, int width, int height);

    struct Impl;
    // For tests: the state behind the calls.
    const Impl& impl() const { return *m_pImpl; }

private:
    bool m_F_b_InitGeometry(int mode);
    std::unique_ptr<Impl> m_pImpl;
};
