/*
 * Wraps the global ::CShareMem in a movable object and publishes its view through an atomic
 * pointer. Every open starts with a close, so a refused or failed open leaves no view. The pointer
 * becomes null before the mapping is closed and is set only after name and size are stored.
 */
#include <oskavel/CShareMem.h>

#include <common/CShareMem.h>

#include <cstring>
#include <utility>

namespace MyLib {

CShareMem::CShareMem() : m_pShm(std::make_unique<::CShareMem>()) {}

CShareMem::~CShareMem() = default;

CShareMem::CShareMem(CShareMem&& other) noexcept
    : m_strName(std::move(other.m_strName)), m_pView(other.m_pView.exchange(nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)), m_pShm(std::exchange(other.m_pShm, nullptr)) {
    // The methods use m_pShm without a null check, so the moved-from object needs a new inner
    // object to stay usable.
    other.m_pShm = std::make_unique<::CShareMem>();
}

CShareMem& CShareMem::operator=(CShareMem&& other) noexcept {
    if (this != &other) {
        m_S_CloseSM();
        std::swap(m_strName, other.m_strName);
        m_pView.store(other.m_pView.exchange(nullptr));
        m_nSize = std::exchange(other.m_nSize, 0);
        std::swap(m_pShm, other.m_pShm);
    }
    return *this;
}

int CShareMem::m_F_n_OpenShareMem(const char* name, int size, bool create, bool processPrivate) {
    m_S_CloseSM();
    if (!name || !*name || std::strchr(name, '/'))
        return 0;
    if (!m_pShm->m_F_n_OpenShareMem(name, size, create, processPrivate))
        return 0;
    m_strName = name;
    m_nSize = size;
    m_pView.store(m_pShm->m_F_p_GetView(), std::memory_order_release);
    return 1;
}

int CShareMem::m_S_CloseSM() {
    m_pView.store(nullptr, std::memory_order_release);
    m_strName.clear();
    return m_pShm->m_S_CloseSM();
}

void CShareMem::m_S_ZeroMem() {
    m_pShm->m_S_ZeroMem();
}

} // namespace MyLib
