#pragma once
// Strict text conversions of the stored-password cipher: UTF-8 <-> UTF-16 and upper-case
// hexadecimal. Each fails on input that is not valid rather than passing a replacement on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dud::consoleshared::internal {

// False when `in` is not valid UTF-8.
bool utf8ToUtf16(std::string_view in, std::u16string& out);
// False when `in` holds an unpaired surrogate.
bool utf16ToUtf8(std::u16string_view in, std::string& out);
// Two upper-case digits per byte ("%02X"), nothing between them.
std::string toHexUpper(const uint8_t* data, size_t length);
// False on an odd length or a character that is not a hexadecimal digit.
bool fromHex(std::string_view in, std::vector<uint8_t>& out);

} // namespace dud::consoleshared::internal
