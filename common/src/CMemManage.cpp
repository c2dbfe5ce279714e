#include <common/CMemManage.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
// A range [offset, offset + count) inside a buffer of `size` bytes, without overflow.
bool fits(uint64_t offset, uint64_t count, uint64_t size) {
    return offset <= size && count <= size - offset;
}
} // namespace

CMemManage::CMemManage(uint64_t size) {
    m_F_p_MemAlloc(size);
}

CMemManage::~CMemManage() { m_S_DelMem(); }

uint8_t* CMemManage::m_F_p_MemAlloc(uint64_t size) {
    if (size == m_nSize)
        return m_pBuffer;
    m_S_DelMem();
    if (size == 0 || size > std::numeric_limits<size_t>::max())
        return nullptr;
    m_pBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (m_pBuffer)
        m_nSize = size;
    return m_pBuffer;
}

void CMemManage::m_S_DelMem() {
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nSize = 0;
}

void CMemManage::m_S_ZeroMem() {
    if (m_pBuffer)
        std::memset(m_pBuffer, 0, static_cast<size_t>(m_nSize));
}

void CMemManage::m_S_MemCopy(void* dest, const void* src, uint64_t count) {
    if (count > 0)
        std::memmove(dest, src, static_cast<size_t>(count));
}

int32_t CMemManage::m_F_n_MemCopy(const void* src, uint64_t count, uint64_t offset) {
    if (!fits(offset, count, m_nSize) || count > static_cast<uint64_t>(INT32_MAX) || (count && !src))
        return -1;
    if (count)
        std::memmove(m_pBuffer + offset, src, static_cast<size_t>(count));
    return static_cast<int32_t>(count);
}

int32_t CMemManage::m_F_n_MemCopy(const CMemManage& src, uint64_t srcOffset, uint64_t count,
                                  uint64_t offset) {
    if (!fits(srcOffset, count, src.m_nSize))
        return -1;
    return m_F_n_MemCopy(src.m_pBuffer ? src.m_pBuffer + srcOffset : nullptr, count, offset);
}
