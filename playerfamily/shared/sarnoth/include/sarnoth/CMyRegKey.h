#pragma once
// The player family's per-user settings below the root "SOFTWARE\VUVARI": callers name a sub key
// below the root and a value (MyReg.h says where they are kept). Reads leave the caller's target
// or default untouched when key or value is missing or does not fit the caller's buffer; writes
// and deletes that fail give a diagnostic line. Cheap to build; any thread.

#include <oskavel/MyLibTypes.h>
#include <sarnoth/SarnothExport.h>

#include <string>

namespace MyLib {

class SARNOTH_EXPORT CMyRegKey {
public:
    CMyRegKey();

    // short false: "SOFTWARE\VUVARI\"; short true: "VUVARI\".
    std::string m_F_s_GetMainkey(bool shortForm) const;
    // root + "\" + subKey.
    std::string m_F_s_GetSubkey(const char* subKey) const;
    // Bytes of the stored value; 0 when key or value is missing.
    unsigned long m_F_n_GetValueSize(const char* subKey, const char* value) const;

    void m_S_Read(const char* subKey, const char* value, void* buffer, unsigned long size) const;
    void m_S_ReadSZ(const char* subKey, const char* value, char* buffer, unsigned long size) const;
    // out keeps its content when the value is missing or shorter than 2 bytes.
    void m_S_ReadSZ(const char* subKey, const char* value, std::string& out) const;
    std::string m_F_s_ReadSZ(const char* subKey, const char* value, const char* defaultText) const;
    void m_S_ReadDWORD(const char* subKey, const char* value, int& out) const;
    void m_S_ReadDWORD(const char* subKey, const char* value, unsigned long& out) const;
    unsigned long m_F_n_ReadDWORD(const char* subKey, const char* value, unsigned long defaultValue) const;
    void m_S_ReadQWORD(const char* subKey, const char* value, int64_t& out) const;
    void m_S_ReadQWORD(const char* subKey, const char* value, uint64_t& out) const;
    uint64_t m_F_n_ReadQWORD(const char* subKey, const char* value, uint64_t defaultValue) const;

    // Untyped bytes (type 0).
    void m_S_Write(const char* subKey, const char* value, const void* data, unsigned long size) const;
    // The text and its terminating zero, as REG_SZ.
    void m_S_WriteSZ(const char* subKey, const char* value, const char* text) const;
    void m_S_WriteDWORD(const char* subKey, const char* value, unsigned long number) const;
    void m_S_WriteQWORD(const char* subKey, const char* value, uint64_t number) const;

    // Nothing happens when the source is missing or the target exists.
    void m_S_CopyKey(const char* sourceSubKey, const char* targetSubKey) const;
    void m_S_DelKey(const char* subKey) const;
    void m_S_DelKeyValue(const char* subKey, const char* value) const;
    // Does nothing (callers pass SYS_INFO_S::RegSubName).
    void m_S_SetSubName(const char*) {}

private:
    // Reads exactly into a fixed buffer; false (buffer untouched) when missing or too large.
    bool readFixed(const char* subKey, const char* value, void* buffer, unsigned long size) const;
    void write(const char* subKey, DWORD type, const char* value, const void* data, unsigned long size) const;

    std::string m_strRoot;
};

} // namespace MyLib
