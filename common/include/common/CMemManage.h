#pragma once
// An owned byte buffer handed between the libraries: a caller creates one, a library fills it
// (an HTTP reply, a frame, a setting document), the caller reads it and it frees itself. All
// allocation happens inside Tundrel, so one heap serves every library.

#include <common/TundrelExport.h>

#include <cstdint>

class TUNDREL_EXPORT CMemManage {
public:
    CMemManage() = default;
    // Allocates `size` bytes when above 0; empty on size 0 or allocation failure.
    explicit CMemManage(uint64_t size);
    ~CMemManage();
    CMemManage(const CMemManage&) = delete;
    CMemManage& operator=(const CMemManage&) = delete;

    // The buffer unchanged when `size` equals the current size; otherwise frees it and allocates
    // `size` bytes (contents undefined). Null, and the object empty, on failure or size 0.
    uint8_t* m_F_p_MemAlloc(uint64_t size);
    void m_S_DelMem();
    // Sets every byte to 0.
    void m_S_ZeroMem();

    uint8_t* m_F_p_GetMemPoint() const { return m_pBuffer; }
    char* m_F_p_GetStrCHAR() const { return reinterpret_cast<char*>(m_pBuffer); }
    char16_t* m_F_p_GetStrWCHAR() const { return reinterpret_cast<char16_t*>(m_pBuffer); }
    uint64_t m_F_n_GetMemSize() const { return m_nSize; }

    // Copies `count` bytes between two places; the object's buffer is not involved.
    static void m_S_MemCopy(void* dest, const void* src, uint64_t count);
    // Copies `count` bytes into the buffer at `offset`; the count, or -1 (nothing copied) when the
    // range does not lie inside the buffer.
    int32_t m_F_n_MemCopy(const void* src, uint64_t count, uint64_t offset);
    // Copies `count` bytes of `src` from `srcOffset` to `offset`; the count, or -1 when either
    // range does not lie inside its buffer.
    int32_t m_F_n_MemCopy(const CMemManage& src, uint64_t srcOffset, uint64_t count, uint64_t offset);

private:
    uint8_t* m_pBuffer = nullptr;
    uint64_t m_nSize = 0;
};
