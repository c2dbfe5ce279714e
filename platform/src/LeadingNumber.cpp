#include <platform/LeadingNumber.h>

#include <algorithm>

namespace dud::platform {

namespace {
// Keeps magnitude * 10 + 9 inside int64_t.
constexpr int64_t kLargestStop = 100'000'000'000'000'000;
} // namespace

LeadingNumber readLeadingNumber(std::string_view text, NumberFront front, int64_t stopAbove) {
    const int64_t stop = std::clamp<int64_t>(stopAbove, 0, kLargestStop);
    size_t i = 0;
    bool negative = false;
    if (front == NumberFront::BlanksAndSign) {
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
    }
    const size_t first = i;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && magnitude <= stop; ++i)
        magnitude = magnitude * 10 + (text[i] - '0');
    if (i == first)
        return {};
    return {negative ? -magnitude : magnitude, i};
}

int32_t leadingInt(std::string_view text) {
    const int64_t value = readLeadingNumber(text, NumberFront::BlanksAndSign, INT32_MAX).value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace dud::platform
