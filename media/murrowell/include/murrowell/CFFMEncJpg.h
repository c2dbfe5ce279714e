#pragma once
// The JPEG encoder of the codec library: one YV12 picture (Y, then V, then U, chroma planes
// width / 2 by height / 2) into a baseline JPEG held by the object, then written to a file.
// The planes go into the JPEG as they are, as the JPEG decoder gives them back. Move-only; one
// thread at a time.

#include <murrowell/MurrowellExport.h>

#include <cstdint>
#include <memory>
#include <vector>

class MURROWELL_EXPORT CFFMEncJpg {
public:
    CFFMEncJpg();
    ~CFFMEncJpg();
    CFFMEncJpg(CFFMEncJpg&&) noexcept;
    CFFMEncJpg& operator=(CFFMEncJpg&&) noexcept;
    CFFMEncJpg(const CFFMEncJpg&) = delete;
    CFFMEncJpg& operator=(const CFFMEncJpg&) = delete;

    // Encodes the picture; quality 1 (smallest) to 100 (best), clamped; 75 is the callers' choice.
    // False, with no picture held, for a null picture or a size that is not even, positive and at
    // most 16384 a side.
    bool m_F_b_Encode(int32_t nWidth, int32_t nHeight, const uint8_t* pYV12, int32_t nQuality);
    // Writes the held picture to `path` (replacing a file there). Nothing is written without a
    // picture; a failed write leaves no file behind. The result says whether the file was written.
    bool m_S_SaveImg(const char* path);

    // The encoded picture of the last successful m_F_b_Encode; empty when none.
    const std::vector<uint8_t>& jpeg() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
