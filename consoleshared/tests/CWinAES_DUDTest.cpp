/*
 * Pins the stored text form of CWinAES_DUD with fixed vectors, round trips, damaged input and
 * pseudo-random input. The tests call its static functions directly, and the failure cases also
 * read standard error to check what gets logged. Encryption and decryption pick up the
 * StoredPassword settings on the next call, so the test that writes them has to remove them before
 * other tests in the process run.
 */
#include <consoleshared/CWinAES_DUD.h>

#include <platform/SettingsStore.h>

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <QString>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace {

// Standard error of `fn`, captured through a file.
template <typename Fn>
std::string stderrOf(Fn fn) {
    // The path is fixed and O_TRUNC empties the file, so each call sees only its own output. Calls
    // must not nest.
    const std::string path = dud::test::tempDir() + "/stderr.txt";
    const int file = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    // Redirecting descriptor 2 itself catches output from C stdio, C++ streams and Qt alike. The
    // duplicate keeps the original target reachable for the restore.
    const int saved = ::dup(2);
    ::dup2(file, 2);
    fn();
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// fromUtf8 puts replacement characters in place of malformed bytes, so malformed text does not
// come back equal.
bool isValidUtf8(const std::string& s) {
    return QString::fromUtf8(s).toUtf8().toStdString() == s;
}

} // namespace

TEST(CWinAES_DUD, StoredFormIsUpperCaseHexOfUtf16WithTerminator) {
    // Computed with the openssl command line from the built-in key and vector texts: UTF-16LE code
    // units, two zero bytes, PKCS #5 padding, AES-128 CFB-8 under the CryptDeriveKey key.
    EXPECT_EQ(CWinAES_DUD::s_F_s_Encrypt("admin"), "B4030F7D6204D9FCB9B7CB60EF67D531");
    // Nine BMP characters and one surrogate pair make 11 code units: 22 bytes, 2 for the
    // terminator and 8 of padding give 32 bytes, or 64 digits.
    EXPECT_EQ(CWinAES_DUD::s_F_s_Encrypt("p\xC3\xA4sswörd:\xF0\x9F\x98\x80"),
              "A578812568FD7E5B7D591808E0E389E275D03192ED7A557C8A3A66562D456B83");
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt("B4030F7D6204D9FCB9B7CB60EF67D531"), "admin");
    // Decoding takes lower-case digits too, although encoding writes upper case.
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt("b4030f7d6204d9fcb9b7cb60ef67d531"), "admin");

    EXPECT_EQ(CWinAES_DUD::s_F_s_Encrypt(""), "");
    std::string plain = "junk";
    EXPECT_TRUE(CWinAES_DUD::s_F_b_Decrypt("", plain));
    EXPECT_EQ(plain, "");
}

TEST(CWinAES_DUD, EveryTextRoundTrips) {
    // {text, UTF-16 code units}
    const std::pair<std::string, size_t> cases[] = {
        {"a", 1}, {"user:pass word", 14}, {"1234567", 7}, {"\xE6\x97\xA5\xE6\x9C\xAC", 2},
        {"\xF0\x9F\x98\x80", 2}, {std::string(100, 'x'), 100}, {std::string(1000, 'y'), 1000},
    };
    for (const auto& [text, units] : cases) {
        const std::string stored = CWinAES_DUD::s_F_s_Encrypt(text);
        // Padding adds at least one byte, hence the + 1 even on a block boundary: "1234567" takes
        // 14 + 2 = 16 bytes, so two blocks and 64 digits.
        EXPECT_EQ(stored.size(), 2 * 16 * ((2 * units + 2) / 16 + 1)) << text;
        EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
        std::string plain;
        EXPECT_TRUE(CWinAES_DUD::s_F_b_Decrypt(stored, plain)) << text;
        EXPECT_EQ(plain, text);
    }
    EXPECT_EQ(CWinAES_DUD::s_F_s_Encrypt("bad\xC3"), "");   // not UTF-8: nothing stored
}

TEST(CWinAES_DUD, InvalidStoredFormsGiveAnEmptyTextAndAFailureThatHidesTheSecret) {
    const std::string secret = "TopSecret42";
    const std::string good = CWinAES_DUD::s_F_s_Encrypt(secret);
    std::string lastFlipped = good;
    // In CFB-8 a change to the last ciphertext byte alters only the last plaintext byte, here part
    // of the padding.
    lastFlipped.back() = lastFlipped.back() == '0' ? '1' : '0';
    // The secret's 11 units give 64 digits. The entry with the blank is 30 + 2 = 32 characters, a
    // whole block, so its length cannot be the reason for refusal.
    const std::string cases[] = {
        good.substr(1),              // odd length
        good.substr(0, good.size() - 2),   // not whole blocks
        good.substr(0, good.size() - 32),  // a block short: the terminator is gone
        "ZZ" + good.substr(2),       // not hexadecimal
        good.substr(0, 30) + " 1",   // a blank is not a digit
        lastFlipped,                 // bad padding
        good + good.substr(0, 32),   // a block more
        "0x" + good.substr(2),
    };
    for (const std::string& stored : cases) {
        // Both outputs start with the wrong values, so a decoder that leaves them untouched fails
        // the test.
        std::string plain = "junk";
        bool ok = true;
        const std::string log = stderrOf([&] { ok = CWinAES_DUD::s_F_b_Decrypt(stored, plain); });
        EXPECT_FALSE(ok) << stored;
        EXPECT_EQ(plain, "") << stored;
        EXPECT_NE(log, "") << stored;
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
        EXPECT_EQ(log.find(stored), std::string::npos) << log;
        EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(stored), "");
    }
}

