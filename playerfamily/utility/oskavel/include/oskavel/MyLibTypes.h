#pragma once
// The few Windows integer names the player family's interfaces keep, and the records they pass
// (SYSTEMTIME, TIME_ZONE_INFORMATION, RECT, BITMAPINFOHEADER, WAVEFORMATEX from common/).

#include <common/WinRecords.h>

#include <cstdint>

namespace MyLib {
using BYTE = uint8_t;
using DWORD = uint32_t;
// Windows result codes the registry functions keep.
constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorMoreData = 234;

// A picture format as the AVI writer takes it: the header and one further 32-bit value.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    uint32_t bmiColors[1] = {};
};
static_assert(sizeof(BITMAPINFO) == 44);
} // namespace MyLib
