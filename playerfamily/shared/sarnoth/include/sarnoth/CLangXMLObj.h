#pragma once
// A language document: the root element has one child per text key, the text in its "str"
// attribute. Move-only; one thread at a time.

#include <oskavel/CXmlObj.h>
#include <sarnoth/SarnothExport.h>

#include <string>

namespace MyLib {

class SARNOTH_EXPORT CLangXMLObj {
public:
    // out = default, then the key's text when the document has it; the length of out.
    int m_F_n_GetLangStr(const std::string& key, std::string& out, const std::string& defaultText);
    // A non-empty text is copied into `buffer` (cut to size - 1 bytes, zero-terminated) and its
    // copied length returned; otherwise 0 with the buffer as it was. A null default is "".
    int m_F_n_GetLangStr(const std::string& key, char* buffer, int size, const char* defaultText);
    CXmlObj& m_F_r_Xml() { return m_oXml; }

private:
    CXmlObj m_oXml;
};

} // namespace MyLib
