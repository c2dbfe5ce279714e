/*
 * Wraps the global ::CXmlObj document and adds its own rules on what counts as present. Reads fall
 * back to a default, and a marker string tells a missing attribute from an empty one. Reading an
 * attribute creates the missing elements of its path, so even a get can change the document.
 * m_F_b_SetValue writes only to attributes that exist, while m_F_b_SetAttribute has no such check.
 */
#include <oskavel/CXmlObj.h>

#include <common/CXmlObj.h>

#include <QString>

#include <algorithm>
#include <cstring>
#include <utility>

namespace MyLib {

namespace {
// A control character cannot stand in an XML attribute, so no attribute ever reads back as this.
const std::string kMissing = "\x01";

int copyOut(const std::string& text, char* buffer, int size) {
    // On 0 the buffer is left as it was, so callers must go by the returned length.
    if (text.empty())
        return 0;
    // Needs size of at least 1, which both callers check, or size - 1 would wrap to a huge value.
    // Ten bytes into a buffer of 8 copy 7 plus the terminator and return 7.
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
} // namespace

CXmlObj::CXmlObj() : m_pDoc(std::make_unique<::CXmlObj>()) {}
CXmlObj::~CXmlObj() = default;
// The source gets a new document, since the methods use m_pDoc unchecked.
CXmlObj::CXmlObj(CXmlObj&& other) noexcept : m_pDoc(std::exchange(other.m_pDoc, std::make_unique<::CXmlObj>())) {}
CXmlObj& CXmlObj::operator=(CXmlObj&& other) noexcept {
    if (this != &other)
        std::swap(m_pDoc, other.m_pDoc);
    return *this;
}

bool CXmlObj::m_F_b_LoadXMLFile(const std::string& path) {
    return m_pDoc->m_F_b_LoadXMLFile(path);
}

bool CXmlObj::m_F_b_LoadXML(const char* text) {
    if (!text) {
        m_pDoc->m_F_b_LoadXML("");
        return false;
    }
    return m_pDoc->m_F_b_LoadXML(text);
}

bool CXmlObj::m_F_b_LoadXML(const char16_t* text) {
    if (!text)
        return m_F_b_LoadXML(static_cast<const char*>(nullptr));
    return m_pDoc->m_F_b_LoadXML(QString::fromUtf16(text).toStdString());
}

bool CXmlObj::m_F_b_IsOpen() const {
    return m_pDoc->m_F_b_IsOpen();
}

int CXmlObj::m_F_n_GetValue(const std::string& path, const std::string& attr, std::string& value,
                            const std::string& defaultValue) {
    value = defaultValue;
    if (path.empty() || attr.empty() || !m_pDoc->m_F_b_IsOpen())
        return 0;
    std::string text;
    m_pDoc->m_F_n_GetText(path, text, "");   // creates the missing elements
    std::string found;
    m_pDoc->m_F_n_GetValue(path, attr, found, kMissing);
    // 0 is returned for a missing attribute and for an empty one; value tells them apart, holding
    // the default or the empty text.
    if (found == kMissing)
        return 0;
    value = found;
    return static_cast<int>(value.size());
}

int CXmlObj::m_F_n_GetValue(const std::string& path, const std::string& attr, char* buffer, int size,
                            const char* defaultText) {
    if (!buffer || size < 1)
        return 0;
    std::string value;
    m_F_n_GetValue(path, attr, value, defaultText ? defaultText : "");
    return copyOut(value, buffer, size);
}

int CXmlObj::m_F_n_GetText(const std::string& path, char* buffer, int size, const char* defaultText) {
    if (!buffer || size < 1)
        return 0;
    std::string value;
    m_pDoc->m_F_n_GetText(path, value, defaultText ? defaultText : "");
    return copyOut(value, buffer, size);
}

bool CXmlObj::m_F_b_SetValue(const std::string& path, const std::string& attr, const std::string& value) {
    if (path.empty() || attr.empty())
        return false;
    std::string current;
    // A length of 0 alone could be an existing empty attribute, so the marker must have come back
    // too before the write is refused.
    if (m_F_n_GetValue(path, attr, current, kMissing) == 0 && current == kMissing)
        return false;
    return m_pDoc->m_F_b_SetValue(path, attr, value);
}

bool CXmlObj::m_F_b_SetAttribute(const std::string& path, const std::string& attr, const std::string& value) {
    return !attr.empty() && m_pDoc->m_F_b_SetValue(path, attr, value);
}

bool CXmlObj::m_F_b_SetAttribute(const std::string& path, const std::string& attr, long value) {
    return !attr.empty() && m_pDoc->m_F_b_SetValue(path, attr, static_cast<int32_t>(value));
}

} // namespace MyLib
