#pragma once
// Just enough of the H.264 Annex B byte stream to put stored parameter sets in front of a key frame.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dud::murrowell::internal {

// True when the bytes begin with 00 00 01 or 00 00 00 01.
bool h264HasStartCode(const uint8_t* p, size_t n);

// True when the first slice of the access unit is an IDR slice and no SPS comes before it.
// Bytes without a leading start code are taken as one NAL unit.
bool h264IdrWithoutSps(const uint8_t* p, size_t n);

// Appends the bytes to `out` as Annex B: a start code is put in front when they have none.
void h264AppendAnnexB(std::vector<uint8_t>& out, const uint8_t* p, size_t n);

} // namespace dud::murrowell::internal
