#pragma once
// The language lookup: one loaded language file answering keys. The text of a key is the attribute
// "str" of the root's child named by the key; a missing file, element or attribute gives the
// caller's English default. Lookups only read the document.

#include <consoleshared/HalvernExport.h>

#include <common/CXmlObj.h>

#include <cstdint>
#include <string>

class HALVERN_EXPORT CLangXMLObj {
public:
    CLangXMLObj();
    ~CLangXMLObj();

    // out = the text of `key`, or `defaultText`; the result is its length in bytes.
    int32_t m_F_n_GetLangStr(const std::string& key, std::string& out,
                             const std::string& defaultText) const;
    // Copies the text (or `defaultText`, "" when null) with its terminator into `buffer`; its length.
    // 0 and the buffer untouched when the buffer is null, `size` not positive or the text empty.
    // A text too long for the buffer is cut at a whole character.
    int32_t m_F_n_GetLangStr(const std::string& key, char* buffer, int32_t size,
                             const char* defaultText) const;

    // The language document; loaded by its owner, tested with m_F_b_IsOpen.
    CXmlObj m_xmlLang;
};
