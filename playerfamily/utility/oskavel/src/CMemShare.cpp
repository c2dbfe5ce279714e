/*
 * Gives processes a common block of memory under a name, with the size of its data stored in a
 * four-byte prefix. Within one process, objects that use the same name share a single mapping,
 * kept in a list with a use count and unmapped when the last of them closes. Creating and opening
 * both go through take, which looks in that list first, then for an existing block, and only then
 * makes a new one. A mutex guards the list but not the contents, so users of a block must agree
 * among themselves on when to read and write.
 */
#include <oskavel/CMemShare.h>

#include <platform/Debug.h>
#include <platform/SharedMemory.h>

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace MyLib {

namespace {

using dud::platform::SharedMemory;

// CMemShare objects point straight at a record, so it must keep its address while others come and
// go, which std::list provides.
struct Record {
    std::string name;
    SharedMemory block;
    int uses = 0;
};

// The process-wide list; the mutex guards it and every record's use count.
std::mutex& listLock() {
    static std::mutex m;
    return m;
}

std::list<Record>& records() {
    static std::list<Record> list;
    return list;
}

// Lowest byte first, whatever the processor's own order: the bytes 1, 2, 0, 0 read as 513.
// writePrefix must keep the same order.
uint32_t readPrefix(const void* view) {
    const auto* p = static_cast<const uint8_t*>(view);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writePrefix(void* view, uint32_t size) {
    auto* p = static_cast<uint8_t*>(view);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(size >> (8 * i));
}

} // namespace

// A constructor cannot return the result, so after a failure the object is simply left without a
// block.
CMemShare::CMemShare(DWORD size, const char* name) {
    if (size != 0 && name && *name)
        m_S_CreateSM(size, name);
}

CMemShare::CMemShare(const char* name) {
    if (name && *name)
        m_S_OpenSM(name);
}

CMemShare::~CMemShare() { m_S_CloseSM(); }

// The record's use passes over uncounted; the source is emptied so that its destructor does not
// give it back.
CMemShare::CMemShare(CMemShare&& other) noexcept
    : m_pRecord(std::exchange(other.m_pRecord, nullptr)),
      m_strName(std::exchange(other.m_strName, {})),
      m_pView(std::exchange(other.m_pView, nullptr)) {}

CMemShare& CMemShare::operator=(CMemShare&& other) noexcept {
    if (this != &other) {
        m_S_CloseSM();
        m_pRecord = std::exchange(other.m_pRecord, nullptr);
        m_strName = std::exchange(other.m_strName, {});
        m_pView = std::exchange(other.m_pView, nullptr);
    }
    return *this;
}

int CMemShare::m_S_CreateSM(DWORD size, const char* name) { return take(size, name, true); }

int CMemShare::m_S_OpenSM(const char* name) { return take(0, name, false); }

// The current block is closed first, so the object holds nothing after a refused call. A slash in
// the name is refused, as is size 0 when creating.
int CMemShare::take(DWORD size, const char* name, bool create) {
    m_S_CloseSM();
    if (!name || !*name || std::strchr(name, '/') || (create && size == 0))
        return -1;
    const std::lock_guard lock(listLock());
    std::list<Record>& list = records();
    for (Record& r : list) {
        // This process has the block mapped already. It is shared as it is, and the size asked for
        // is not looked at.
        if (r.name == name) {
            ++r.uses;
            m_pRecord = &r;
            m_strName = r.name;
            m_pView = static_cast<BYTE*>(r.block.data());
            return 0;
        }
    }
    // The record enters the list before its block is open, which other threads cannot see because
    // the lock is held; a failure takes it out again below.
    Record& r = list.emplace_back();
    r.name = name;
    // An existing block is mapped whole, with its own size; only a new one gets the prefix.
    SharedMemory::Result result = r.block.open(name, 0, false);
    if (create && result == SharedMemory::Result::Absent) {
        result = r.block.open(name, size_t(size) + kPrefixBytes, true);
        if (result == SharedMemory::Result::Created)
            writePrefix(r.block.data(), size);
        else if (result == SharedMemory::Result::Opened || result == SharedMemory::Result::Refused)
            result = r.block.open(name, 0, false); // another process made it meanwhile
    }
    // The prefix of a found block was written elsewhere and is checked before use: in a mapping of
    // 4096 bytes it may claim up to 4092, while 4093 is refused.
    if (result == SharedMemory::Result::Opened &&
        (r.block.size() < kPrefixBytes || uint64_t(readPrefix(r.block.data())) + kPrefixBytes > r.block.size())) {
        dud::platform::debugLine("CMemShare: the block \"" + std::string(name) +
                                 "\" claims more than it holds; refused");
        r.block.close();
    }
    if (!r.block.isOpen()) {
        list.pop_back();
        return -1;
    }
    r.uses = 1;
    m_pRecord = &r;
    m_strName = r.name;
    m_pView = static_cast<BYTE*>(r.block.data());
    return 0;
}

int CMemShare::m_F_n_WriteSM(const void* data, DWORD length, DWORD offset) {
    if (!m_pView || !data)
        return -1;
    const uint64_t end = uint64_t(offset) + length;
    // The prefix lies in shared memory, where another process can change it at any time, so the
    // mapping's real size sets a second limit. No lock is needed to reach the record, as this
    // object's own use keeps it in the list.
    const uint64_t realSize = static_cast<const Record*>(m_pRecord)->block.size() - kPrefixBytes;
    if (end > readPrefix(m_pView) || end > realSize)
        return -1;
    std::memcpy(m_pView + kPrefixBytes + offset, data, length);
    return 0;
}

void CMemShare::m_S_CloseSM() {
    if (!m_pRecord)
        return;
    {
        // The lock covers both the count and the erase, so no other thread can pick up a record
        // that is about to be unmapped.
        const std::lock_guard lock(listLock());
        std::list<Record>& list = records();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (&*it == m_pRecord) {
                if (--it->uses == 0)
                    list.erase(it); // unmaps
                break;
            }
        }
    }
    m_pRecord = nullptr;
    m_strName.clear();
    m_pView = nullptr;
}

// The size of the data without the prefix, or 0 when no block is held.
DWORD CMemShare::m_F_n_Get_SM_Size() const { return m_pView ? readPrefix(m_pView) : 0; }

} // namespace MyLib
