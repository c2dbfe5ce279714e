#pragma once
// Plain text and key material are wiped before their memory is given back.

#include <openssl/crypto.h>

#include <cstdint>
#include <vector>

namespace dud::crypto {

inline void wipe(std::vector<uint8_t>& v) {
    if (!v.empty())
        OPENSSL_cleanse(v.data(), v.size());
    v.clear();
    v.shrink_to_fit();
}

} // namespace dud::crypto
