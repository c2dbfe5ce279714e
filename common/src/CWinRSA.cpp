/*
 * Encrypts and decrypts with RC4, not RSA, under the 16-byte MD5 hash of the given secret. Both
 * directions go through crypt, which fills the vector it is given, and nothing runs until
 * m_F_b_Init has succeeded.
 */
#include <common/CWinRSA.h>

#include <platform/Cipher.h>
#include <platform/Debug.h>

using dud::platform::wipe;
using dud::platform::debugLine;

CWinRSA::CWinRSA(const void* key, int32_t keyLength) {
    if (key && keyLength > 0)
        m_F_b_Init(key, keyLength);
}

CWinRSA::~CWinRSA() { m_S_Uninit(); }

bool CWinRSA::m_F_b_Init(const void* key, int32_t keyLength) {
    // The old key goes first, so a failed call leaves none behind.
    m_S_Uninit();
    if (!key || keyLength <= 0 || !dud::platform::rc4Available()) {
        debugLine("CWinRSA: no key, or RC4 not available");
        return false;
    }
    // CryptDeriveKey takes a 128-bit RC4 key as the first 16 bytes of the hash: all of MD5.
    if (!dud::platform::md5(key, size_t(keyLength), m_aKey.data())) {
        debugLine("CWinRSA: key derivation failed");
        return false;
    }
    m_bInit = true;
    return true;
}

void CWinRSA::m_S_Uninit() {
    wipe(m_vEnc);
    wipe(m_vDec);
    dud::platform::wipeBytes(m_aKey.data(), m_aKey.size());
    m_bInit = false;
}

bool CWinRSA::crypt(const void* data, int32_t length, bool encrypt, std::vector<uint8_t>& out) {
    if (!m_bInit || length < 0 || (!data && length)) {
        debugLine("CWinRSA: cannot run (no key or bad arguments)");
        return false;
    }
    // One zero byte more than the data: the decrypt output is also a terminated text.
    out.assign(size_t(length) + 1, 0);
    const bool ok = dud::platform::rc4(m_aKey.data(), static_cast<const uint8_t*>(data), length,
                                       out.data(), encrypt);
    if (!ok) {
        wipe(out);
        debugLine("CWinRSA: RC4 failed");
    }
    return ok;
}

int32_t CWinRSA::m_F_n_Encrypt(const void* data, int32_t length) {
    wipe(m_vEnc);
    if (!crypt(data, length, true, m_vEnc))
        return -1;
    m_vEnc.pop_back();
    // RC4 neither pads nor shortens, so the result is as long as the input. An empty input
    // succeeds with 0; failure is -1.
    return length;
}

int32_t CWinRSA::m_F_n_Decrypt(const void* data, int32_t length) {
    wipe(m_vDec);
    // Here the extra zero byte stays: for 5 bytes of input m_vDec holds 6, and 5 is returned.
    return crypt(data, length, false, m_vDec) ? length : -1;
}
