// The cipher against an RC4 written here and Qt's MD5, so a fault shared with OpenSSL's use
// cannot pass.

#include <oskavel/CCrypt.h>

#include <platform/SettingsStore.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace MyLib;

namespace {

using Bytes = std::vector<uint8_t>;

// The 16 bytes of the digest are the key.
Bytes md5Key(const std::string& phrase) {
    const QByteArray h = QCryptographicHash::hash(QByteArray::fromStdString(phrase), QCryptographicHash::Md5);
    return Bytes(h.begin(), h.end());
}

// Mixes the key into a table of 256 values, then XORs each data byte with one drawn from the
// table. The same call encrypts and decrypts. The key must not be empty, as its size is a divisor.
Bytes rc4(const Bytes& key, const Bytes& data) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[size_t(i) % key.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    Bytes out(data.size());
    for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = data[n] ^ s[(s[i] + s[j]) & 0xFF];
    }
    return out;
}

// Repeatable bytes: 7, 38, 69 and so on. Index 231 gives 0, so the longer inputs hold zero bytes
// and show that the binary calls go by length.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 31 + 7);
    return b;
}

// Copies the cipher text out, so that it can be compared and kept apart from the object's own
// buffer. No buffer gives an empty result.
Bytes encBytes(CCrypt& c) {
    const BYTE* p = c.m_F_p_GetEncBuf();
    return p ? Bytes(p, p + c.m_F_n_GetEncBufSize()) : Bytes();
}

} // namespace

// The parameter is the length of the plain text in bytes.
class CCryptRoundTrip : public testing::TestWithParam<int> {};

TEST_P(CCryptRoundTrip, MatchesOnePassOfRc4AndComesBack) {
    const size_t n = size_t(GetParam());
    const Bytes plain = pattern(n);
    CCrypt crypt("phrase one");
    ASSERT_TRUE(crypt.m_F_b_Init("phrase one"));
    EXPECT_EQ(crypt.m_F_n_Encrypt(plain.data(), int(n)), int(n));
    EXPECT_EQ(encBytes(crypt), n ? rc4(md5Key("phrase one"), plain) : Bytes())
        << "the 1000-byte pieces carry one key stream";
    if (n > 0) {
        // The output buffer keeps its full size, zero past the cipher text.
        const size_t capacity = n <= 1000 ? 1008 : n + 1008;
        const BYTE* out = crypt.m_F_p_GetEncBuf();
        for (size_t i = n; i < capacity; ++i)
            ASSERT_EQ(out[i], 0) << i;
    }
    // Decrypting starts from this copy, so input and output cannot share the object's memory.
    const Bytes cipher = encBytes(crypt);
    EXPECT_EQ(crypt.m_F_n_Decrypt(cipher.data(), int(cipher.size())), int(n));
    if (n > 0) {
        const BYTE* back = crypt.m_F_p_GetDecBuf();
        EXPECT_EQ(Bytes(back, back + n), plain);
        for (size_t i = n; i < n + 1000; ++i)
            ASSERT_EQ(back[i], 0) << "a zero byte ends the plain text";
    }
    EXPECT_EQ(crypt.m_F_n_GetDecBufSize(), int(n));
}

// Nothing, one byte, exactly one piece, one byte into the second piece, and two full pieces with a
// half one.
INSTANTIATE_TEST_SUITE_P(Lengths, CCryptRoundTrip, testing::Values(0, 1, 1000, 1001, 2500));

TEST(CCryptTest, NullEmptyAndDefaultPhraseMakeOneKeyAndTheSettingReplacesIt) {
    const Bytes plain = pattern(40);
    const Bytes expected = rc4(md5Key("R-UVE Stock Word9"), plain);
    CCrypt byDefault;
    CCrypt byNull(nullptr);
    CCrypt byEmpty("");
    CCrypt byText("R-UVE Stock Word9");
    for (CCrypt* c : {&byDefault, &byNull, &byEmpty, &byText}) {
        c->m_F_n_Encrypt(plain.data(), int(plain.size()));
        EXPECT_EQ(encBytes(*c), expected);
    }
    dud::platform::SettingsStore store(QStringLiteral("PlayerUtilities"));
    ASSERT_TRUE(store.setValue(QStringLiteral("Crypt"), QStringLiteral("PassPhrase"), QStringLiteral("site word")));
    // Later tests of this process use the built-in phrase.
    struct Restore {
        // The destructor puts things back even when a failed assertion leaves the test early.
        dud::platform::SettingsStore& store;
        ~Restore() { store.remove(QStringLiteral("Crypt"), QStringLiteral("PassPhrase")); }
    } restore {store};
    // Built after the setting is stored, so that it can take the new phrase.
    CCrypt bySetting;
    bySetting.m_F_n_Encrypt(plain.data(), int(plain.size()));
    EXPECT_EQ(encBytes(bySetting), rc4(md5Key("site word"), plain));
}

