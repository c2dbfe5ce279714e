#pragma once
// The player family's XML document: the console family's document (common/CXmlObj.h, same path
// rule and UTF-8 texts) with the player family's differences: reading an attribute creates the
// missing elements of its path, m_F_b_SetValue only changes an attribute that exists, and the
// creating setters are called m_F_b_SetAttribute. Move-only; one thread at a time.

#include <oskavel/OskavelExport.h>

#include <memory>
#include <string>

class CXmlObj;

namespace MyLib {

class OSKAVEL_EXPORT CXmlObj {
public:
    CXmlObj();
    ~CXmlObj();
    CXmlObj(CXmlObj&& other) noexcept;
    CXmlObj& operator=(CXmlObj&& other) noexcept;
    CXmlObj(const CXmlObj&) = delete;
    CXmlObj& operator=(const CXmlObj&) = delete;

    // True and open when the file parses; a syntax error leaves the object closed.
    bool m_F_b_LoadXMLFile(const std::string& path);
    // A whole document from memory (UTF-8, or UTF-16 without its byte-order mark); true and open
    // only when it parses, otherwise closed. Null text is false.
    bool m_F_b_LoadXML(const char* text);
    bool m_F_b_LoadXML(const char16_t* text);
    bool m_F_b_IsOpen() const;

    // value = default; with a non-empty path and attribute the path's missing elements are
    // created and value becomes the attribute when it exists. The length of value when found
    // (0 for an empty attribute), else 0.
    int m_F_n_GetValue(const std::string& path, const std::string& attr, std::string& value,
                       const std::string& defaultValue);
    // The same into `buffer` (at most size - 1 bytes, zero-terminated); the length copied. 0 and
    // nothing read for a null buffer or size below 1; 0 and the buffer unchanged for an empty text.
    int m_F_n_GetValue(const std::string& path, const std::string& attr, char* buffer, int size,
                       const char* defaultText);
    // The element's text (the path is created when missing) into `buffer`, as above.
    int m_F_n_GetText(const std::string& path, char* buffer, int size, const char* defaultText);
    // Changes an attribute that exists (the path's elements are created); false for an empty path
    // or attribute name, and for a missing attribute, which is not added.
    bool m_F_b_SetValue(const std::string& path, const std::string& attr, const std::string& value);
    // Sets the attribute, creating it and the path's elements; an empty path is the root element.
    // False for an empty attribute name.
    bool m_F_b_SetAttribute(const std::string& path, const std::string& attr, const std::string& value);
    bool m_F_b_SetAttribute(const std::string& path, const std::string& attr, long value);

    // The console family's document underneath, for the operations not repeated here.
    ::CXmlObj& m_F_r_Doc() { return *m_pDoc; }

private:
    std::unique_ptr<::CXmlObj> m_pDoc;
};

} // namespace MyLib
