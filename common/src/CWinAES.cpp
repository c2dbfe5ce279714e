#include <common/CWinAES.h>

#include "SecureWipe.h"

#include <platform/Debug.h>

#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

using dud::crypto::wipe;
using dud::platform::debugLine;

namespace {

constexpr uint32_t kBlock = 16;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

bool sha1(const void* data, size_t length, uint8_t out[20]) {
    unsigned int n = 0;
    return EVP_Digest(data, length, out, &n, EVP_sha1(), nullptr) == 1 && n == 20;
}

// One pass of AES-128 CFB-8 over `length` bytes of `in` into `out`, from the vector `iv`.
bool cfb8(const uint8_t* key, const uint8_t* iv, const uint8_t* in, int length, uint8_t* out,
          bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    return ctx &&
           EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cfb8(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           (length == 0 || EVP_CipherUpdate(ctx.get(), out, &n, in, length) == 1) &&
           EVP_CipherFinal_ex(ctx.get(), out + n, &tail) == 1 && n + tail == length;
}

} // namespace

CWinAES::CWinAES(const void* key, uint32_t keyLength, const uint8_t* iv16) {
    if (key && keyLength != 0)
        m_F_b_Init(key, keyLength, iv16);
}

CWinAES::~CWinAES() { m_S_Uninit(); }

bool CWinAES::s_F_b_DeriveKey(const void* key, uint32_t keyLength, std::array<uint8_t, 16>& out) {
    // CryptDeriveKey for an AES key from a SHA-1 hash: the hash XORed into 64 bytes of 0x36 and
    // hashed again gives the first 20 bytes of key material (0x5C gives the next 20, not needed
    // for 16 bytes).
    uint8_t hash[20];
    uint8_t pad[64];
    uint8_t derived[20];
    bool ok = sha1(key, keyLength, hash);
    if (ok) {
        std::memset(pad, 0x36, sizeof pad);
        for (size_t i = 0; i < sizeof hash; ++i)
            pad[i] ^= hash[i];
        ok = sha1(pad, sizeof pad, derived);
    }
    if (ok)
        std::memcpy(out.data(), derived, out.size());
    OPENSSL_cleanse(hash, sizeof hash);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(derived, sizeof derived);
    return ok;
}

bool CWinAES::m_F_b_Init(const void* key, uint32_t keyLength, const uint8_t* iv16) {
    m_S_Uninit();
    if (!key || keyLength == 0 || !iv16) {
        debugLine("CWinAES: no key or no initialisation vector");
        return false;
    }
    if (!s_F_b_DeriveKey(key, keyLength, m_aKey)) {
        debugLine("CWinAES: key derivation failed");
        return false;
    }
    std::memcpy(m_aIV.data(), iv16, m_aIV.size());
    m_bInit = true;
    return true;
}

void CWinAES::m_S_Uninit() {
    wipe(m_vEnc);
    wipe(m_vDec);
    OPENSSL_cleanse(m_aKey.data(), m_aKey.size());
    m_aIV.fill(0);
    m_bInit = false;
}

int32_t CWinAES::m_F_n_Encrypt(const void* data, uint32_t length) {
    wipe(m_vEnc);
    if (!m_bInit || (!data && length) || length > uint32_t(INT_MAX) - kBlock) {
        debugLine("CWinAES: cannot encrypt (no key or bad arguments)");
        return -1;
    }
    // PKCS #5: always 1 to 16 bytes, each holding the count.
    const uint32_t pad = kBlock - length % kBlock;
    std::vector<uint8_t> plain(length + pad, static_cast<uint8_t>(pad));
    if (length)
        std::memcpy(plain.data(), data, length);
    m_vEnc.resize(plain.size());
    const bool ok = cfb8(m_aKey.data(), m_aIV.data(), plain.data(), int(plain.size()), m_vEnc.data(),
                         true);
    wipe(plain);
    if (!ok) {
        wipe(m_vEnc);
        debugLine("CWinAES: encryption failed");
        return -1;
    }
    return static_cast<int32_t>(m_vEnc.size());
}

int32_t CWinAES::m_F_n_Decrypt(const void* data, uint32_t length) {
    wipe(m_vDec);
    if (!m_bInit || !data || length == 0 || length % kBlock != 0 || length > uint32_t(INT_MAX)) {
        debugLine("CWinAES: cannot decrypt (no key, or not whole cipher blocks)");
        return -1;
    }
    m_vDec.resize(length);
    bool ok = cfb8(m_aKey.data(), m_aIV.data(), static_cast<const uint8_t*>(data), int(length),
                   m_vDec.data(), false);
    uint32_t pad = ok ? m_vDec.back() : 0;
    ok = ok && pad >= 1 && pad <= kBlock;
    for (uint32_t i = 0; ok && i < pad; ++i)
        ok = m_vDec[length - 1 - i] == pad;
    if (!ok) {
        wipe(m_vDec);
        debugLine("CWinAES: decryption gave no valid padding (wrong key or damaged data)");
        return -1;
    }
    OPENSSL_cleanse(m_vDec.data() + length - pad, pad);
    m_vDec.resize(length - pad);
    return static_cast<int32_t>(m_vDec.size());
}
