/*
 * Reads and writes typed registry values below one root key, which is joined with a sub key for
 * each call. Reads go through readFixed and writes through write. The reading methods that take a
 * default seed the result with it and then let the plain read overwrite it, so a failed read needs
 * no separate branch. Write failures are logged and not returned to the caller.
 */
#include <sarnoth/CMyRegKey.h>

#include <oskavel/MyFunc.h>
#include <oskavel/MyReg.h>

#include <cstring>
#include <vector>

namespace MyLib {

CMyRegKey::CMyRegKey() : m_strRoot("SOFTWARE\\VUVARI") {}

std::string CMyRegKey::m_F_s_GetMainkey(bool shortForm) const {
    if (!shortForm)
        return m_strRoot + '\\';
    // The short form keeps the part after the last backslash. For a root without one, rfind gives
    // npos, and npos + 1 wraps to 0, so the whole root is used.
    return m_strRoot.substr(m_strRoot.rfind('\\') + 1) + '\\';
}

std::string CMyRegKey::m_F_s_GetSubkey(const char* subKey) const {
    // A null sub key yields the root with a trailing backslash.
    return m_strRoot + '\\' + (subKey ? subKey : "");
}

// Passes a null data buffer to ask for the size alone; a failed query counts as size 0.
unsigned long CMyRegKey::m_F_n_GetValueSize(const char* subKey, const char* value) const {
    DWORD size = 0;
    if (g_F_RegGetKeyValue(m_F_s_GetSubkey(subKey).c_str(), 0, value, nullptr, &size) != kErrorSuccess)
        return 0;
    return size;
}

bool CMyRegKey::readFixed(const char* subKey, const char* value, void* buffer, unsigned long size) const {
    if (!buffer)
        return false;
    return g_F_RegGetKeyValue(m_F_s_GetSubkey(subKey).c_str(), 0, value, static_cast<BYTE*>(buffer),
                              static_cast<DWORD>(size)) == kErrorSuccess;
}

void CMyRegKey::m_S_Read(const char* subKey, const char* value, void* buffer, unsigned long size) const {
    readFixed(subKey, value, buffer, size);
}

void CMyRegKey::m_S_ReadSZ(const char* subKey, const char* value, char* buffer, unsigned long size) const {
    readFixed(subKey, value, buffer, size);
}

void CMyRegKey::m_S_ReadSZ(const char* subKey, const char* value, std::string& out) const {
    const unsigned long size = m_F_n_GetValueSize(subKey, value);
    // Text is stored with its terminator, so "ab" takes 3 bytes and an empty text 1. Sizes 0 and 1
    // leave the output as it was, which keeps a caller's default in place.
    if (size < 2)
        return;
    std::vector<char> buffer(size);
    if (!readFixed(subKey, value, buffer.data(), size))
        return;
    // Stops at the first terminator, or at the stored size when the data has none.
    out.assign(buffer.data(), strnlen(buffer.data(), size));
}

std::string CMyRegKey::m_F_s_ReadSZ(const char* subKey, const char* value, const char* defaultText) const {
    std::string out = defaultText ? defaultText : "";
    m_S_ReadSZ(subKey, value, out);
    return out;
}

void CMyRegKey::m_S_ReadDWORD(const char* subKey, const char* value, int& out) const {
    readFixed(subKey, value, &out, sizeof(int32_t));
}

void CMyRegKey::m_S_ReadDWORD(const char* subKey, const char* value, unsigned long& out) const {
    // unsigned long may be 8 bytes wide, so a 4-byte read straight into it would leave the other
    // half unset. The 32-bit temporary also keeps the output unchanged on failure.
    uint32_t number = 0;
    if (readFixed(subKey, value, &number, sizeof number))
        out = number;
}

unsigned long CMyRegKey::m_F_n_ReadDWORD(const char* subKey, const char* value, unsigned long defaultValue) const {
    unsigned long out = defaultValue;
    m_S_ReadDWORD(subKey, value, out);
    return out;
}

void CMyRegKey::m_S_ReadQWORD(const char* subKey, const char* value, int64_t& out) const {
    readFixed(subKey, value, &out, sizeof out);
}

void CMyRegKey::m_S_ReadQWORD(const char* subKey, const char* value, uint64_t& out) const {
    readFixed(subKey, value, &out, sizeof out);
}

uint64_t CMyRegKey::m_F_n_ReadQWORD(const char* subKey, const char* value, uint64_t defaultValue) const {
    uint64_t out = defaultValue;
    m_S_ReadQWORD(subKey, value, out);
    return out;
}

void CMyRegKey::write(const char* subKey, DWORD type, const char* value, const void* data,
                      unsigned long size) const {
    if (g_F_RegWrite(m_F_s_GetSubkey(subKey).c_str(), type, value, static_cast<const BYTE*>(data),
                     static_cast<DWORD>(size)) != kErrorSuccess)
        g_S_Debug("CMyRegKey: cannot write %s\\%s", m_F_s_GetSubkey(subKey).c_str(), value ? value : "");
}

void CMyRegKey::m_S_Write(const char* subKey, const char* value, const void* data, unsigned long size) const {
    write(subKey, kRegNone, value, data, size);
}

void CMyRegKey::m_S_WriteSZ(const char* subKey, const char* value, const char* text) const {
    const char* t = text ? text : "";
    // The extra byte stores the terminator. A null text is written like an empty one, as a single
    // byte, which m_S_ReadSZ later treats as no text.
    write(subKey, kRegSz, value, t, std::strlen(t) + 1);
}

void CMyRegKey::m_S_WriteDWORD(const char* subKey, const char* value, unsigned long number) const {
    // Only the low 32 bits are stored: 4294967297 is written as 1.
    const auto n = static_cast<uint32_t>(number);
    write(subKey, kRegDword, value, &n, sizeof n);
}

void CMyRegKey::m_S_WriteQWORD(const char* subKey, const char* value, uint64_t number) const {
    write(subKey, kRegQword, value, &number, sizeof number);
}

void CMyRegKey::m_S_CopyKey(const char* sourceSubKey, const char* targetSubKey) const {
    g_F_RegCopyKey(m_F_s_GetSubkey(sourceSubKey).c_str(), m_F_s_GetSubkey(targetSubKey).c_str());
}

void CMyRegKey::m_S_DelKey(const char* subKey) const {
    if (!g_F_RegDelKey(m_F_s_GetSubkey(subKey).c_str()))
        g_S_Debug("CMyRegKey: cannot delete %s", m_F_s_GetSubkey(subKey).c_str());
}

void CMyRegKey::m_S_DelKeyValue(const char* subKey, const char* value) const {
    // Only a denied access is logged; other results pass silently.
    if (g_F_RegDelKeyValue(m_F_s_GetSubkey(subKey).c_str(), value) == kErrorAccessDenied)
        g_S_Debug("CMyRegKey: cannot delete %s\\%s", m_F_s_GetSubkey(subKey).c_str(), value ? value : "");
}

} // namespace MyLib
