#include <consoleshared/CWinAES_DUD.h>

#include "TextCodec.h"

#include <platform/Debug.h>
#include <platform/SettingsStore.h>

#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using dud::platform::debugLine;

namespace {

// The texts every earlier version built in; now the settings' defaults.
constexpr char vs_sKey[] = "Q-RVW HUB TLN Pin";
constexpr char vs_sIV[] = "Q-RVW HUB TLN OD";

struct CipherTexts {
    QByteArray key;
    std::array<uint8_t, 16> iv{};
};

// An INI value with an unquoted comma reads back as a list; the text is what was written.
QByteArray settingText(const dud::platform::SettingsStore& store, const char* name,
                       const char* defaultText) {
    const QVariant v = store.value("StoredPassword", name, QString(defaultText));
    return (v.typeId() == QMetaType::QStringList ? v.toStringList().join(',') : v.toString()).toUtf8();
}

CipherTexts cipherTexts() {
    const dud::platform::SettingsStore store("Halvern");
    CipherTexts t;
    t.key = settingText(store, "Key", vs_sKey);
    // The cipher takes the first 16 bytes of the IV text; a shorter text is filled with zeros.
    const QByteArray iv = settingText(store, "IV", vs_sIV);
    std::memcpy(t.iv.data(), iv.constData(), std::min<size_t>(t.iv.size(), size_t(iv.size())));
    return t;
}

bool initCipher(CWinAES& aes) {
    const CipherTexts t = cipherTexts();
    return aes.m_F_b_Init(t.key.constData(), uint32_t(t.key.size()), t.iv.data());
}

} // namespace

CWinAES_DUD::CWinAES_DUD() { initCipher(m_aes); }

CWinAES_DUD::~CWinAES_DUD() = default;

std::string CWinAES_DUD::s_F_s_Encrypt(const std::string& plain) {
    if (plain.empty())
        return {};
    std::u16string units;
    if (!dud::consoleshared::internal::utf8ToUtf16(plain, units)) {
        debugLine("CWinAES_DUD: the password is not valid UTF-8; not encrypted");
        return {};
    }
    // UTF-16LE code units and the terminator: 2n + 2 bytes.
    std::vector<uint8_t> bytes;
    bytes.reserve(units.size() * 2 + 2);
    for (char16_t u : units) {
        bytes.push_back(uint8_t(u & 0xFF));
        bytes.push_back(uint8_t(u >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    CWinAES aes;
    const int32_t n = initCipher(aes) ? aes.m_F_n_Encrypt(bytes.data(), uint32_t(bytes.size())) : -1;
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    if (n < 0) {
        debugLine("CWinAES_DUD: the cipher failed; password not encrypted");
        return {};
    }
    return dud::consoleshared::internal::toHexUpper(aes.m_F_p_GetEncBuf(), size_t(n));
}

bool CWinAES_DUD::s_F_b_Decrypt(const std::string& stored, std::string& plain) {
    plain.clear();
    if (stored.empty())
        return true;
    std::vector<uint8_t> cipher;
    if (!dud::consoleshared::internal::fromHex(stored, cipher)) {
        debugLine("CWinAES_DUD: a stored password is not hexadecimal text of whole bytes");
        return false;
    }
    CWinAES aes;
    if (!initCipher(aes)) {
        debugLine("CWinAES_DUD: the cipher cannot be set up; stored password not read");
        return false;
    }
    const int32_t n = aes.m_F_n_Decrypt(cipher.data(), uint32_t(cipher.size()));
    const uint8_t* p = aes.m_F_p_GetDecBuf();
    // UTF-16LE code units ending in the terminator.
    if (n < 2 || n % 2 != 0 || p[n - 1] != 0 || p[n - 2] != 0) {
        debugLine("CWinAES_DUD: a stored password does not decrypt (wrong key or damaged text)");
        return false;
    }
    std::u16string units;
    for (int32_t i = 0; i + 1 < n; i += 2) {
        const char16_t u = char16_t(p[i] | p[i + 1] << 8);
        if (u == 0)
            break;
        units.push_back(u);
    }
    const bool ok = dud::consoleshared::internal::utf16ToUtf8(units, plain);
    std::fill(units.begin(), units.end(), u'\0');
    if (!ok) {
        plain.clear();
        debugLine("CWinAES_DUD: a stored password decrypts to text that is not valid UTF-16");
    }
    return ok;
}

std::string CWinAES_DUD::s_F_s_Decrypt(const std::string& stored) {
    std::string plain;
    s_F_b_Decrypt(stored, plain);
    return plain;
}
