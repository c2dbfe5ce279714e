#pragma once
// The login checks of the console: the account and password against the users of system.xml
// ("/root/System/User/U%03d", attribute Data: "account:password" enciphered), the automatic login
// and the default account made when no user exists. GUI thread; they read and change the
// environment's in-memory system.xml and save it when they make the default account.

#include <QString>

#include <string>

class QWidget;

class CUserManagement {
public:
    static constexpr const char* vs_sDefaultAccount = "admin";
    static constexpr const char* vs_sAllRights = "111111111";
    static constexpr const char* vs_sNoRights = "000000000";
    static constexpr int vs_nRights = 9;

    // The default account's password: setting "DefaultPassword" of key "Login" in the console's
    // settings store, "tessmor" when unset.
    static std::string s_F_s_DefaultPassword();

    // True when a user of system.xml has exactly this account and password (the first in document
    // order wins); `rights` is then its Privilege, padded with '0' or cut to nine characters. With
    // no user at all the default account is made and saved first (a failed save is reported over
    // `parent`), and only the default pair matches, with all rights.
    static bool s_F_b_CheckLogin(const std::string& account, const std::string& password, std::string& rights,
                                 QWidget* parent = nullptr);

    // The automatic login of Login/Auto, AutoUID, AutoPWD: on a match the account and its rights are
    // written into the shared system record and true is returned; otherwise nothing is written.
    static bool s_F_b_AutoLogin(QWidget* parent = nullptr);

    // Writes the logged-in account (at most 31 characters) and the rights into the shared system
    // record; false when the record is not available.
    static bool s_F_b_WriteLogin(const std::string& account, const std::string& rights);
    // Writes nine '0' rights; the account stays.
    static bool s_F_b_WriteNoRights();

private:
    static void s_S_CreateDefaultAccount(QWidget* parent);
};
