/*
 * Encrypts and decrypts byte buffers with AES-128 in CFB8 mode, under a key derived with SHA-1
 * from a secret of variable length. m_F_b_Init has to succeed first; until then both directions
 * return -1. Each direction keeps its result in its own vector, which lasts until the next call in
 * that direction or until m_S_Uninit, and returns the result's length.
 */
#include <common/CWinAES.h>

#include <platform/Cipher.h>
#include <platform/Debug.h>

#include <climits>
#include <cstring>

using dud::platform::aes128Cfb8;
using dud::platform::sha1;
using dud::platform::wipe;
using dud::platform::wipeBytes;
using dud::platform::debugLine;

namespace {
constexpr uint32_t kBlock = 16;
} // namespace

// A constructor cannot return the failure of m_F_b_Init; it shows later as -1 from the first call.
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
    // The key is handed out only when both hashes worked; the intermediate values are wiped either
    // way.
    if (ok)
        std::memcpy(out.data(), derived, out.size());
    wipeBytes(hash, sizeof hash);
    wipeBytes(pad, sizeof pad);
    wipeBytes(derived, sizeof derived);
    return ok;
}

bool CWinAES::m_F_b_Init(const void* key, uint32_t keyLength, const uint8_t* iv16) {
    // Clearing first means that a failed call leaves the object without a key instead of with the
    // earlier one.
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
    wipeBytes(m_aKey.data(), m_aKey.size());
    m_aIV.fill(0);
    m_bInit = false;
}

int32_t CWinAES::m_F_n_Encrypt(const void* data, uint32_t length) {
    wipe(m_vEnc);
    // The limit leaves room for 16 bytes of padding, so the padded size still fits the int passed
    // to the cipher. Length 0 is allowed, even with null data.
    if (!m_bInit || (!data && length) || length > uint32_t(INT_MAX) - kBlock) {
        debugLine("CWinAES: cannot encrypt (no key or bad arguments)");
        return -1;
    }
    // PKCS #5: always 1 to 16 bytes, each holding the count.
    const uint32_t pad = kBlock - length % kBlock;
    // Length 5 gets 11 bytes of value 11, 16 in all; length 16 gets a whole further block, 32 in
    // all.
    std::vector<uint8_t> plain(length + pad, static_cast<uint8_t>(pad));
    if (length)
        std::memcpy(plain.data(), data, length);
    m_vEnc.resize(plain.size());
    const bool ok = aes128Cfb8(m_aKey.data(), m_aIV.data(), plain.data(), int(plain.size()), m_vEnc.data(),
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
    bool ok = aes128Cfb8(m_aKey.data(), m_aIV.data(), static_cast<const uint8_t*>(data), int(length),
                   m_vDec.data(), false);
    // The last byte tells how many bytes to drop, and all of those must hold the same value: a
    // last byte of 3 needs three 3s. Sixteen bytes of 16 are an encrypted empty message, which
    // returns 0, not -1.
    uint32_t pad = ok ? m_vDec.back() : 0;
    ok = ok && pad >= 1 && pad <= kBlock;
    for (uint32_t i = 0; ok && i < pad; ++i)
        ok = m_vDec[length - 1 - i] == pad;
    if (!ok) {
        wipe(m_vDec);
        debugLine("CWinAES: decryption gave no valid padding (wrong key or damaged data)");
        return -1;
    }
    // Shrinking a vector leaves the cut bytes in its memory, so they are wiped before the resize.
    wipeBytes(m_vDec.data() + length - pad, pad);
    m_vDec.resize(length - pad);
    return static_cast<int32_t>(m_vDec.size());
}
