// The leading-number reader (command texts from other processes, text boxes, date-time fields)
// over arbitrary bytes: no read outside the text, and a value that its digits and stop allow.
#include <platform/LeadingNumber.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto front : {dud::platform::NumberFront::Digits, dud::platform::NumberFront::BlanksAndSign}) {
        for (const int64_t stop : {int64_t{99999}, int64_t{INT32_MAX}, INT64_MAX}) {
            const dud::platform::LeadingNumber n = dud::platform::readLeadingNumber(text, front, stop);
            if (n.end > size || (n.end == 0 && n.value != 0))
                std::abort();
            if (n.end > 0 && (text[n.end - 1] < '0' || text[n.end - 1] > '9'))
                std::abort();
        }
    }
    (void)dud::platform::leadingInt(text);
    // A list's number: inside the 32-bit range and ending on a digit, or nothing.
    if (const auto n = dud::platform::fittingLeadingInt(text)) {
        if (n->end == 0 || n->end > size || n->value < INT32_MIN || n->value > INT32_MAX)
            std::abort();
        if (text[n->end - 1] < '0' || text[n->end - 1] > '9')
            std::abort();
    }
    return 0;
}
