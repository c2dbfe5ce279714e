#include <consoleshared/CLangXMLObj.h>

#include <platform/Debug.h>
#include <platform/PathParts.h>

#include <cstring>

CLangXMLObj::CLangXMLObj() = default;

CLangXMLObj::~CLangXMLObj() = default;

int32_t CLangXMLObj::m_F_n_GetLangStr(const std::string& key, std::string& out,
                                      const std::string& defaultText) const {
    m_xmlLang.m_F_n_GetValue("/root/" + key, "str", out, defaultText);
    return out.size() > size_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(out.size());
}

int32_t CLangXMLObj::m_F_n_GetLangStr(const std::string& key, char* buffer, int32_t size,
                                      const char* defaultText) const {
    if (!buffer || size <= 0)
        return 0;
    std::string text;
    m_F_n_GetLangStr(key, text, defaultText ? std::string(defaultText) : std::string());
    if (text.empty())
        return 0;
    size_t n = text.size();
    if (n >= size_t(size)) {
        // Cut before a UTF-8 continuation byte, so the text stays whole characters.
        n = size_t(size) - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        dud::platform::debugLine("CLangXMLObj: the text of \"" + key + "\" is cut to fit its buffer");
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

namespace dud::consoleshared {

std::string languageFileName(std::string_view name) {
    if (platform::isPlainFileName(name))
        return std::string(name);
    platform::debugLine("the language \"" + std::string(name.substr(0, name.find('\0'))) +
                        "\" is not a file name; English is used");
    return kEnglishLanguageFile;
}

} // namespace dud::consoleshared
