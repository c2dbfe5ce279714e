#pragma once
// The cipher primitives behind the CryptoAPI stand-ins, over OpenSSL: the hashes a key text is
// derived from, AES-128 in CFB mode with 8-bit feedback, RC4 (from OpenSSL's "legacy" provider,
// loaded into a library context of our own so the rest of the process keeps the default set),
// and wiping of plain text and key material before its memory is given back. Each call is
// whole: no state is kept between calls, so any thread may call.

#include <platform/DudPlatformExport.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dud::platform {

// Overwrites `length` bytes in a way the compiler keeps.
DUDPLATFORM_EXPORT void wipeBytes(void* data, size_t length);
// Wipes, empties and frees `v`.
DUDPLATFORM_EXPORT void wipe(std::vector<uint8_t>& v);

// The 20-byte SHA-1 and 16-byte MD5 hashes of `length` bytes; false on failure.
DUDPLATFORM_EXPORT bool sha1(const void* data, size_t length, uint8_t out[20]);
DUDPLATFORM_EXPORT bool md5(const void* data, size_t length, uint8_t out[16]);

// One pass of AES-128 CFB-8 over `length` bytes of `in` into `out` (as long), from the 16-byte
// vector `iv` with the 16-byte `key`; false on failure.
DUDPLATFORM_EXPORT bool aes128Cfb8(const uint8_t* key, const uint8_t* iv, const uint8_t* in, int length,
                                   uint8_t* out, bool encrypt);

// Whether RC4 is available (one diagnostic line the first time it is not).
DUDPLATFORM_EXPORT bool rc4Available();
// RC4 with the 16-byte `key` over `length` bytes of `in` into `out` (as long); false on failure.
DUDPLATFORM_EXPORT bool rc4(const uint8_t* key, const uint8_t* in, int length, uint8_t* out, bool encrypt);

} // namespace dud::platform
