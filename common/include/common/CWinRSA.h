#pragma once
// RC4 keyed from a key text as the Windows CryptoAPI provider keys it (the 128-bit key is the MD5
// hash of the text), over OpenSSL's "legacy" provider. Despite its name it is a stream cipher:
// the output is as long as the input.
//
// The output of the last operation stays in the object's own buffers (wiped when replaced or
// released). One object is used by one thread at a time.

#include <common/TundrelExport.h>

#include <array>
#include <cstdint>
#include <vector>

class TUNDREL_EXPORT CWinRSA {
public:
    CWinRSA() = default;
    // Initialises when `key` is non-null and `keyLength` is above 0.
    CWinRSA(const void* key, int32_t keyLength);
    ~CWinRSA();
    CWinRSA(const CWinRSA&) = delete;
    CWinRSA& operator=(const CWinRSA&) = delete;

    // False (and not initialised) when the key is missing or RC4 is not available.
    bool m_F_b_Init(const void* key, int32_t keyLength);
    void m_S_Uninit();

    // The output length (equal to `length`); -1 and an empty output when not initialised, on a
    // negative length or on failure.
    int32_t m_F_n_Encrypt(const void* data, int32_t length);
    // As m_F_n_Encrypt; the decrypt output is followed by a zero byte, so it is also a terminated
    // text (the size does not count it).
    int32_t m_F_n_Decrypt(const void* data, int32_t length);

    const uint8_t* m_F_p_GetEncBuf() const { return m_vEnc.data(); }
    uint32_t m_F_n_GetEncBufSize() const { return static_cast<uint32_t>(m_vEnc.size()); }
    const uint8_t* m_F_p_GetDecBuf() const { return m_vDec.data(); }
    uint32_t m_F_n_GetDecBufSize() const {
        return m_vDec.empty() ? 0 : static_cast<uint32_t>(m_vDec.size() - 1);
    }

private:
    bool crypt(const void* data, int32_t length, bool encrypt, std::vector<uint8_t>& out);

    bool m_bInit = false;
    std::array<uint8_t, 16> m_aKey{};
    std::vector<uint8_t> m_vEnc;
    std::vector<uint8_t> m_vDec;
};
