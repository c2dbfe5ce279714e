#include <common/CWinRSA.h>

#include "SecureWipe.h"

#include <platform/Debug.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>
#include <mutex>

using dud::crypto::wipe;
using dud::platform::debugLine;

namespace {

// RC4 lives in OpenSSL's "legacy" provider. It is loaded into a library context of our own, so the
// rest of the process keeps the default set of algorithms.
class Rc4Provider {
public:
    static const Rc4Provider& instance() {
        static Rc4Provider p;
        return p;
    }
    const EVP_CIPHER* cipher() const { return m_cipher; }
    ~Rc4Provider() {
        EVP_CIPHER_free(m_cipher);
        if (m_legacy)
            OSSL_PROVIDER_unload(m_legacy);
        if (m_default)
            OSSL_PROVIDER_unload(m_default);
        OSSL_LIB_CTX_free(m_ctx);
    }

private:
    Rc4Provider() {
        m_ctx = OSSL_LIB_CTX_new();
        if (m_ctx) {
            m_default = OSSL_PROVIDER_load(m_ctx, "default");
            m_legacy = OSSL_PROVIDER_load(m_ctx, "legacy");
        }
        if (m_legacy)
            m_cipher = EVP_CIPHER_fetch(m_ctx, "RC4", nullptr);
        if (!m_cipher)
            debugLine("CWinRSA: RC4 is not available (OpenSSL's legacy provider did not load)");
    }
    OSSL_LIB_CTX* m_ctx = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    EVP_CIPHER* m_cipher = nullptr;
};

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

} // namespace

CWinRSA::CWinRSA(const void* key, int32_t keyLength) {
    if (key && keyLength > 0)
        m_F_b_Init(key, keyLength);
}

CWinRSA::~CWinRSA() { m_S_Uninit(); }

bool CWinRSA::m_F_b_Init(const void* key, int32_t keyLength) {
    m_S_Uninit();
    if (!key || keyLength <= 0 || !Rc4Provider::instance().cipher()) {
        debugLine("CWinRSA: no key, or RC4 not available");
        return false;
    }
    // CryptDeriveKey takes a 128-bit RC4 key as the first 16 bytes of the hash: all of MD5.
    unsigned int n = 0;
    if (EVP_Digest(key, size_t(keyLength), m_aKey.data(), &n, EVP_md5(), nullptr) != 1 ||
        n != m_aKey.size()) {
        debugLine("CWinRSA: key derivation failed");
        return false;
    }
    m_bInit = true;
    return true;
}

void CWinRSA::m_S_Uninit() {
    wipe(m_vEnc);
    wipe(m_vDec);
    OPENSSL_cleanse(m_aKey.data(), m_aKey.size());
    m_bInit = false;
}

bool CWinRSA::crypt(const void* data, int32_t length, bool encrypt, std::vector<uint8_t>& out) {
    if (!m_bInit || length < 0 || (!data && length)) {
        debugLine("CWinRSA: cannot run (no key or bad arguments)");
        return false;
    }
    // One zero byte more than the data: the decrypt output is also a terminated text.
    out.assign(size_t(length) + 1, 0);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    const bool ok =
        ctx &&
        EVP_CipherInit_ex2(ctx.get(), Rc4Provider::instance().cipher(), m_aKey.data(), nullptr,
                           encrypt ? 1 : 0, nullptr) == 1 &&
        (length == 0 ||
         EVP_CipherUpdate(ctx.get(), out.data(), &n, static_cast<const uint8_t*>(data), length) == 1) &&
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) == 1 && n + tail == length;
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
    return length;
}

int32_t CWinRSA::m_F_n_Decrypt(const void* data, int32_t length) {
    wipe(m_vDec);
    return crypt(data, length, false, m_vDec) ? length : -1;
}
