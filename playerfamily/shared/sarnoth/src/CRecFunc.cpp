/*
 * Checks a record's file header by its two marker characters, its name and a checksum.
 */
#include <sarnoth/CRecFunc.h>

#include <cstring>

namespace MyLib {

short g_F_n_CalChecksum(const char* data, unsigned length) {
    if (!data)
        return 0;
    uint16_t sum = 0;
    // Bytes count as signed, so 0xFF adds -1, and the sum wraps at 16 bits.
    for (unsigned i = 0; i < length; ++i)
        sum = static_cast<uint16_t>(sum + static_cast<int16_t>(static_cast<signed char>(data[i])));
    return static_cast<short>(sum);
}

bool g_F_b_ChkFileInfo(const st_FILE_INFO* info, const char* name) {
    if (!info || !name)
        return false;
    if (info->cHash != '#' || info->cDollar != '$')
        return false;
    // The name must fill the field up to its terminator exactly.
    const size_t length = strnlen(info->szName, sizeof info->szName);
    if (length != std::strlen(name) || std::memcmp(info->szName, name, length) != 0)
        return false;
    // Covers the first 14 bytes. Both sides are compared as unsigned 16-bit numbers.
    const auto sum = static_cast<uint16_t>(g_F_n_CalChecksum(reinterpret_cast<const char*>(info), 14));
    return sum == info->nChecksum;
}

} // namespace MyLib
