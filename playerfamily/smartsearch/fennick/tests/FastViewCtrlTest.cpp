// The sequential search's division: slice times, the step floor, the back list, the page
// buttons and the marks set by thumbnail clicks.

#include "CFastViewCtrl.h"
#include "SearchDialogKit.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dud::test {
namespace {

using MyLib::CFastViewCtrl;

struct DivisionCase {
    const char* name;
    uint64_t span;
    int count;
    int64_t step;
    bool coarse;
    int64_t lastOffset;   // the last slice's start after kT0
};

class DivisionTest : public ::testing::TestWithParam<DivisionCase> {};

TEST_P(DivisionTest, SlicesFollowTheStepRule) {
    const DivisionCase& c = GetParam();
    CFastViewCtrl ctrl(nullptr);
    ctrl.divide(kT0, kT0 + c.span, c.count);
    ASSERT_EQ(ctrl.sliceCount(), c.count);
    EXPECT_EQ(ctrl.coarseStep(), c.coarse);
    for (int i = 0; i + 1 < c.count; ++i)
        EXPECT_EQ(ctrl.times()[size_t(i)], int64_t(kT0) + i * c.step) << i;
    EXPECT_EQ(ctrl.times().back(), int64_t(kT0) + c.lastOffset);
    EXPECT_EQ(ctrl.pageStart(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, DivisionTest,
    ::testing::Values(
        // Shorter than (N - 1) seconds: one second apart, the last slice after the span's end.
        DivisionCase {"Short", 5000, 16, 1000, false, 15000},
        DivisionCase {"Exact", 15 * 1000, 16, 1000, false, 15000},
        DivisionCase {"JustAbove", 15 * 1001, 16, 1001, true, 15 * 1001},
        // The remainder of the integer step goes to the last slice.
        DivisionCase {"Remainder", 15 * 2000 + 7, 16, 2000, true, 15 * 2000 + 7},
        DivisionCase {"FourSlices", 3 * 60000, 4, 60000, true, 180000},
        DivisionCase {"ThirtySix", 0, 36, 1000, false, 35000},
        // Steps past the 32-bit millisecond range (24.8 days): still one step apart.
        DivisionCase {"StepPastInt32", 3 * 2147484648ull, 4, 2147484648, true, 3 * 2147484648ll},
        DivisionCase {"TenYears", 315360000000ull, 36, 9010285714, true, 315360000000ll}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FastViewCtrlTest, DivisionClearsMarksAndPictures) {
    CFastViewCtrl ctrl(nullptr);
    ctrl.divide(kT0, kT0 + 60000, 4);
    SearchPictureHeader header;
    header.bmi.biWidth = 2;
    header.bmi.biHeight = 2;
    header.bmi.biSizeImage = 6;
    const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    ctrl.storePicture(1, kT0 + 20000, &header, pixels);
    ctrl.storePicture(4, kT0 + 99, &header, pixels);   // outside the slices
    ctrl.storePicture(-1, kT0 + 99, &header, pixels);
    ASSERT_TRUE(ctrl.slotAt(1).hasPicture());
    EXPECT_EQ(ctrl.slotAt(1).time, kT0 + 20000);
    EXPECT_EQ(ctrl.slotAt(1).pixels[5], 6);
    ctrl.clickSlot(1);
    EXPECT_EQ(ctrl.m_nMark1, kT0 + 20000);
    ctrl.divide(kT0, kT0 + 60000, 5);
    EXPECT_EQ(ctrl.m_nMark1, 0u);
    EXPECT_FALSE(ctrl.m_bMarksFromThumbnails);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(ctrl.slotAt(i).hasPicture()) << i;
    // A slot whose pointers are missing keeps only the time.
    ctrl.storePicture(2, kT0 + 31000, nullptr, pixels);
    EXPECT_FALSE(ctrl.slotAt(2).hasPicture());
    EXPECT_EQ(ctrl.slotAt(2).time, kT0 + 31000);
}

TEST(FastViewCtrlTest, HistoryRules) {
    CFastViewCtrl ctrl(nullptr);
    std::vector<bool> preSearch;
    ctrl.onPreSearch = [&](bool on) { preSearch.push_back(on); };
    ctrl.pushAndDivide(3, kT0, kT0 + 60000, 16);
    ASSERT_EQ(ctrl.history().size(), 1u);
    EXPECT_EQ(preSearch, std::vector<bool>({false}));

    // The same division again keeps the marks and the page.
    ctrl.clickSlot(2);
    const uint64_t mark = ctrl.m_nMark1;
    ASSERT_NE(mark, 0u);
    ctrl.pushAndDivide(3, kT0, kT0 + 60000, 16);
    EXPECT_EQ(ctrl.m_nMark1, mark);
    EXPECT_EQ(ctrl.history().size(), 1u);
    EXPECT_EQ(preSearch.size(), 1u) << "the list and the button are left alone";

    // Only the count changed: the tail entry takes it.
    ctrl.pushAndDivide(3, kT0, kT0 + 60000, 20);
    ASSERT_EQ(ctrl.history().size(), 1u);
    EXPECT_EQ(ctrl.history().back().count, 20);
    EXPECT_EQ(ctrl.sliceCount(), 20);
    EXPECT_EQ(ctrl.m_nMark1, 0u);

    // Another span (or channel) is a new entry.
    ctrl.pushAndDivide(3, kT0 + 6000, kT0 + 30000, 8);
    ctrl.pushAndDivide(4, kT0 + 6000, kT0 + 30000, 8);
    ASSERT_EQ(ctrl.history().size(), 3u);
    EXPECT_TRUE(ctrl.preSearchEnabled());

    uint64_t start = 1, end = 1;
    ctrl.back(start, end);
    EXPECT_EQ(start, kT0 + 6000);
    EXPECT_EQ(end, kT0 + 30000);
    EXPECT_EQ(ctrl.sliceCount(), 8);
    ctrl.back(start, end);
    EXPECT_EQ(start, kT0);
    EXPECT_EQ(end, kT0 + 60000);
    EXPECT_EQ(ctrl.sliceCount(), 20);
    EXPECT_FALSE(ctrl.preSearchEnabled());

    // Back with a single entry leaves the grid as it is.
    ctrl.clickSlot(3);
    const uint64_t kept = ctrl.m_nMark1;
    ctrl.back(start, end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(ctrl.history().size(), 1u);
    EXPECT_EQ(ctrl.m_nMark1, kept);
    EXPECT_FALSE(preSearch.back());

    CFastViewCtrl empty(nullptr);
    empty.back(start, end);
    EXPECT_EQ(start, 0u);
    EXPECT_TRUE(empty.history().empty());
}

struct PageCase {
    int slices, grid, page;
    CFastViewCtrl::PageButtons buttons;
};

class PageButtonTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageButtonTest, ButtonsFollowThePage) {
    const PageCase& c = GetParam();
    CFastViewCtrl ctrl(nullptr);
    QWidget host;
    ctrl.createCells(c.grid, QRect(0, 0, 600, 600), &host);
    ctrl.divide(kT0, kT0 + uint64_t(c.slices - 1) * 5000, c.slices);
    ctrl.showPage(c.page);
    const CFastViewCtrl::PageButtons b = ctrl.pageButtons();
    EXPECT_EQ(b.first, c.buttons.first);
    EXPECT_EQ(b.pre, c.buttons.pre);
    EXPECT_EQ(b.next, c.buttons.next);
    EXPECT_EQ(b.last, c.buttons.last);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageButtonTest,
                         ::testing::Values(PageCase {16, 4, 0, {false, false, false, false}},
                                           PageCase {16, 2, 0, {false, false, true, true}},
                                           PageCase {16, 2, 4, {true, true, true, true}},
                                           PageCase {16, 2, 12, {true, true, false, false}},
                                           PageCase {17, 2, 12, {true, true, true, true}},
                                           PageCase {17, 2, 16, {true, true, false, false}}));

TEST(FastViewCtrlTest, PageCommandsAndCells) {
    CFastViewCtrl ctrl(nullptr);
    QWidget host;
    ctrl.createCells(2, QRect(0, 0, 800, 600), &host);
    ASSERT_EQ(ctrl.cells().size(), 4u);
    EXPECT_EQ(ctrl.cells()[3]->geometry(), QRect(400, 300, 400, 300));
    ctrl.divide(kT0, kT0 + 15 * 5000, 16);
    ctrl.lastPage();
    EXPECT_EQ(ctrl.pageStart(), 12);
    EXPECT_EQ(ctrl.cells()[3]->slot(), 15);
    ctrl.prePage();
    EXPECT_EQ(ctrl.pageStart(), 8);
    ctrl.firstPage();
    ctrl.nextPage();
    EXPECT_EQ(ctrl.pageStart(), 4);
    ctrl.divide(kT0, kT0 + 16 * 5000, 17);
    ctrl.lastPage();
    EXPECT_EQ(ctrl.pageStart(), 16);
    EXPECT_EQ(ctrl.cells()[0]->slot(), 16);
    EXPECT_EQ(ctrl.cells()[1]->slot(), -1) << "slice 16 alone";
    // A new grid size keeps the slices and goes to page 0.
    ctrl.createCells(6, QRect(0, 0, 800, 600), &host);
    EXPECT_EQ(ctrl.cells().size(), 36u);
    EXPECT_EQ(ctrl.pageStart(), 0);
    EXPECT_EQ(ctrl.sliceCount(), 17);
}

TEST(FastViewCtrlTest, ThumbnailClicksSetAndClearMarks) {
    CFastViewCtrl ctrl(nullptr);
    int changes = 0;
    ctrl.onMarksChanged = [&] { ++changes; };
    ctrl.divide(kT0, kT0 + 15 * 5000, 16);
    // Marks from a bar drag: the first click starts afresh.
    ctrl.m_nMark1 = kT0 + 1;
    ctrl.m_nMark2 = kT0 + 2;
    ctrl.clickSlot(1);
    EXPECT_EQ(ctrl.m_nMark1, kT0 + 5000);
    EXPECT_EQ(ctrl.m_nMark2, 0u);
    EXPECT_TRUE(ctrl.m_bMarksFromThumbnails);
    ctrl.clickSlot(3);
    EXPECT_EQ(ctrl.m_nMark2, kT0 + 15000);
    ctrl.clickSlot(5);   // both set: a third one changes nothing
    EXPECT_EQ(ctrl.m_nMark1, kT0 + 5000);
    EXPECT_EQ(ctrl.m_nMark2, kT0 + 15000);
    ctrl.clickSlot(1);   // a marked one clears its mark
    EXPECT_EQ(ctrl.m_nMark1, 0u);
    ctrl.clickSlot(5);   // into the first empty mark
    EXPECT_EQ(ctrl.m_nMark1, kT0 + 25000);
    EXPECT_EQ(changes, 5);
}

} // namespace
} // namespace dud::test
