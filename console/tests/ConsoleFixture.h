#pragma once
// Fixture files of the console tests: system.xml documents in console/tests/fixtures/ whose
// "{{enc:text}}" places are written as the stored-password form of `text` when installed.

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CWinAES_DUD.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>
#include <testsupport/SystemXmlScope.h>
#include <testsupport/TestEnvironment.h>

#include <fstream>
#include <sstream>
#include <string>

namespace dud::test {

inline std::string fixtureDir() { return sourceDir() + "/console/tests/fixtures/"; }

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture's text with its "{{enc:...}}" places enciphered.
inline std::string fixtureText(const std::string& name) {
    std::string text = readText(fixtureDir() + name);
    for (size_t at = text.find("{{enc:"); at != std::string::npos; at = text.find("{{enc:", at)) {
        const size_t end = text.find("}}", at);
        const std::string plain = text.substr(at + 6, end - at - 6);
        const std::string stored = CWinAES_DUD::s_F_s_Encrypt(plain);
        text.replace(at, end + 2 - at, stored);
        at += stored.size();
    }
    return text;
}

inline std::string systemXmlFile() { return systemXmlPath(); }

// Writes the fixture as the configuration's system.xml ("" removes it) and makes the environment
// load it again on its next use.
inline void installFixture(const std::string& name) { replaceSystemXml(name.empty() ? std::string() : fixtureText(name)); }

// The saved system.xml as a document (closed when missing).
inline CXmlObj savedXml() {
    CXmlObj xml;
    xml.m_F_b_LoadXMLFile(systemXmlFile());
    return xml;
}

inline std::string recordAccount(const nsDUD::stDef_SYS_INFO* sys) { return CSFunc::s_F_s_UnicodeToUtf8(sys->szAccount.get()); }
inline std::string recordRights(const nsDUD::stDef_SYS_INFO* sys) { return CSFunc::s_F_s_UnicodeToUtf8(sys->szRights.get()); }

// The console's system record in the shared memory (made when there is none yet).
inline nsDUD::stDef_SYS_INFO* record() { return CAppEnv::s_objEnv.m_F_p_GetShmSystem(true); }

} // namespace dud::test
