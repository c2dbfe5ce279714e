#include <platform/Cipher.h>

#include <platform/Debug.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

namespace dud::platform {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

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

bool digest(const void* data, size_t length, uint8_t* out, unsigned int outLength, const EVP_MD* md) {
    unsigned int n = 0;
    return EVP_Digest(data, length, out, &n, md, nullptr) == 1 && n == outLength;
}

// One whole pass of `cipher` over `length` bytes, no padding.
bool run(const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv, const uint8_t* in, int length,
         uint8_t* out, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    return cipher && ctx && length >= 0 &&
           EVP_CipherInit_ex2(ctx.get(), cipher, key, iv, encrypt ? 1 : 0, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           (length == 0 || EVP_CipherUpdate(ctx.get(), out, &n, in, length) == 1) &&
           EVP_CipherFinal_ex(ctx.get(), out + n, &tail) == 1 && n + tail == length;
}

} // namespace

void wipeBytes(void* data, size_t length) {
    if (data && length)
        OPENSSL_cleanse(data, length);
}

void wipe(std::vector<uint8_t>& v) {
    wipeBytes(v.data(), v.size());
    v.clear();
    v.shrink_to_fit();
}

bool sha1(const void* data, size_t length, uint8_t out[20]) {
    return digest(data, length, out, 20, EVP_sha1());
}

bool md5(const void* data, size_t length, uint8_t out[16]) {
    return digest(data, length, out, 16, EVP_md5());
}

bool aes128Cfb8(const uint8_t* key, const uint8_t* iv, const uint8_t* in, int length, uint8_t* out,
                bool encrypt) {
    return run(EVP_aes_128_cfb8(), key, iv, in, length, out, encrypt);
}

bool rc4Available() { return Rc4Provider::instance().cipher() != nullptr; }

bool rc4(const uint8_t* key, const uint8_t* in, int length, uint8_t* out, bool encrypt) {
    return run(Rc4Provider::instance().cipher(), key, nullptr, in, length, out, encrypt);
}

} // namespace dud::platform