TEST(CCryptTest, UninitialisedObjectsGiveNoOutputAndMovesKeepTheKey) {
    CCrypt crypt("k");
    const Bytes plain = pattern(10);
    crypt.m_S_Uninit();
    EXPECT_EQ(crypt.m_F_n_Encrypt(plain.data(), 10), 0);
    EXPECT_EQ(crypt.m_F_p_GetEncBuf(), nullptr);
    EXPECT_EQ(crypt.m_F_n_Decrypt(plain.data(), 10), 0);
    EXPECT_EQ(crypt.m_F_n_GetDecBufSize(), 0);

    CCrypt source("k");
    CCrypt moved(std::move(source));
    EXPECT_EQ(moved.m_F_n_Encrypt(plain.data(), 10), 10);
    EXPECT_EQ(encBytes(moved), rc4(md5Key("k"), plain));
    // The source is used after the move on purpose: the key must have gone over, not been copied.
    EXPECT_EQ(source.m_F_n_Encrypt(plain.data(), 10), 0) << "the moved-from object holds no key";
}

TEST(CCryptTest, TextFormsStopAtACipherZeroByte) {
    // Find a text whose cipher holds a 0 inside, with the default key.
    const Bytes key = md5Key("R-UVE Stock Word9");
    // Encrypting zero bytes yields the key stream itself, since x ^ 0 is x.
    const Bytes stream = rc4(key, Bytes(64, 0));
    // The cipher of text byte k is text[k] ^ stream[k]: make byte k 0, the bytes before it not.
    size_t k = 1;
    // k starts at 1 so that at least one cipher byte comes before the zero. Places where the
    // stream is 0 are passed over: the text would need a zero byte there, which would end the C
    // string.
    while (stream[k] == 0)
        ++k;
    std::string text(8, 'a');
    // An 'a' that meets an equal stream byte would give a zero too early; 'b' gives 3 there
    // instead.
    for (size_t i = 0; i < k; ++i)
        if (stream[i] == 'a')
            text[i] = 'b';
    text[k] = char(stream[k]);
    std::string result;
    CCrypt::s_S_EncStr(text.c_str(), result, nullptr);
    const Bytes cipher = rc4(key, Bytes(text.begin(), text.end()));
    ASSERT_EQ(cipher[k], 0);
    // The zero at k ends the text form, so just the k bytes before it come back.
    EXPECT_EQ(result.size(), k);
    EXPECT_EQ(Bytes(result.begin(), result.end()), Bytes(cipher.begin(), cipher.begin() + std::ptrdiff_t(k)));

    CCrypt::s_S_EncStr("", result, nullptr);
    EXPECT_TRUE(result.empty());
    CCrypt::s_S_DecStr(nullptr, result, nullptr);
    EXPECT_TRUE(result.empty());
}

TEST(CCryptTest, BufferFormsCopyWhatFitsAndLeaveAnEmptyTextOtherwise) {
    std::string enc;
    CCrypt::s_S_EncStr("abc", enc, "p");
    // Three bytes prove that this cipher holds no zero, so the C string passed on below is
    // complete.
    ASSERT_EQ(enc.size(), 3u);
    char buffer[8] = "xxxxxxx";
    CCrypt::s_S_DecStr(enc.c_str(), buffer, sizeof buffer, "p");
    EXPECT_STREQ(buffer, "abc");
    // Room for the three letters but not for the terminator: the result must be empty, not cut
    // short.
    char small[3] = "xx";
    CCrypt::s_S_DecStr(enc.c_str(), small, sizeof small, "p");
    EXPECT_STREQ(small, "") << "no room for the terminator";
    // A size of 0 means that not even a terminator may be written.
    char untouched[4] = "zzz";
    CCrypt::s_S_EncStr("abc", untouched, 0, "p");
    EXPECT_STREQ(untouched, "zzz");
    CCrypt::s_S_EncStr("abc", nullptr, 4, "p"); // nothing, no crash
}

TEST(CCryptTest, HexFormsAreUpperCaseAndComeBack) {
    struct Case {
        const char* text;
        const char* phrase;
    };
    for (const Case& c : {Case {"abc", nullptr}, Case {"abc", "other"}, Case {"a longer text, 30 characters!", "x"}}) {
        const Bytes cipher = rc4(md5Key(c.phrase ? c.phrase : "R-UVE Stock Word9"),
                                 Bytes(c.text, c.text + std::strlen(c.text)));
        if (std::find(cipher.begin(), cipher.end(), 0) != cipher.end())
            continue; // a cipher zero would cut the text form
        std::string expected;
        for (uint8_t b : cipher) {
            // Two digits and the terminator. The format keeps a leading zero, so 0x0A becomes
            // "0A".
            char two[3];
            std::snprintf(two, sizeof two, "%02X", b);
            expected += two;
        }
        std::string hex;
        g_S_EncStrHex(c.text, hex, c.phrase);
        EXPECT_EQ(hex, expected) << c.text;
        std::string back;
        g_S_DecStrHex(hex.c_str(), back, c.phrase);
        EXPECT_EQ(back, c.text);
        // The longest text has 29 letters, so its hex form takes 58 digits and a terminator, 59 of
        // the 64 bytes.
        char buffer[64] = {};
        g_S_DecStrHex(hex.c_str(), buffer, sizeof buffer, c.phrase);
        EXPECT_STREQ(buffer, c.text);
        g_S_EncStrHex(c.text, buffer, sizeof buffer, c.phrase);
        EXPECT_EQ(std::string(buffer), expected);
    }
    // Filled beforehand, so a call that left the output alone would be noticed.
    std::string out = "x";
    g_S_EncStrHex("", out, nullptr);
    EXPECT_EQ(out, "");
    out = "x";
    g_S_DecStrHex("", out, nullptr);
    EXPECT_EQ(out, "");
    g_S_DecStrHex(nullptr, out, nullptr);
    EXPECT_EQ(out, "");
}
