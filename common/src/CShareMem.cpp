/*
 * Opens, zeroes and closes one named block of shared memory on top of SharedMemory. An open first
 * closes whatever was held before, and zeroing does nothing while no block is open.
 */
#include <common/CShareMem.h>

using dud::platform::SharedMemory;

int CShareMem::m_F_n_OpenShareMem(const std::string& name, int32_t size, bool create, bool processPrivate) {
    m_S_CloseSM();
    // A private block can only be asked for together with create. A refused call has still closed
    // the previous block.
    if (size <= 0 || (processPrivate && !create))
        return 0;
    const SharedMemory::Result r = processPrivate ? m_objShm.openPrivate(name, static_cast<size_t>(size))
                                                  : m_objShm.open(name, static_cast<size_t>(size), create);
    if (r != SharedMemory::Result::Opened && r != SharedMemory::Result::Created)
        return 0;
    // A created block is zero-filled by the system, page by page as it is first touched.
    m_strName = name;
    m_nSize = size;
    return 1;
}

int CShareMem::m_S_CloseSM() {
    const bool wasOpen = m_objShm.isOpen();
    m_objShm.close();
    m_strName.clear();
    return wasOpen ? 1 : 0;
}

void CShareMem::m_S_ZeroMem() {
    m_S_ZeroRange(0, static_cast<size_t>(m_nSize));
}

void CShareMem::m_S_ZeroRange(size_t offset, size_t length) {
    if (m_objShm.isOpen())
        m_objShm.zeroRange(offset, length);
}
