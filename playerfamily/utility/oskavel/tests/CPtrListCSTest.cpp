/*
 * Exercises the pointer list through its public calls: empty results, walking by position,
 * ownership of items, and use from several threads at once. Apart from one test that stores
 * addresses of real integers, the items are plain numbers dressed as pointers and are never
 * dereferenced.
 */
#include <oskavel/CPtrListCS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using MyLib::CPtrListCS;
using MyLib::POSITION;

namespace {
// item(0) is a null pointer, the same value an empty list returns, so code that stores it must not
// take null for the end.
void* item(intptr_t n) {
    return reinterpret_cast<void*>(n);
}
} // namespace

TEST(MyLibPtrListCS, EmptyListGivesNullAndStaysEmpty) {
    CPtrListCS list;
    EXPECT_EQ(list.m_F_p_GetHead(), nullptr);
    EXPECT_EQ(list.m_F_p_GetTail(), nullptr);
    EXPECT_EQ(list.m_F_p_RemoveHead(), nullptr);
    EXPECT_EQ(list.m_F_p_RemoveTail(), nullptr);
    EXPECT_EQ(list.m_F_n_GetHeadPosition(), nullptr);
    POSITION none = nullptr;
    EXPECT_EQ(list.m_F_p_GetNext(none), nullptr);
    EXPECT_EQ(list.m_F_n_GetCount(), 0);
}

TEST(MyLibPtrListCS, PositionsWalkInsertAndRemove) {
    CPtrListCS list;
    POSITION two = list.m_F_n_AddTail(item(2));
    list.m_F_n_AddHead(item(1));
    // Starting from 1, 2 this gives 1, 2, 4; the next insert goes before the tail and gives 1, 2,
    // 3, 4.
    list.m_F_n_InsertAfter(two, item(4));
    list.m_F_n_InsertBefore(list.m_F_n_GetTailPosition(), item(3));
    list.m_F_n_InsertAfter(nullptr, item(5));    // null: the tail
    list.m_F_n_InsertBefore(nullptr, item(0));   // null: the head
    std::vector<intptr_t> seen;
    // The loop tests the position, which GetNext moves on, because the first item is itself null.
    for (POSITION p = list.m_F_n_GetHeadPosition(); p;)
        seen.push_back(reinterpret_cast<intptr_t>(list.m_F_p_GetNext(p)));
    EXPECT_EQ(seen, (std::vector<intptr_t> {0, 1, 2, 3, 4, 5}));

    list.m_S_SetAt(two, item(20));
    EXPECT_EQ(list.m_F_p_GetAt(two), item(20));
    // The position has survived inserts on both sides and a SetAt, but must not be used after this
    // call.
    list.m_S_RemoveAt(two);
    seen.clear();
    for (POSITION p = list.m_F_n_GetTailPosition(); p;)
        seen.push_back(reinterpret_cast<intptr_t>(list.m_F_p_GetPrev(p)));
    EXPECT_EQ(seen, (std::vector<intptr_t> {5, 4, 3, 1, 0}));
    EXPECT_EQ(list.m_F_n_GetCount(), 5);
    EXPECT_EQ(list.m_F_n_GetSize(), list.m_F_n_GetCount());
    EXPECT_EQ(list.m_F_p_RemoveTail(), item(5));
}

TEST(MyLibPtrListCS, RemoveAllNeverFreesTheItems) {
    std::vector<int> owned(3, 7);
    {
        CPtrListCS list;
        for (int& value : owned)
            list.m_F_n_AddTail(&value);
        list.m_S_RemoveAll();
        EXPECT_EQ(list.m_F_n_GetCount(), 0);
        // Leaves one node behind, so the destructor has something to release.
        list.m_F_n_AddTail(&owned[0]);
    }   // the destructor frees nodes only (the sanitizer would report a bad free)
    EXPECT_EQ(owned[2], 7);
}

TEST(MyLibPtrListCS, SeveralProducersOneConsumerKeepEachProducersOrder) {
    CPtrListCS list;
    constexpr int kProducers = 4, kEach = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            // Counting from 1 keeps producer 0 from storing null, which the consumer reads as an
            // empty list.
            for (int i = 1; i <= kEach; ++i)
                list.m_F_n_AddTail(item(p * 100000 + i));
        });
    std::vector<int> last(kProducers, 0);
    int taken = 0;
    while (taken < kProducers * kEach) {
        void* v = list.m_F_p_RemoveHead();
        if (!v) {
            std::this_thread::yield();
            continue;
        }
        const auto n = reinterpret_cast<intptr_t>(v);
        // 300002 splits into producer 3, index 2; this works while kEach stays below 100000.
        const int producer = static_cast<int>(n / 100000), index = static_cast<int>(n % 100000);
        ASSERT_EQ(index, last[producer] + 1) << "producer " << producer;
        last[producer] = index;
        ++taken;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(list.m_F_n_GetCount(), 0);
}
