#pragma once
// The player family's owned byte buffer, in which frames, packets and replies pass between its
// libraries: a pointer and a 32-bit size, the buffer allocated and freed inside Oskavel.
// Move-only: a copy would give two owners of one buffer.

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

namespace MyLib {

class OSKAVEL_EXPORT CMemManage {
public:
    CMemManage() = default;
    // `size` bytes (contents undefined); empty for 0 or when the allocation fails.
    explicit CMemManage(unsigned size);
    ~CMemManage();
    CMemManage(CMemManage&& other) noexcept;
    CMemManage& operator=(CMemManage&& other) noexcept;
    CMemManage(const CMemManage&) = delete;
    CMemManage& operator=(const CMemManage&) = delete;

    // Keeps buffer and contents when `size` is the current size, else a new buffer of `size`
    // bytes. Null, and the object empty, when the allocation fails or `size` is 0.
    BYTE* m_F_p_MemAlloc(unsigned size);
    // As m_F_p_MemAlloc: 0, or -1 (object empty) when the allocation fails. 0 bytes on an empty
    // object is 0 without allocating.
    int m_F_n_MemAlloc(unsigned size);
    // Resizes a held buffer keeping its first min(old, new) bytes; allocates when empty. When
    // the resize fails the old buffer and size stay.
    void m_S_MemReAlloc(unsigned size);
    // Frees the buffer; harmless when empty.
    void m_S_DelMem();
    void m_S_ZeroMem();

    BYTE* m_F_b_GetMemPoint() const { return m_pBuffer; }
    BYTE* m_F_p_GetMemPoint() const { return m_pBuffer; }
    char* m_F_s_GetString() const { return reinterpret_cast<char*>(m_pBuffer); }
    unsigned m_F_n_GetMemSize() const { return m_nSize; }

    // Copies `count` bytes to `position`: 0, or -1 (nothing copied) when the range leaves the
    // buffer.
    int m_F_n_MemCopy(const BYTE* source, unsigned count, unsigned position);

private:
    BYTE* m_pBuffer = nullptr;
    unsigned m_nSize = 0;
};

} // namespace MyLib
