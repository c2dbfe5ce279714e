// The console's language lookup over an arbitrary language document: every lookup answers the
// document's text or the default, and a copy never passes the caller's buffer.
#include <consoleshared/CLangXMLObj.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CLangXMLObj lang;
    lang.m_xmlLang.m_F_b_LoadXML(std::string(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"Yes", "IDS_LOGIN", "", "root", "a/b", "@str"}) {
        std::string out;
        if (lang.m_F_n_GetLangStr(key, out, "default") != int32_t(out.size()))
            std::abort();
        char buffer[12];
        std::memset(buffer, 0x55, sizeof buffer);
        if (lang.m_F_n_GetLangStr(key, buffer, sizeof buffer, "default") >= int32_t(sizeof buffer))
            std::abort();
    }
    return 0;
}
