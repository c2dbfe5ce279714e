/*
 * Owns one malloc block and its size, and frees it on destruction or when another block takes its
 * place. Every change of size goes through the allocation methods, which keep pointer and size in
 * step: without a block both are zero. Copies into the block are checked against that size.
 */
#include <oskavel/CMemManage.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace MyLib {

CMemManage::CMemManage(unsigned size) {
    m_F_p_MemAlloc(size);
}

CMemManage::~CMemManage() {
    m_S_DelMem();
}

CMemManage::CMemManage(CMemManage&& other) noexcept
    : m_pBuffer(std::exchange(other.m_pBuffer, nullptr)), m_nSize(std::exchange(other.m_nSize, 0)) {}

CMemManage& CMemManage::operator=(CMemManage&& other) noexcept {
    if (this != &other) {
        m_S_DelMem();
        m_pBuffer = std::exchange(other.m_pBuffer, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

BYTE* CMemManage::m_F_p_MemAlloc(unsigned size) {
    // Asking for the current size keeps the block with its old contents; a new block is not
    // zeroed.
    if (size == m_nSize && m_pBuffer)
        return m_pBuffer;
    m_S_DelMem();
    if (size == 0)
        return nullptr;
    m_pBuffer = static_cast<BYTE*>(std::malloc(size));
    if (m_pBuffer)
        m_nSize = size;
    return m_pBuffer;
}

int CMemManage::m_F_n_MemAlloc(unsigned size) {
    if (size == m_nSize)
        return 0;
    return m_F_p_MemAlloc(size) ? 0 : -1;
}

void CMemManage::m_S_MemReAlloc(unsigned size) {
    if (!m_pBuffer || m_nSize == 0) {
        m_F_n_MemAlloc(size);
        return;
    }
    if (size == 0) {
        m_S_DelMem();
        return;
    }
    // When realloc fails the old block is still valid, so pointer and size stay as they were. On
    // success the block may have moved, and earlier pointers into it no longer hold.
    if (auto* grown = static_cast<BYTE*>(std::realloc(m_pBuffer, size))) {
        m_pBuffer = grown;
        m_nSize = size;
    }
}

void CMemManage::m_S_DelMem() {
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nSize = 0;
}

void CMemManage::m_S_ZeroMem() {
    if (m_pBuffer)
        std::memset(m_pBuffer, 0, m_nSize);
}

int CMemManage::m_F_n_MemCopy(const BYTE* source, unsigned count, unsigned position) {
    // The sum is made in 64 bits: position 4294967295 with count 1 would wrap to 0 in 32 bits and
    // pass the test.
    if (static_cast<uint64_t>(position) + count > m_nSize || (count && !source))
        return -1;
    if (count)
        std::memcpy(m_pBuffer + position, source, count);
    return 0;
}

} // namespace MyLib
