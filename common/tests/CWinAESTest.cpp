#include <common/CWinAES.h>
#include <common/CWinRSA.h>

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += d[p[i] >> 4];
        out += d[p[i] & 15];
    }
    return out;
}

std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& c : b)
        c = uint8_t(rng());
    return b;
}

// Runs the openssl command line over `input`; its standard output.
Bytes openssl(const std::string& args, const Bytes& input) {
    const std::string in = dud::test::tempDir() + "/openssl.in";
    const std::string out = dud::test::tempDir() + "/openssl.out";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                              std::streamsize(input.size()));
    const std::string cmd = "openssl " + args + " < '" + in + "' > '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The key CryptDeriveKey makes for AES-128 from a SHA-1 hash, computed with the openssl command
// line: SHA-1 of the text, XORed into 64 bytes of 0x36, hashed again, the first 16 bytes.
std::string oracleKey(const std::string& keyText) {
    const Bytes hash = openssl("dgst -sha1 -binary", bytesOf(keyText));
    EXPECT_EQ(hash.size(), 20u);
    Bytes pad(64, 0x36);
    for (size_t i = 0; i < hash.size() && i < pad.size(); ++i)
        pad[i] ^= hash[i];
    const Bytes derived = openssl("dgst -sha1 -binary", pad);
    return hex(derived.data(), std::min<size_t>(16, derived.size()));
}

const uint8_t kIV[16] = {'Q', '-', 'R', 'V', 'W', ' ', 'H', 'U', 'B', ' ', 'T', 'L', 'N', ' ', 'O', 'D'};

} // namespace

TEST(CWinAES, DerivesTheKeyAsCryptDeriveKeyDoes) {
    std::array<uint8_t, 16> key{};
    // Published for CryptDeriveKey(CALG_AES_128) over the SHA-1 hash of "my_key" (last byte cut off).
    ASSERT_TRUE(CWinAES::s_F_b_DeriveKey("my_key", 6, key));
    EXPECT_EQ(hex(key.data(), 15), "13606b772b52b5f83be4ff04572eb8");
    for (const std::string& text : {std::string("my_key"), std::string("Q-RVW HUB TLN Pin"), std::string(100, 'k')}) {
        ASSERT_TRUE(CWinAES::s_F_b_DeriveKey(text.data(), uint32_t(text.size()), key));
        EXPECT_EQ(hex(key.data(), 16), oracleKey(text)) << text;
    }
}

TEST(CWinAES, CipherTextIsWhatOpensslGivesForCfb8WithPkcs5Padding) {
    const std::string keyText = "Q-RVW HUB TLN Pin";
    const std::string key = oracleKey(keyText);
    CWinAES aes(keyText.data(), uint32_t(keyText.size()), kIV);
    for (size_t n : {0u, 1u, 10u, 15u, 16u, 31u, 32u, 100u}) {
        const Bytes plain = randomBytes(n, unsigned(n));
        Bytes padded = plain;
        padded.resize(n + 16 - n % 16, uint8_t(16 - n % 16));
        const Bytes expected =
            openssl("enc -aes-128-cfb8 -nopad -K " + key + " -iv " + hex(kIV, 16), padded);
        ASSERT_EQ(aes.m_F_n_Encrypt(plain.data(), uint32_t(n)), int32_t(padded.size())) << n;
        EXPECT_EQ(hex(aes.m_F_p_GetEncBuf(), aes.m_F_n_GetEncBufSize()), hex(expected)) << n;

        ASSERT_EQ(aes.m_F_n_Decrypt(expected.data(), uint32_t(expected.size())), int32_t(n)) << n;
        EXPECT_EQ(hex(aes.m_F_p_GetDecBuf(), aes.m_F_n_GetDecBufSize()), hex(plain)) << n;
    }
}

TEST(CWinAES, LengthsRoundTripAndEveryCallStartsFromTheVector) {
    CWinAES aes("k", 1, kIV);
    const Bytes data = randomBytes(32, 1);
    ASSERT_EQ(aes.m_F_n_Encrypt(data.data(), 32), 48);
    const Bytes first(aes.m_F_p_GetEncBuf(), aes.m_F_p_GetEncBuf() + 48);
    ASSERT_EQ(aes.m_F_n_Decrypt(first.data(), 48), 32);
    EXPECT_EQ(Bytes(aes.m_F_p_GetDecBuf(), aes.m_F_p_GetDecBuf() + 32), data);
    ASSERT_EQ(aes.m_F_n_Encrypt(data.data(), 10), 16);
    ASSERT_EQ(aes.m_F_n_Encrypt(data.data(), 32), 48);
    EXPECT_EQ(Bytes(aes.m_F_p_GetEncBuf(), aes.m_F_p_GetEncBuf() + 48), first);
}

