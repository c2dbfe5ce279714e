/*
 * Turns text or bytes into RC4 cipher and back, with a key that is the MD5 digest of a pass
 * phrase. An object makes its key once in m_F_b_Init and then runs both directions through run,
 * which fills a separate buffer for each. The static string functions build such an object for a
 * single call, and the hex functions wrap them so that the cipher can travel as printable text.
 * Failures come back as a count of 0 or an empty text, with a diagnostic line where MD5 or RC4
 * itself fails.
 */
#include <oskavel/CCrypt.h>

#include <oskavel/MyFunc.h>

#include "UtilitySettings.h"

#include <platform/Cipher.h>
#include <platform/Debug.h>

#include <cstring>
#include <utility>

namespace MyLib {

namespace {

using dud::platform::wipe;
using dud::platform::wipeBytes;

// A null and an empty phrase mean the same: the Crypt/PassPhrase setting is used, and the built-in
// constant when that is not set. Both sides of an exchange must end up with the same phrase.
std::string passPhraseOrDefault(const char* passPhrase) {
    if (passPhrase && *passPhrase)
        return passPhrase;
    return dud::oskavel::internal::utilitySetting(QStringLiteral("Crypt"), QStringLiteral("PassPhrase"),
                                                  QString::fromLatin1(CCrypt::kDefaultPassPhrase))
        .toString()
        .toStdString();
}

// strcpy_s's contract: the text when it fits with its terminator, an empty text otherwise.
void copyInto(const std::string& text, char* buffer, int size) {
    if (!buffer || size < 1)
        return;
    // The terminator needs room too: with size 8, seven characters are copied, while eight leave
    // an empty text and not a cut one.
    if (text.size() < static_cast<size_t>(size))
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    else
        buffer[0] = '\0';
}

// The text must not point into result, because result is cleared before the text is read.
void cryptText(const char* text, std::string& result, const char* passPhrase, bool encrypt) {
    result.clear();
    if (!text || !*text)
        return;
    CCrypt crypt(passPhrase);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text);
    const int length = static_cast<int>(std::strlen(text));
    // Only one direction runs, and the buffer fetched on the next line must be of that same
    // direction, since the other one is still empty.
    const int n = encrypt ? crypt.m_F_n_Encrypt(bytes, length) : crypt.m_F_n_Decrypt(bytes, length);
    const BYTE* out = encrypt ? crypt.m_F_p_GetEncBuf() : crypt.m_F_p_GetDecBuf();
    if (n <= 0 || !out)
        return;
    // Taken as a zero-terminated text: a cipher byte 0 ends it.
    result.assign(reinterpret_cast<const char*>(out), strnlen(reinterpret_cast<const char*>(out), size_t(n)));
}

} // namespace

CCrypt::CCrypt() { m_F_b_Init(nullptr); }

CCrypt::CCrypt(const char* passPhrase) { m_F_b_Init(passPhrase); }

CCrypt::~CCrypt() { m_S_Uninit(); }

CCrypt::CCrypt(CCrypt&& other) noexcept { *this = std::move(other); }

CCrypt& CCrypt::operator=(CCrypt&& other) noexcept {
    if (this != &other) {
        m_S_Uninit();
        m_bInit = std::exchange(other.m_bInit, false);
        // The key is an array, so moving it would only copy it; the source's bytes are wiped to
        // leave a single holder of the key.
        m_aKey = other.m_aKey;
        wipeBytes(other.m_aKey.data(), other.m_aKey.size());
        m_vEnc = std::move(other.m_vEnc);
        m_nEncSize = std::exchange(other.m_nEncSize, 0);
        m_vDec = std::move(other.m_vDec);
        m_nDecSize = std::exchange(other.m_nDecSize, 0);
        other.m_vEnc.clear();
        other.m_vDec.clear();
    }
    return *this;
}

// The old key and results go first, so a failed call leaves the object without a key and run then
// refuses all work.
bool CCrypt::m_F_b_Init(const char* passPhrase) {
    m_S_Uninit();
    std::string phrase = passPhraseOrDefault(passPhrase);
    if (!dud::platform::rc4Available())
        return false;
    if (!dud::platform::md5(phrase.data(), phrase.size(), m_aKey.data())) {
        dud::platform::debugLine("CCrypt: the key cannot be made (MD5 failed)");
        wipeBytes(phrase.data(), phrase.size());
        return false;
    }
    // Only the digest is needed from here on, so the plain phrase does not stay in memory.
    wipeBytes(phrase.data(), phrase.size());
    m_bInit = true;
    return true;
}

