#pragma once
// The language lookup: one loaded language file answering keys. The text of a key is the attribute
// "str" of the root's child named by the key; a missing file, element or attribute gives the
// caller's English default. Lookups only read the document.

#include <consoleshared/HalvernExport.h>

#include <common/CXmlObj.h>

#include <cstdint>
#include <string>
#include <string_view>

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

namespace dud::consoleshared {

// The language file every program of the console family falls back to.
inline constexpr const char* kEnglishLanguageFile = "lang_eng.xml";

// The file of the program's "Language" folder that a language name (system.xml's "Language")
// stands for: the name itself when it is a plain file name (platform::isPlainFileName: not "",
// "." or "..", no '/', '\' or NUL), else the English file, with a diagnostic line. So no name
// points a load at the folder itself or out of it. The console and the console player both ask
// this; a name that passes may still name no file, which each program answers with English too.
HALVERN_EXPORT std::string languageFileName(std::string_view name);

} // namespace dud::consoleshared
