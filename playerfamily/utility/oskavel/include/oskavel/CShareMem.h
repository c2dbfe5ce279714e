#pragma once
// The player family's named shared memory: a view of a block that every process of the user can
// open by name (platform/SharedMemory.h gives the lifetime: the block lives while any process
// holds it). Names are plain ("SYS_INFO", "VP003"); a name with "/" is refused.
//
// Move-only. One object is opened and closed by one thread at a time; m_F_p_GetView may be read
// from any thread (it is published after the block is mapped).

#include <oskavel/OskavelExport.h>

#include <atomic>
#include <memory>
#include <string>

class CShareMem;

namespace MyLib {

class OSKAVEL_EXPORT CShareMem {
public:
    // Closed.
    CShareMem();
    // Unmaps an open view.
    virtual ~CShareMem();
    CShareMem(CShareMem&& other) noexcept;
    CShareMem& operator=(CShareMem&& other) noexcept;
    CShareMem(const CShareMem&) = delete;
    CShareMem& operator=(const CShareMem&) = delete;

    // Closes first, then opens the block `name` of `size` bytes, creating it zero-filled when it
    // does not exist and `create` is set. 1 when mapped; 0 (closed) when absent, when an existing
    // block is smaller than `size`, for a name with "/" or an empty one, or when size <= 0. With
    // `processPrivate` the block is this process's alone, with no name on the system (always a
    // new one: nothing opens without `create`).
    int m_F_n_OpenShareMem(const char* name, int size, bool create, bool processPrivate = false);
    // Unmaps; 1, or 0 when nothing was open.
    int m_S_CloseSM();
    // Fills the size bytes with 0 for every holder; nothing when closed.
    void m_S_ZeroMem();
    int m_F_n_IsOpen() const { return m_F_p_GetView() ? 1 : 0; }
    // The size given at opening.
    long m_F_n_GetMemSize() const { return m_nSize; }
    // The view, null while closed.
    void* m_F_p_GetView() const { return m_pView.load(std::memory_order_acquire); }
    const std::string& m_F_s_GetName() const { return m_strName; }

private:
    std::string m_strName;
    std::atomic<void*> m_pView {nullptr};
    long m_nSize = 0;
    std::unique_ptr<::CShareMem> m_pShm;
};

} // namespace MyLib