void CCrypt::m_S_Uninit() {
    wipe(m_vEnc);
    wipe(m_vDec);
    m_nEncSize = 0;
    m_nDecSize = 0;
    wipeBytes(m_aKey.data(), m_aKey.size());
    m_bInit = false;
}

// Shared by both directions. The capacity must be at least length, as the cipher writes length
// bytes into out. The earlier result is wiped before the arguments are checked, so a refused call
// drops it too, and data must not point into out. The object keeps no stream position: each call
// hands over the same key from the start.
int CCrypt::run(const BYTE* data, int length, std::vector<BYTE>& out, int& outSize, size_t capacity,
                bool encrypt) {
    wipe(out);
    outSize = 0;
    if (!m_bInit || !data || length < 1)
        return 0;
    out.assign(capacity, 0);
    // One call over all pieces: the provider carries the key stream on across the 1000-byte
    // pieces, so the result is that of one pass.
    if (!dud::platform::rc4(m_aKey.data(), data, length, out.data(), encrypt)) {
        dud::platform::debugLine("CCrypt: RC4 failed");
        wipe(out);
        return 0;
    }
    outSize = length;
    return length;
}

int CCrypt::m_F_n_Encrypt(const BYTE* data, int length) {
    // For short data the slack alone is the capacity, which holds only while kEncSlackBytes is not
    // below kPieceBytes. A negative length also lands here and is refused in run.
    const size_t capacity = length <= kPieceBytes ? size_t(kEncSlackBytes) : size_t(length) + kEncSlackBytes;
    return run(data, length, m_vEnc, m_nEncSize, capacity, true);
}

int CCrypt::m_F_n_Decrypt(const BYTE* data, int length) {
    // Zero-filled past the plain text, so it always ends with a zero byte.
    const size_t capacity = length > 0 ? size_t(length) + kDecSlackBytes : 0;
    return run(data, length, m_vDec, m_nDecSize, capacity, false);
}

void CCrypt::s_S_EncStr(const char* text, std::string& result, const char* passPhrase) {
    cryptText(text, result, passPhrase, true);
}

void CCrypt::s_S_DecStr(const char* text, std::string& result, const char* passPhrase) {
    cryptText(text, result, passPhrase, false);
}

void CCrypt::s_S_EncStr(const char* text, char* buffer, int size, const char* passPhrase) {
    if (!buffer || size < 1)
        return;
    // The result is finished in a local string before buffer is written, so text and buffer may be
    // the same memory.
    std::string result;
    s_S_EncStr(text, result, passPhrase);
    copyInto(result, buffer, size);
}

void CCrypt::s_S_DecStr(const char* text, char* buffer, int size, const char* passPhrase) {
    if (!buffer || size < 1)
        return;
    std::string result;
    s_S_DecStr(text, result, passPhrase);
    copyInto(result, buffer, size);
}

void g_S_EncStrHex(const char* text, std::string& result, const char* passPhrase) {
    result.clear();
    if (!text || !*text)
        return;
    std::string cipher;
    CCrypt::s_S_EncStr(text, cipher, passPhrase);
    result = g_F_s_EncodeMem(reinterpret_cast<const BYTE*>(cipher.data()), static_cast<int>(cipher.size()));
}

void g_S_EncStrHex(const char* text, char* buffer, int size, const char* passPhrase) {
    std::string result;
    g_S_EncStrHex(text, result, passPhrase);
    copyInto(result, buffer, size);
}

void g_S_DecStrHex(const char* hex, std::string& result, const char* passPhrase) {
    result.clear();
    if (!hex || !*hex)
        return;
    // Two digits make one byte, and an odd last digit is dropped: "A1B" gives a count of 1. The
    // extra zero byte in the vector ends the cipher text for s_S_DecStr, which measures it with
    // strlen.
    const size_t count = std::strlen(hex) / 2;
    std::vector<BYTE> bytes(count + 1, 0);
    g_S_DecodeMem(hex, bytes.data(), static_cast<int>(count));
    CCrypt::s_S_DecStr(reinterpret_cast<const char*>(bytes.data()), result, passPhrase);
    wipe(bytes);
}

void g_S_DecStrHex(const char* hex, char* buffer, int size, const char* passPhrase) {
    std::string result;
    g_S_DecStrHex(hex, result, passPhrase);
    copyInto(result, buffer, size);
}

} // namespace MyLib
