#pragma once
// AES-128 over whole messages, byte for byte as the Windows CryptoAPI provider gives it, so that
// cipher text stored by earlier versions stays readable: the key is derived from the SHA-1 hash of
// a key text as CryptDeriveKey derives an AES key; CFB mode with 8-bit feedback; PKCS #5 padding
// on the final block. Every call starts again from the initialisation vector.
//
// The output of the last operation stays in the object's own buffers (wiped when replaced or
// released). One object is used by one thread at a time.

#include <common/TundrelExport.h>

#include <array>
#include <cstdint>
#include <vector>

class TUNDREL_EXPORT CWinAES {
public:
    CWinAES() = default;
    // Initialises when `key` is non-null and `keyLength` is not 0.
    CWinAES(const void* key, uint32_t keyLength, const uint8_t* iv16);
    ~CWinAES();
    CWinAES(const CWinAES&) = delete;
    CWinAES& operator=(const CWinAES&) = delete;

    // Derives the key from the `keyLength` bytes of `key` and takes 16 bytes of `iv16`; false (and
    // not initialised) when either is missing or the derivation fails.
    bool m_F_b_Init(const void* key, uint32_t keyLength, const uint8_t* iv16);
    // Wipes and frees the outputs and the key.
    void m_S_Uninit();

    // The cipher-text length now in the encrypt output (the length rounded up to the next multiple
    // of 16, plus 16 when already one); -1 and an empty output when not initialised or on failure.
    int32_t m_F_n_Encrypt(const void* data, uint32_t length);
    // The plain-text length now in the decrypt output (no terminator added); -1 and an empty output
    // when not initialised, or when the data is not whole blocks or its padding is wrong.
    int32_t m_F_n_Decrypt(const void* data, uint32_t length);

    const uint8_t* m_F_p_GetEncBuf() const { return m_vEnc.data(); }
    uint32_t m_F_n_GetEncBufSize() const { return static_cast<uint32_t>(m_vEnc.size()); }
    const uint8_t* m_F_p_GetDecBuf() const { return m_vDec.data(); }
    uint32_t m_F_n_GetDecBufSize() const { return static_cast<uint32_t>(m_vDec.size()); }

    // The 16-byte AES key that CryptDeriveKey makes from the SHA-1 hash of `key`.
    static bool s_F_b_DeriveKey(const void* key, uint32_t keyLength, std::array<uint8_t, 16>& out);

private:
    bool m_bInit = false;
    std::array<uint8_t, 16> m_aKey{};
    std::array<uint8_t, 16> m_aIV{};
    std::vector<uint8_t> m_vEnc;
    std::vector<uint8_t> m_vDec;
};
