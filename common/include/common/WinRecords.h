#pragma once
// The Windows records the console family keeps inside shared memory, files and settings
// ("backup.ini" time zones, monitor rectangles, picture headers), byte for byte.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;       // 1-12
    uint16_t wDayOfWeek = 0;   // 0 Sunday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// Bias values are minutes: UTC = local time + Bias (+ StandardBias or DaylightBias).
// A transition date with wYear 0 means "the wDay-th wDayOfWeek of wMonth" (5: the last);
// DaylightDate.wMonth 0 means the zone has no daylight saving.
struct TIME_ZONE_INFORMATION {
    int32_t Bias = 0;
    char16_t StandardName[32] = {};
    SYSTEMTIME StandardDate;
    int32_t StandardBias = 0;
    char16_t DaylightName[32] = {};
    SYSTEMTIME DaylightDate;
    int32_t DaylightBias = 0;
};
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardDate) == 68);
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardBias) == 84);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightDate) == 152);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightBias) == 168);

// Right and bottom are exclusive.
struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const RECT&) const = default;
};
static_assert(sizeof(RECT) == 16);

struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;      // above 0: bottom-up rows; below 0: top-down
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16);

struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == 14);
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);

// The header of region data (RGNDATA): nCount rectangles of 16 bytes follow it.
struct RGNDATAHEADER {
    uint32_t dwSize = 32;
    uint32_t iType = 1;        // RDH_RECTANGLES
    uint32_t nCount = 0;
    uint32_t nRgnSize = 0;
    RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);
static_assert(offsetof(RGNDATAHEADER, rcBound) == 16);

#pragma pack(pop)

inline constexpr uint32_t RDH_RECTANGLES = 1;
inline constexpr uint32_t BI_RGB = 0;
constexpr uint32_t dudFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t FOURCC_YV12 = dudFourCC('Y', 'V', '1', '2');

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

