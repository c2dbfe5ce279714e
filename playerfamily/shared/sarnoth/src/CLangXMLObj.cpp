/*
 * Looks up language text by key under the "str" name of an XML object, passing the caller's
 * default along with the lookup.
 */
#include <sarnoth/CLangXMLObj.h>

namespace MyLib {

int CLangXMLObj::m_F_n_GetLangStr(const std::string& key, std::string& out, const std::string& defaultText) {
    out = defaultText;
    m_oXml.m_F_n_GetValue(key, "str", out, defaultText);
    return static_cast<int>(out.size());
}

int CLangXMLObj::m_F_n_GetLangStr(const std::string& key, char* buffer, int size, const char* defaultText) {
    return m_oXml.m_F_n_GetValue(key, "str", buffer, size, defaultText);
}

} // namespace MyLib
