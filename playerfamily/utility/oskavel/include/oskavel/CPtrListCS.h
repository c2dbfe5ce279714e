#pragma once
// A doubly linked list of untyped pointers that several threads may use at once: every operation
// holds the list's lock for its whole duration and calls nothing outside. Producers append at the
// tail, a worker takes from the head. The list owns its nodes, never the items: whoever removes
// an item frees it. A walk (GetHeadPosition, then GetNext) is not atomic as a whole; the caller
// makes sure nobody removes the item at a position it still holds.

#include <oskavel/OskavelExport.h>

#include <mutex>

namespace MyLib {

// A node of a list; valid until its item is removed.
using POSITION = struct PtrListNode*;

class OSKAVEL_EXPORT CPtrListCS {
public:
    CPtrListCS() = default;
    // Frees the nodes, never the items.
    virtual ~CPtrListCS();
    CPtrListCS(const CPtrListCS&) = delete;
    CPtrListCS& operator=(const CPtrListCS&) = delete;

    POSITION m_F_n_AddHead(void* item);
    POSITION m_F_n_AddTail(void* item);
    // Null when empty.
    void* m_F_p_GetHead();
    void* m_F_p_GetTail();
    // Removes and returns the item; null (nothing removed) when empty.
    void* m_F_p_RemoveHead();
    void* m_F_p_RemoveTail();
    void m_S_RemoveAll();
    POSITION m_F_n_GetHeadPosition();
    POSITION m_F_n_GetTailPosition();
    // The item at `pos`; pos moves to the next (previous) node, null past the end. A null
    // position gives null and changes nothing.
    void* m_F_p_GetNext(POSITION& pos);
    void* m_F_p_GetPrev(POSITION& pos);
    void* m_F_p_GetAt(POSITION pos);
    void m_S_SetAt(POSITION pos, void* item);
    void m_S_RemoveAt(POSITION pos);
    // A null position appends at the tail (InsertAfter) or inserts at the head (InsertBefore).
    POSITION m_F_n_InsertAfter(POSITION pos, void* item);
    POSITION m_F_n_InsertBefore(POSITION pos, void* item);
    int m_F_n_GetCount();
    int m_F_n_GetSize();

private:
    POSITION linkAfter(POSITION pos, void* item);
    POSITION linkBefore(POSITION pos, void* item);
    void* unlink(POSITION pos);

    std::mutex m_cs;   // guards every field below
    POSITION m_pHead = nullptr;
    POSITION m_pTail = nullptr;
    int m_nCount = 0;
};

} // namespace MyLib
