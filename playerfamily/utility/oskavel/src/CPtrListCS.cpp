/*
 * Keeps a doubly linked list of untyped pointers, with node addresses as positions and one mutex
 * around the public operations. linkAfter and unlink do the relinking and counting and take no
 * lock, so their callers hold m_cs. The list deletes its nodes but not the items. A position is
 * valid until its node is removed, and a walk through several calls is not locked as a whole.
 */
#include <oskavel/CPtrListCS.h>

namespace MyLib {

struct PtrListNode {
    PtrListNode* prev = nullptr;
    PtrListNode* next = nullptr;
    void* item = nullptr;
};

CPtrListCS::~CPtrListCS() {
    m_S_RemoveAll();
}

// A null position means the front: with items A and B, linkAfter(nullptr, X) gives X, A, B. Where
// a neighbour is missing, the head or tail pointer is updated in its place.
POSITION CPtrListCS::linkAfter(POSITION pos, void* item) {
    auto* node = new PtrListNode {pos, pos ? pos->next : m_pHead, item};
    (node->prev ? node->prev->next : m_pHead) = node;
    (node->next ? node->next->prev : m_pTail) = node;
    ++m_nCount;
    return node;
}

// Before the head, pos->prev is null, which linkAfter takes as the front.
POSITION CPtrListCS::linkBefore(POSITION pos, void* item) {
    return linkAfter(pos ? pos->prev : nullptr, item);
}

void* CPtrListCS::unlink(POSITION pos) {
    (pos->prev ? pos->prev->next : m_pHead) = pos->next;
    (pos->next ? pos->next->prev : m_pTail) = pos->prev;
    void* item = pos->item;
    delete pos;
    --m_nCount;
    return item;
}

POSITION CPtrListCS::m_F_n_AddHead(void* item) {
    std::lock_guard lock(m_cs);
    return linkAfter(nullptr, item);
}

POSITION CPtrListCS::m_F_n_AddTail(void* item) {
    std::lock_guard lock(m_cs);
    return linkAfter(m_pTail, item);
}

void* CPtrListCS::m_F_p_GetHead() {
    std::lock_guard lock(m_cs);
    return m_pHead ? m_pHead->item : nullptr;
}

void* CPtrListCS::m_F_p_GetTail() {
    std::lock_guard lock(m_cs);
    return m_pTail ? m_pTail->item : nullptr;
}

void* CPtrListCS::m_F_p_RemoveHead() {
    std::lock_guard lock(m_cs);
    return m_pHead ? unlink(m_pHead) : nullptr;
}

void* CPtrListCS::m_F_p_RemoveTail() {
    std::lock_guard lock(m_cs);
    return m_pTail ? unlink(m_pTail) : nullptr;
}

void CPtrListCS::m_S_RemoveAll() {
    std::lock_guard lock(m_cs);
    while (m_pHead)
        unlink(m_pHead);
}

POSITION CPtrListCS::m_F_n_GetHeadPosition() {
    std::lock_guard lock(m_cs);
    return m_pHead;
}

POSITION CPtrListCS::m_F_n_GetTailPosition() {
    std::lock_guard lock(m_cs);
    return m_pTail;
}

// Returns the item at pos, then moves pos on; after the last item pos is null, which ends the
// walk. A stored null item looks like the end, so test pos rather than the result.
void* CPtrListCS::m_F_p_GetNext(POSITION& pos) {
    std::lock_guard lock(m_cs);
    if (!pos)
        return nullptr;
    void* item = pos->item;
    pos = pos->next;
    return item;
}

void* CPtrListCS::m_F_p_GetPrev(POSITION& pos) {
    std::lock_guard lock(m_cs);
    if (!pos)
        return nullptr;
    void* item = pos->item;
    pos = pos->prev;
    return item;
}

void* CPtrListCS::m_F_p_GetAt(POSITION pos) {
    std::lock_guard lock(m_cs);
    return pos ? pos->item : nullptr;
}

void CPtrListCS::m_S_SetAt(POSITION pos, void* item) {
    std::lock_guard lock(m_cs);
    if (pos)
        pos->item = item;
}

void CPtrListCS::m_S_RemoveAt(POSITION pos) {
    std::lock_guard lock(m_cs);
    if (pos)
        unlink(pos);
}

// A null position appends here, while in m_F_n_InsertBefore it puts the item at the front.
POSITION CPtrListCS::m_F_n_InsertAfter(POSITION pos, void* item) {
    std::lock_guard lock(m_cs);
    return linkAfter(pos ? pos : m_pTail, item);
}

POSITION CPtrListCS::m_F_n_InsertBefore(POSITION pos, void* item) {
    std::lock_guard lock(m_cs);
    return pos ? linkBefore(pos, item) : linkAfter(nullptr, item);
}

int CPtrListCS::m_F_n_GetCount() {
    std::lock_guard lock(m_cs);
    return m_nCount;
}

int CPtrListCS::m_F_n_GetSize() {
    return m_F_n_GetCount();
}

} // namespace MyLib
