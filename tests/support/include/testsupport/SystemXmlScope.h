#pragma once
// The console family's system.xml in a test: written to the configuration folder (or removed)
// with the environment's copy in memory dropped, so the next reader loads the file. A scope gives
// both back when it ends (no file, no copy), so a later test of the same process starts from the
// configuration a new process finds.

#include <consoleshared/CEnvObj.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace dud::test {

inline std::string systemXmlPath() { return CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "system.xml"; }

// `text` as the configuration's system.xml; "" removes the file.
inline void replaceSystemXml(const std::string& text) {
    std::remove(systemXmlPath().c_str());
    if (!text.empty())
        std::ofstream(systemXmlPath(), std::ios::binary) << text;
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Close();
}

class SystemXmlScope {
public:
    explicit SystemXmlScope(const std::string& text = {}) { replaceSystemXml(text); }
    ~SystemXmlScope() { replaceSystemXml({}); }
    SystemXmlScope(const SystemXmlScope&) = delete;
    SystemXmlScope& operator=(const SystemXmlScope&) = delete;
};

} // namespace dud::test
