#pragma once
// The stored-password cipher: a password kept in system.xml is the upper-case hexadecimal text of
// the AES cipher text of its UTF-16LE code units and terminator. The key and initialisation vector
// texts are the settings "Key" and "IV" of group "StoredPassword" in the store "Halvern", whose
// defaults are the texts every earlier version used, so stored passwords stay readable.
// The static operations keep no state: any thread may call them at any time.

#include <consoleshared/HalvernExport.h>

#include <common/CWinAES.h>

#include <string>

class HALVERN_EXPORT CWinAES_DUD {
public:
    CWinAES_DUD();
    ~CWinAES_DUD();
    CWinAES_DUD(const CWinAES_DUD&) = delete;
    CWinAES_DUD& operator=(const CWinAES_DUD&) = delete;

    // The stored form of a UTF-8 password; "" for "" and (with a diagnostic line) when the text is
    // not valid UTF-8 or the cipher cannot be set up.
    static std::string s_F_s_Encrypt(const std::string& plain);
    // The password in a stored form; "" for "" and for a stored form that is not valid.
    static std::string s_F_s_Decrypt(const std::string& stored);
    // As s_F_s_Decrypt, telling a valid stored form (true) from one that is not: odd length,
    // a character that is not a hexadecimal digit, a wrong key or bad padding give false and an
    // empty `plain`, with a diagnostic line that never holds the secret.
    static bool s_F_b_Decrypt(const std::string& stored, std::string& plain);

private:
    CWinAES m_aes;
};
