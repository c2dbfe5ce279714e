#include <platform/LeadingNumber.h>

#include <algorithm>
#include <charconv>

namespace dud::platform {

namespace {
// Keeps magnitude * 10 + 9 inside int64_t.
constexpr int64_t kLargestStop = 100'000'000'000'000'000;

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
} // namespace

LeadingNumber readLeadingNumber(std::string_view text, NumberFront front, int64_t stopAbove) {
    const int64_t stop = std::clamp<int64_t>(stopAbove, 0, kLargestStop);
    size_t i = 0;
    bool negative = false;
    if (front == NumberFront::BlanksAndSign) {
        while (i < text.size() && isBlank(text[i]))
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

std::optional<LeadingNumber> fittingLeadingInt(std::string_view text) {
    // One past the 32-bit range is read whole, so INT32_MIN fits and a longer number is refused.
    const LeadingNumber n = readLeadingNumber(text, NumberFront::BlanksAndSign, int64_t{INT32_MAX} + 1);
    if (n.end == 0 || n.value < INT32_MIN || n.value > INT32_MAX)
        return std::nullopt;
    return n;
}

std::optional<int32_t> wholeInt(std::string_view text) {
    const size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
    // One past the 32-bit range is read whole, so INT32_MIN fits and a longer number is refused.
    const LeadingNumber n = readLeadingNumber(text.substr(sign), NumberFront::Digits, int64_t{INT32_MAX} + 1);
    if (n.end == 0 || sign + n.end != text.size())
        return std::nullopt;
    const int64_t value = sign ? -n.value : n.value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

double leadingDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // from_chars takes a '-' but no '+'; a '+' takes no second sign.
    if (i < text.size() && text[i] == '+' && ++i < text.size() && text[i] == '-')
        return 0.0;
    double value = 0.0;
    if (std::from_chars(text.data() + i, text.data() + text.size(), value).ec != std::errc())
        return 0.0;
    return value;
}

} // namespace dud::platform
