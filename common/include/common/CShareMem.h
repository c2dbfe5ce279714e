#pragma once
// A view of a named block of memory that every process of the console family can open by the
// same name; the base of the shared channels and records. The block lives while any process
// holds a view of it and is read-write for all of them; nothing guards concurrent access, each
// field has one writing process (the layouts that use this class say which).

#include <common/TundrelExport.h>

#include <platform/SharedMemory.h>

#include <cstdint>
#include <string>

class TUNDREL_EXPORT CShareMem {
public:
    CShareMem() = default;
    // Unmaps the view when open.
    ~CShareMem() = default;
    CShareMem(const CShareMem&) = delete;
    CShareMem& operator=(const CShareMem&) = delete;

    // Closes what the object held, then opens the block `name` (UTF-8) of `size` bytes, creating
    // it zero-filled when it does not exist and `create` is set. An existing block is never
    // zeroed. 1 when a view exists afterwards; 0 (object closed) when the block is absent, smaller
    // than `size`, or cannot be made or mapped, or when `size` is not above 0. With
    // `processPrivate` the block is this process's alone and has no system name
    // (SharedMemory::openPrivate): always a new one, so nothing opens without `create`.
    int m_F_n_OpenShareMem(const std::string& name, int32_t size, bool create, bool processPrivate = false);
    int m_F_n_IsOpen() const { return m_objShm.isOpen() ? 1 : 0; }
    // Unmaps and clears the name; 1 when something was open, else 0. The recorded size stays.
    int m_S_CloseSM();
    // Sets the recorded size of bytes of the view to 0 (whole pages are handed back to the system).
    void m_S_ZeroMem();
    int32_t m_F_n_GetMemSize() const { return m_nSize; }
    // The read-write view of the whole block, null when closed.
    void* m_F_p_GetView() const { return m_objShm.data(); }
    // The name of the open block, empty when closed.
    const std::string& m_F_s_GetName() const { return m_strName; }

protected:
    // Zeroes [offset, offset + length) of the view (clipped to it); nothing when closed.
    void m_S_ZeroRange(size_t offset, size_t length);

private:
    std::string m_strName;
    int32_t m_nSize = 0;
    dud::platform::SharedMemory m_objShm;
};
