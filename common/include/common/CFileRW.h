#pragma once
// A small binary file reader and writer with four open types. Every open lets other openers
// read the file but not write it: a second opener that wants to write fails while the file is
// held, and nobody opens a file that a writer holds.

#include <common/TundrelExport.h>

#include <platform/BinaryFile.h>

#include <cstdint>
#include <string>
#include <string_view>

class TUNDREL_EXPORT CFileRW {
public:
    enum emDef_OpenType {
        emVal_ReadOnly = 0,        // any value other than 1-3 means this
        emVal_ReadWrite = 1,       // must exist, opened as it is
        emVal_CreateAlways = 2,    // emptied when it exists, else created
        emVal_OpenAlways = 3       // kept when it exists, else created
    };

    CFileRW() = default;
    // Opens `name` (UTF-8) as m_F_n_Open does when it is not empty; otherwise stays closed.
    CFileRW(const char* name, int type);
    virtual ~CFileRW() = default;
    CFileRW(const CFileRW&) = delete;
    CFileRW& operator=(const CFileRW&) = delete;

    // Closes a file that is open, then opens `name` with the type's mode; 1 when opened, else 0
    // (object closed, with a diagnostic line).
    int m_F_n_Open(const char* name, int type);
    // The same for a UTF-16 name.
    int m_F_n_Open(std::u16string_view name, int type);
    void m_S_Close();
    // Writes the bytes at the current position when open and writable; otherwise nothing. A write
    // that fails at the system leaves a diagnostic line.
    void m_S_Write(const void* data, uint32_t count);
    // The number of bytes read (0 on a failure at the system); 0xFFFFFFFF when closed.
    uint32_t m_F_n_Read(void* buffer, uint32_t count);
    // origin 0 start, 1 current position, 2 end; the new position, 0xFFFFFFFF when closed or when
    // the position is refused (before the start, unknown origin).
    uint64_t m_F_n_Seek(int64_t offset, int origin);
    int m_F_b_IsOpen() const { return m_objFile.isOpen() ? 1 : 0; }

private:
    int m_bWritable = 0;
    dud::platform::BinaryFile m_objFile;
};
