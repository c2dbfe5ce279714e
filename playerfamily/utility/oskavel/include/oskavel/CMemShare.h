#pragma once
// A named shared-memory block that keeps its usable size inside itself, so a process that only
// opens it by name learns the size. Layout: bytes 0..3 the usable size (32-bit little-endian),
// the usable area from byte 4; a block made here is size + 4 bytes. The block lives while any
// process holds it (platform/SharedMemory.h).
//
// Within one process each name is mapped once: further objects for the name share the mapping
// through a process-wide list with use counts, and the last of them to close unmaps it. The list
// is locked for the whole look-up and creation, so two threads creating one name get one record.
// The contents are not locked: writers and readers coordinate by their own means. Move-only
// (a copy would close one mapping twice).

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <string>

namespace MyLib {

class OSKAVEL_EXPORT CMemShare {
public:
    static constexpr DWORD kPrefixBytes = 4;

    // Closed.
    CMemShare() = default;
    // m_S_CreateSM when `size` is not 0 and `name` not empty.
    CMemShare(DWORD size, const char* name);
    // m_S_OpenSM when `name` is not empty.
    explicit CMemShare(const char* name);
    ~CMemShare();
    CMemShare(CMemShare&& other) noexcept;
    CMemShare& operator=(CMemShare&& other) noexcept;
    CMemShare(const CMemShare&) = delete;
    CMemShare& operator=(const CMemShare&) = delete;

    // Takes this process's mapping of `name` when there is one (its size stays), else opens the
    // block or makes it with `size` usable bytes; only the maker writes the size prefix. 0, or -1
    // (closed) for an empty name, one with "/", a size of 0 or when the block cannot be mapped.
    // An open object is closed first.
    int m_S_CreateSM(DWORD size, const char* name);
    // Takes this process's mapping or opens an existing block; 0, or -1 when none exists, it
    // cannot be mapped, or its prefix claims more than the block holds.
    int m_S_OpenSM(const char* name);
    // Copies `length` bytes to the usable area + `offset`; -1 (nothing copied) when closed, for
    // null data, or when the range passes the size in the prefix or the block's real size.
    int m_F_n_WriteSM(const void* data, DWORD length, DWORD offset);
    // Releases this object's use; the last use unmaps. The object is closed afterwards.
    void m_S_CloseSM();

    int m_F_n_IsOpen() const { return m_pView ? 1 : 0; }
    // The size in the prefix (0 when closed).
    DWORD m_F_n_Get_SM_Size() const;
    const std::string& m_F_s_Get_SM_Name() const { return m_strName; }
    // The usable area (null when closed).
    BYTE* m_F_b_Get_SM_Pointer() const { return m_pView ? m_pView + kPrefixBytes : nullptr; }

private:
    int take(DWORD size, const char* name, bool create);

    void* m_pRecord = nullptr; // this object's use of a record of the process-wide list
    std::string m_strName;
    BYTE* m_pView = nullptr;   // the start of the block (the prefix)
};

} // namespace MyLib