TEST(CWinAES_DUD, KeyAndVectorAreSettingsWhoseDefaultsAreTheBuiltInTexts) {
    const std::string stored = CWinAES_DUD::s_F_s_Encrypt("admin");
    dud::platform::SettingsStore store("Halvern");
    // The later tests of this process encrypt with the built-in key and vector again.
    struct Forget {
        // A destructor does the cleanup because a failed ASSERT returns early. Being declared
        // after the store, it runs while the store still exists.
        dud::platform::SettingsStore& store;
        ~Forget() { store.removeKey("StoredPassword"); }
    } forget {store};
    ASSERT_TRUE(store.setValue("StoredPassword", "Key", "Q-RVW HUB TLN Pin"));
    ASSERT_TRUE(store.setValue("StoredPassword", "IV", "Q-RVW HUB TLN OD"));
    EXPECT_EQ(CWinAES_DUD::s_F_s_Encrypt("admin"), stored);

    ASSERT_TRUE(store.setValue("StoredPassword", "Key", "another key"));
    const std::string other = CWinAES_DUD::s_F_s_Encrypt("admin");
    EXPECT_NE(other, stored);
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(other), "admin");
    std::string plain;
    EXPECT_FALSE(CWinAES_DUD::s_F_b_Decrypt(stored, plain));   // written under the old key

    ASSERT_TRUE(store.remove("StoredPassword", "Key"));
    ASSERT_TRUE(store.setValue("StoredPassword", "IV", "short"));   // filled up with zeros
    const std::string shortIv = CWinAES_DUD::s_F_s_Encrypt("admin");
    EXPECT_NE(shortIv, stored);
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(shortIv), "admin");
    ASSERT_TRUE(store.remove("StoredPassword", "IV"));
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(stored), "admin");

    // Written by hand into the file, a comma does not split the key.
    ASSERT_TRUE(store.setValue("StoredPassword", "Key", "k,ey"));
    // Reference result for the key set through the store, compared below with the same key read
    // from the file.
    const std::string comma = CWinAES_DUD::s_F_s_Encrypt("admin");
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the store is read again.
        std::ofstream(store.fileName().toStdString()) << "[StoredPassword]\nKey=k,ey\n";
        dud::platform::SettingsStore reread("Halvern");
        // Confirms that the unquoted comma really arrives as a list; otherwise the comparison
        // below would not exercise that case.
        ASSERT_EQ(reread.value("StoredPassword", "Key").typeId(), QMetaType::QStringList);
    }
    EXPECT_EQ(CWinAES_DUD::s_F_s_Encrypt("admin"), comma);

    ASSERT_TRUE(store.setValue("StoredPassword", "Key", ""));
    EXPECT_EQ(CWinAES_DUD::s_F_s_Encrypt("admin"), "");
    EXPECT_FALSE(CWinAES_DUD::s_F_b_Decrypt(stored, plain));
}

TEST(CWinAES_DUD, RandomAndTruncatedStoredFormsNeverCrashTheDecoder) {
    const std::string good = CWinAES_DUD::s_F_s_Encrypt("recorder password");
    ASSERT_FALSE(good.empty());
    // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937 rng(20261214);
    std::vector<std::string> inputs;
    for (size_t n = 0; n <= good.size(); ++n)
        inputs.push_back(good.substr(0, n));
    // 22 digits plus the terminating zero; the modulus 22 below never picks that zero.
    const char digits[] = "0123456789ABCDEFabcdef";
    for (int i = 0; i < 300; ++i) {
        // One to four whole blocks of digits, so these inputs pass the length and digit checks and
        // reach decryption.
        std::string hex(size_t(32 * (1 + rng() % 4)), '0');
        for (char& c : hex)
            c = digits[rng() % 22];
        inputs.push_back(hex);
        std::string noise(rng() % 80, '\0');
        for (char& c : noise)
            c = char(rng());
        inputs.push_back(noise);
        std::string mutated = good;
        // The new digit may equal the old one or still decode, so the number of accepted inputs
        // has only a lower bound.
        mutated[rng() % mutated.size()] = digits[rng() % 16];
        inputs.push_back(mutated);
    }
    int accepted = 0;
    for (const std::string& in : inputs) {
        std::string plain;
        if (CWinAES_DUD::s_F_b_Decrypt(in, plain)) {
            ++accepted;
            // An accepted input may decode to a text nobody chose, so only its encoding can be
            // checked.
            EXPECT_TRUE(isValidUtf8(plain));
        } else {
            EXPECT_EQ(plain, "");
        }
    }
    EXPECT_GE(accepted, 2);   // the empty text and the whole stored form
}
