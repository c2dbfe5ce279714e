#include <console/CUserManagement.h>

#include <console/CCMSApp.h>
#include <console/SystemXml.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CWinAES_DUD.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>
#include <platform/SettingsStore.h>

#include <vector>

namespace {

constexpr const char* kUsers = "/root/System/User";

// The user element names under /root/System/User, in document order.
std::vector<std::string> userNames(const CXmlObj& xml) {
    std::vector<std::string> keys;
    xml.m_F_n_GetChildKey(kUsers, keys);
    std::erase_if(keys, [](const std::string& k) { return k.empty() || k[0] == '#'; });
    return keys;
}

// The account is the text before the first ':', the password everything after it.
void splitData(const std::string& data, std::string& account, std::string& password) {
    const size_t colon = data.find(':');
    account = data.substr(0, colon);
    password = colon == std::string::npos ? std::string() : data.substr(colon + 1);
}

std::string nineRights(std::string privilege) {
    privilege.resize(CUserManagement::vs_nRights, '0');
    return privilege;
}

// The first user whose stored pair equals the given one; its Privilege into `rights`.
bool findUser(const CXmlObj& xml, const std::vector<std::string>& users, const std::string& account,
              const std::string& password, std::string& rights) {
    for (const std::string& user : users) {
        const std::string path = std::string(kUsers) + "/" + user;
        std::string storedAccount, storedPassword;
        splitData(CWinAES_DUD::s_F_s_Decrypt(xml.m_F_s_GetValue(path, "Data", "")), storedAccount, storedPassword);
        if (storedAccount == account && storedPassword == password) {
            rights = nineRights(xml.m_F_s_GetValue(path, "Privilege", CUserManagement::vs_sNoRights));
            return true;
        }
    }
    return false;
}

} // namespace

std::string CUserManagement::s_F_s_DefaultPassword() {
    dud::platform::SettingsStore store(CCMSApp::vs_sSettingsStore);
    return store.value("Login", "DefaultPassword", QStringLiteral("tessmor")).toString().toStdString();
}

void CUserManagement::s_S_CreateDefaultAccount(QWidget* parent) {
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
        const std::string user = std::string(kUsers) + "/U000";
        xml->m_F_b_SetValue(kUsers, "Count", 1);
        xml->m_F_b_SetValue(user, "Group", 0);
        xml->m_F_b_SetValue(user, "Data",
                            CWinAES_DUD::s_F_s_Encrypt(std::string(vs_sDefaultAccount) + ":" + s_F_s_DefaultPassword()));
        xml->m_F_b_SetValue(user, "Privilege", vs_sAllRights);
        xml->m_F_b_SetValue(user, "Remark", "");
    }
    dud::console::saveSystemXml(parent);
}

bool CUserManagement::s_F_b_CheckLogin(const std::string& account, const std::string& password, std::string& rights,
                                       QWidget* parent) {
    std::vector<std::string> users;
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        users = userNames(*CAppEnv::s_objEnv.m_F_p_GetMemSysXML());
        if (!users.empty())
            return findUser(*CAppEnv::s_objEnv.m_F_p_GetMemSysXML(), users, account, password, rights);
    }
    s_S_CreateDefaultAccount(parent);
    if (account == vs_sDefaultAccount && password == s_F_s_DefaultPassword()) {
        rights = vs_sAllRights;
        return true;
    }
    return false;
}

bool CUserManagement::s_F_b_AutoLogin(QWidget* parent) {
    std::string account, password;
    std::vector<std::string> users;
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        const CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
        if (xml->m_F_n_GetValueInt("/root/Login", "Auto", 0) == 0)
            return false;
        account = CWinAES_DUD::s_F_s_Decrypt(xml->m_F_s_GetValue("/root/Login", "AutoUID", ""));
        password = CWinAES_DUD::s_F_s_Decrypt(xml->m_F_s_GetValue("/root/Login", "AutoPWD", ""));
        users = userNames(*xml);
    }
    std::string rights;
    if (users.empty()) {
        s_S_CreateDefaultAccount(parent);
        if (account != vs_sDefaultAccount || password != s_F_s_DefaultPassword())
            return false;
        rights = vs_sAllRights;
    } else {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        if (!findUser(*CAppEnv::s_objEnv.m_F_p_GetMemSysXML(), users, account, password, rights))
            return false;
    }
    return s_F_b_WriteLogin(account, rights);
}

bool CUserManagement::s_F_b_WriteLogin(const std::string& account, const std::string& rights) {
    nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    if (!sys) {
        CSFunc::s_S_Debug("DUD: the shared system record is not available; the login is not recorded");
        return false;
    }
    // The record holds 31 characters and the terminator; a longer account is cut there.
    sys->szAccount.set(CSFunc::s_F_s_Utf8ToUnicode(account));
    sys->szRights.set(CSFunc::s_F_s_Utf8ToUnicode(nineRights(rights)), false);
    return true;
}

bool CUserManagement::s_F_b_WriteNoRights() {
    nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    if (!sys)
        return false;
    sys->szRights.set(u"000000000", false);
    return true;
}
