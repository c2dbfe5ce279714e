#pragma once
// The decimal number at the front of a text, read the way the C library's readers read it. The
// reader says what it read and how far; each caller keeps its own rule on top (the atoi family
// saturates at the 32-bit range, the date-time fields read bare digits and stop after a few).
// Beside it, the three other readers every file uses: the number of an item in a list, a text that
// is one whole number, and a decimal fraction read the same under every locale.
// The text may be outside data: nothing is read past its end and the value never overflows.

#include <platform/DudPlatformExport.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dud::platform {

// What may stand before the digits.
enum class NumberFront {
    Digits,          // nothing: the text starts with its digits
    BlanksAndSign,   // blanks (space, \t to \r), then one '+' or '-', as atoi and strtol take them
};

struct LeadingNumber {
    int64_t value = 0;   // with its sign; 0 when no digit was read
    size_t end = 0;      // the first character not read; 0 when no digit was read
};

// Reads the digits at the front of `text` (after what `front` allows) up to the first other
// character, or until the magnitude read passes `stopAbove` (0 to 10^17, larger is taken as
// 10^17; a reader that stops there may leave digits unread).
DUDPLATFORM_EXPORT LeadingNumber readLeadingNumber(std::string_view text, NumberFront front, int64_t stopAbove);

// The atoi reading of `text` with its value saturated at the 32-bit range: blanks, a sign, then
// digits; 0 when there are none.
DUDPLATFORM_EXPORT int32_t leadingInt(std::string_view text);

// The "%d" reading of the number at the front of `text` (blanks, a sign, then digits up to the
// first other character) when it fits the 32-bit range; nothing when there is no digit or the
// number does not fit. How every list of outside text reads its numbers, so that a list reader
// takes nothing for a fault of the list and never for a number left out.
DUDPLATFORM_EXPORT std::optional<LeadingNumber> fittingLeadingInt(std::string_view text);

// The whole of `text` as one number: an optional '-', then digits, inside the 32-bit range;
// nothing for anything else (blanks, a '+', a character after the digits, an empty text).
DUDPLATFORM_EXPORT std::optional<int32_t> wholeInt(std::string_view text);

// The decimal number at the front of `text` whatever the locale says ("0.5" is one half): blanks,
// a sign, then what strtod reads in decimal notation; 0 when there is none or it is out of range.
DUDPLATFORM_EXPORT double leadingDecimal(std::string_view text);

} // namespace dud::platform