TEST(CWinAES, UninitialisedObjectsRefuseAndCanBeInitialisedLater) {
    const Bytes data = randomBytes(20, 2);
    const struct { const char* key; uint32_t length; const uint8_t* iv; } cases[] = {
        {nullptr, 5, kIV}, {"k", 0, kIV}, {"k", 1, nullptr}};
    for (const auto& c : cases) {
        CWinAES aes(c.key, c.length, c.iv);
        EXPECT_EQ(aes.m_F_n_Encrypt(data.data(), 20), -1);
        EXPECT_EQ(aes.m_F_n_GetEncBufSize(), 0u);   // never the plain text
        EXPECT_EQ(aes.m_F_n_Decrypt(data.data(), 16), -1);
        ASSERT_TRUE(aes.m_F_b_Init("k", 1, kIV));
        EXPECT_EQ(aes.m_F_n_Encrypt(data.data(), 20), 32);
        aes.m_S_Uninit();
        EXPECT_EQ(aes.m_F_n_GetEncBufSize(), 0u);
        EXPECT_EQ(aes.m_F_n_Encrypt(data.data(), 20), -1);
    }
}

TEST(CWinAES, DamagedCipherTextOrAWrongKeyIsRefused) {
    const std::string plain = "password:secret";
    CWinAES aes("key one", 7, kIV);
    ASSERT_EQ(aes.m_F_n_Encrypt(plain.data(), uint32_t(plain.size())), 16);
    const Bytes good(aes.m_F_p_GetEncBuf(), aes.m_F_p_GetEncBuf() + 16);

    CWinAES wrong("key two", 7, kIV);
    EXPECT_EQ(wrong.m_F_n_Decrypt(good.data(), 16), -1);
    EXPECT_EQ(wrong.m_F_n_GetDecBufSize(), 0u);

    Bytes flipped = good;
    flipped.back() ^= 0x01;   // the last padding byte changes
    Bytes twoBlocks = good;
    twoBlocks.insert(twoBlocks.end(), good.begin(), good.end());
    const struct { const char* what; Bytes data; } cases[] = {
        {"flipped", flipped}, {"short", Bytes(good.begin(), good.end() - 1)}, {"empty", {}},
        {"extra byte", [&] { Bytes b = good; b.push_back(0); return b; }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aes.m_F_n_Decrypt(c.data.data(), uint32_t(c.data.size())), -1) << c.what;
        EXPECT_EQ(aes.m_F_n_GetDecBufSize(), 0u) << c.what;
    }
    ASSERT_EQ(aes.m_F_n_Decrypt(good.data(), 16), int32_t(plain.size()));
}

TEST(CWinRSA, Rc4RoundTripsAndMatchesOpenssl) {
    const std::string keyText = "rc4 key";
    CWinRSA rc4(keyText.data(), int32_t(keyText.size()));
    const Bytes data = randomBytes(2500, 3);
    ASSERT_EQ(rc4.m_F_n_Encrypt(data.data(), 2500), 2500);
    ASSERT_EQ(rc4.m_F_n_GetEncBufSize(), 2500u);
    const Bytes cipher(rc4.m_F_p_GetEncBuf(), rc4.m_F_p_GetEncBuf() + 2500);
    EXPECT_NE(cipher, data);

    // The 128-bit RC4 key is the whole MD5 hash of the key text.
    const Bytes md5 = openssl("dgst -md5 -binary", bytesOf(keyText));
    EXPECT_EQ(hex(cipher), hex(openssl("enc -rc4 -provider legacy -provider default -K " + hex(md5), data)));

    ASSERT_EQ(rc4.m_F_n_Decrypt(cipher.data(), 2500), 2500);
    ASSERT_EQ(rc4.m_F_n_GetDecBufSize(), 2500u);
    EXPECT_EQ(Bytes(rc4.m_F_p_GetDecBuf(), rc4.m_F_p_GetDecBuf() + 2500), data);
    EXPECT_EQ(rc4.m_F_p_GetDecBuf()[2500], 0);   // also a terminated text

    CWinRSA none(nullptr, 4);
    EXPECT_EQ(none.m_F_n_Encrypt(data.data(), 10), -1);
    EXPECT_EQ(none.m_F_n_GetEncBufSize(), 0u);
    EXPECT_EQ(rc4.m_F_n_Encrypt(data.data(), -1), -1);
    ASSERT_TRUE(none.m_F_b_Init(keyText.data(), int32_t(keyText.size())));
    ASSERT_EQ(none.m_F_n_Encrypt(data.data(), 10), 10);
    EXPECT_EQ(Bytes(none.m_F_p_GetEncBuf(), none.m_F_p_GetEncBuf() + 10), Bytes(cipher.begin(), cipher.begin() + 10));
}
