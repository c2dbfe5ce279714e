#pragma once
// RC4 with a 128-bit key made from the MD5 hash of a pass phrase (what the CryptoAPI provider
// derives for such a key), over byte buffers and texts. With no pass phrase, or an empty one, the
// phrase of the setting "Crypt/PassPhrase" (store "PlayerUtilities") is used, "R-UVE Stock Word9"
// when unset, so a text enciphered anywhere without a phrase deciphers anywhere else.
//
// RC4 is a stream cipher: the cipher text is as long as the plain text and each operation starts
// a new key stream. Each operation's output stays in the object's own buffer (wiped when replaced)
// until the next operation of its kind, m_S_Uninit or destruction. Without a key (m_F_b_Init
// false) the operations give no output and a size of 0: plain text is never handed back as if
// it were enciphered. One object is used by one thread at a time. Move-only.

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <array>
#include <string>
#include <vector>

namespace MyLib {

class OSKAVEL_EXPORT CCrypt {
public:
    static constexpr const char* kDefaultPassPhrase = "R-UVE Stock Word9";
    static constexpr int kPieceBytes = 1000;   // data is enciphered in pieces of this size
    static constexpr int kEncSlackBytes = 1008; // the encipher output is length + this (1008 up to 1000)
    static constexpr int kDecSlackBytes = 1000; // the decipher output is length + this

    // m_F_b_Init with the pass phrase (the default phrase for the default constructor).
    CCrypt();
    explicit CCrypt(const char* passPhrase);
    ~CCrypt();
    CCrypt(CCrypt&&) noexcept;
    CCrypt& operator=(CCrypt&&) noexcept;
    CCrypt(const CCrypt&) = delete;
    CCrypt& operator=(const CCrypt&) = delete;

    // Uninitialises, then makes the key from `passPhrase` (null or empty: the default phrase).
    // False when RC4 or MD5 is not available here.
    bool m_F_b_Init(const char* passPhrase);
    // Wipes and frees both outputs and the key.
    void m_S_Uninit();

    // Enciphers `length` bytes into the encipher output (zero-filled past the cipher text); the
    // cipher length, or 0 (no output) without a key, for null data or a length below 1.
    int m_F_n_Encrypt(const BYTE* data, int length);
    // Deciphers into the decipher output, which ends with a zero byte; the plain length, or 0.
    int m_F_n_Decrypt(const BYTE* data, int length);

    BYTE* m_F_p_GetEncBuf() { return m_vEnc.empty() ? nullptr : m_vEnc.data(); }
    int m_F_n_GetEncBufSize() const { return m_nEncSize; }
    BYTE* m_F_p_GetDecBuf() { return m_vDec.empty() ? nullptr : m_vDec.data(); }
    int m_F_n_GetDecBufSize() const { return m_nDecSize; }

    // The text's bytes enciphered (deciphered) with `passPhrase`, taken as a zero-terminated
    // text: the result ends before the first zero byte of the output. Empty for a null or empty
    // text and when no key can be made.
    static void s_S_EncStr(const char* text, std::string& result, const char* passPhrase);
    static void s_S_DecStr(const char* text, std::string& result, const char* passPhrase);
    // The same into `buffer` of `size` bytes; a result that does not fit leaves an empty text.
    // Nothing for a null buffer or a size below 1.
    static void s_S_EncStr(const char* text, char* buffer, int size, const char* passPhrase);
    static void s_S_DecStr(const char* text, char* buffer, int size, const char* passPhrase);

private:
    int run(const BYTE* data, int length, std::vector<BYTE>& out, int& outSize, size_t capacity,
            bool encrypt);

    bool m_bInit = false;
    std::array<BYTE, 16> m_aKey {};
    std::vector<BYTE> m_vEnc;
    int m_nEncSize = 0;
    std::vector<BYTE> m_vDec;
    int m_nDecSize = 0;
};

// s_S_EncStr, then its bytes as upper-case hexadecimal digits (empty for an empty text).
OSKAVEL_EXPORT void g_S_EncStrHex(const char* text, std::string& result, const char* passPhrase);
OSKAVEL_EXPORT void g_S_EncStrHex(const char* text, char* buffer, int size, const char* passPhrase);
// The hexadecimal digits as bytes (up to the first zero byte), deciphered by s_S_DecStr.
OSKAVEL_EXPORT void g_S_DecStrHex(const char* hex, std::string& result, const char* passPhrase);
OSKAVEL_EXPORT void g_S_DecStrHex(const char* hex, char* buffer, int size, const char* passPhrase);

} // namespace MyLib
