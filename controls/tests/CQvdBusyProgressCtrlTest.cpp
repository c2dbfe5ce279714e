/*
 * Drives CQvdBusyProgressCtrl by hand and judges it mainly by the pixels of a grabbed image. The
 * fixture creates a bar of ten blocks; lit() turns a grab into the index of the highlighted block,
 * and run() alternates lit() with StepIt() to record a sequence. Steps are made directly, so no
 * test waits for the timer. Further tests cover partly filled blocks, empty ranges, the message
 * interface and the reuse of the drawing buffer.
 */
#include "TestMouse.h"
#include "TestPictures.h"

#include <controls/CQvdBusyProgressCtrl.h>

#include <gtest/gtest.h>

#include <cmath>

namespace dud::test {
namespace {

using Ctrl = CQvdBusyProgressCtrl;

// 10 blocks on 105 pixels with padding 1: block width 9.5.
class BusyBar : public ::testing::Test {
protected:
    void SetUp() override { bar.Create(QRect(0, 0, 105, 12), nullptr); }

    // The highlighted block for fill 1, from the pixels: the one whose face has the highlight colour.
    int lit()
    {
        const QImage img = bar.grab().toImage();
        // -1 remains when no block is lit. A second match gives -2 and later ones keep it, so
        // several lit blocks can't pass for a valid index.
        int found = -1;
        for (int i = 0; i < bar.GetNumSteps(); ++i) {
            const QRect r = bar.m_F_o_BlockRect(i);
            if (rgbAt(img, r.center().x(), r.center().y()) == (QColor(190, 220, 255).rgb() & RGB_MASK))
                found = found == -1 ? i : -2;
        }
        return found;
    }

    // Looks before it steps: the first entry is the state on entry, and the step after the last
    // entry is not recorded.
    std::vector<int> run(int steps)
    {
        std::vector<int> seen;
        for (int i = 0; i < steps; ++i) {
            seen.push_back(lit());
            bar.StepIt();
        }
        return seen;
    }

    Ctrl bar;
};

// Blocks repeat every 9.5 + 1 = 10.5 pixels and both edges are cut to whole pixels, so widths
// vary: block 0 covers 0 to 8, block 1 covers 10 to 19.
TEST_F(BusyBar, BlockGeometryInDoublesWithTruncatedEdges)
{
    EXPECT_DOUBLE_EQ(bar.m_F_f_BlockWidth(), 9.5);
    // s_i = 10.5 i: lefts 0, 10, 21, 31 ...; rights floor(s_i + 9.5).
    const int lefts[] = {0, 10, 21, 31, 42, 52, 63, 73, 84, 94};
    for (int i = 0; i < 10; ++i) {
        const QRect r = bar.m_F_o_BlockRect(i);
        EXPECT_EQ(r.left(), lefts[i]) << i;
        // left + width is the exclusive right edge; QRect::right() would be one less.
        EXPECT_EQ(r.left() + r.width(), int(std::floor(10.5 * i + 9.5))) << i;
        EXPECT_EQ(r.height(), 12);
    }
    // Edge and face colours on the pixels: block 1 is normal.
    const QImage img = bar.grab().toImage();
    EXPECT_EQ(rgbAt(img, 10, 0), QColor(50, 90, 135).rgb() & RGB_MASK);
    EXPECT_EQ(rgbAt(img, 14, 6), QColor(160, 190, 220).rgb() & RGB_MASK);
    EXPECT_EQ(rgbAt(img, 19, 6), QColor(50, 90, 135).rgb() & RGB_MASK);   // last pixel before floor(20.0)
    const QRgb ground = bar.palette().color(QPalette::Button).rgb() & RGB_MASK;
    EXPECT_EQ(rgbAt(img, 20, 6), ground);   // padding
    EXPECT_EQ(rgbAt(img, 9, 6), ground);
}

// The expected list begins with the state right after Reset(), and its length sets the number of
// steps.
struct RunCase {
    unsigned type;
    std::vector<int> expected;
};

class BusyRun : public BusyBar, public ::testing::WithParamInterface<RunCase> {};

TEST_P(BusyRun, HighlightedBlockMovesByType)
{
    bar.SetBusyType(GetParam().type);
    // Reset after choosing the type puts the run at that type's own start, which for type 4 is no
    // lit block at all.
    bar.Reset();
    EXPECT_EQ(run(int(GetParam().expected.size())), GetParam().expected);
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << "type " << c.type; }

// Type 1 turns round at the ends without showing block 9 or 0 twice, type 2 jumps from 9 to 0, and
// type 4 runs downwards and jumps from 0 to 9.
INSTANTIATE_TEST_SUITE_P(
    Types, BusyRun,
    ::testing::Values(RunCase{1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}},
                      RunCase{2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}},
                      RunCase{4, {-1, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7}}));

TEST_F(BusyBar, GrowingRunByGranularityAndProgressWithPartialBlock)
{
    bar.SetBusyFill(2);   // granularity 5: limit 50, a fifth of a block per step
    EXPECT_EQ(bar.GetCurPos(), 0);
    for (int i = 0; i < 6; ++i)
        bar.StepIt();
    // d = 10 * 6 / 50 = 1.2: block 0 lit, block 1 partly (floor(0.2 * 9.5) = 1 pixel).
    QImage img = bar.grab().toImage();
    const QRgb hiFace = QColor(190, 220, 255).rgb() & RGB_MASK;
    const QRgb face = QColor(160, 190, 220).rgb() & RGB_MASK;
    // Block 1 starts at 10 with its edge pixel, so its one filled pixel is 11 and pixel 12 has the
    // normal face again.
    EXPECT_EQ(rgbAt(img, 5, 6), hiFace);
    EXPECT_EQ(rgbAt(img, 11, 6), hiFace);
    EXPECT_EQ(rgbAt(img, 12, 6), face);

    bar.SetMode(Ctrl::vs_nModeProgress);
    bar.SetRange(0, 100);
    bar.SetCurPos(35);   // d = 3.5: blocks 0-2 lit, block 3 half (4 pixels from its inner edge)
    img = bar.grab().toImage();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rgbAt(img, bar.m_F_o_BlockRect(i).center().x(), 6), hiFace) << i;
    // Block 3 starts at 31: half of 9.5 is 4.75, cut to 4, so pixels 32 to 35 are lit and 36 is
    // not.
    const QRect b3 = bar.m_F_o_BlockRect(3);
    EXPECT_EQ(rgbAt(img, b3.left() + 4, 6), hiFace);
    EXPECT_EQ(rgbAt(img, b3.left() + 5, 6), face);
    EXPECT_EQ(rgbAt(img, bar.m_F_o_BlockRect(4).center().x(), 6), face);
}

TEST_F(BusyBar, EmptyCountsAndRangesDrawNoBlocks)
{
    const QRgb ground = bar.GetColBkg().rgb() & RGB_MASK;
    // Row 6 runs through the middle of the blocks, so a single pixel of another colour there
    // reveals one.
    const auto blank = [&] {
        const QImage img = bar.grab().toImage();
        for (int x = 0; x < img.width(); ++x)
            if (rgbAt(img, x, 6) != ground)
                return false;
        return true;
    };
    bar.SetMode(Ctrl::vs_nModeProgress);
    // Lower and upper limit are equal, so the range has no length to divide the position by.
    bar.SetRange(40, 40);
    bar.SetCurPos(10);
    EXPECT_TRUE(blank());
    bar.SetMode(Ctrl::vs_nModeBusy);
    bar.SetBusyFill(2);
    bar.SetGranularity(0);   // limit 0
    bar.StepIt();
    EXPECT_TRUE(blank());
    bar.SetBusyFill(3);      // no such fill
    EXPECT_TRUE(blank());
    bar.SetNumSteps(0);
    bar.SetBusyFill(1);
    bar.StepIt();
    EXPECT_TRUE(blank());
}

TEST_F(BusyBar, ModesMessagesTimerAndLooks)
{
    bar.SetMode(3);
    EXPECT_EQ(bar.GetMode(), Ctrl::vs_nModeBusy);
    bar.Start();
    EXPECT_TRUE(bar.IsRunning());
    EXPECT_EQ(bar.m_F_o_Timer().interval(), 100);
    bar.m_F_n_Message(Ctrl::QVD_END, 0, 0);
    EXPECT_FALSE(bar.IsRunning());
    bar.m_F_n_Message(Ctrl::QVD_START, 0, 0);
    EXPECT_TRUE(bar.IsRunning());
    bar.m_F_n_Message(Ctrl::QVD_SETMODE, Ctrl::vs_nModeProgress, 0);   // stops first
    EXPECT_FALSE(bar.IsRunning());
    EXPECT_EQ(bar.GetMode(), Ctrl::vs_nModeProgress);
    bar.Start();   // not in progress mode
    EXPECT_FALSE(bar.IsRunning());

    bar.m_F_n_Message(Ctrl::QVD_SETRANGE, 5, 50);
    int lo = 0, hi = 0;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 50);
    bar.m_F_n_Message(Ctrl::QVD_SETCOLBKG, 0x00FF0000, 0);   // 0x00BBGGRR: blue
    EXPECT_EQ(bar.GetColBkg(), QColor(0, 0, 255));
    bar.m_F_n_Message(Ctrl::QVD_SETNUMSTEPS, 4, 0);
    EXPECT_EQ(bar.GetNumSteps(), 4);
    EXPECT_EQ(bar.m_F_n_Message(0x999, 1, 1), 0);

    // The system colour replaces the blue set by message, and it follows a later palette change
    // without another call.
    bar.UseSysColBkg(true);
    EXPECT_EQ(bar.GetColBkg(), bar.palette().color(QPalette::Button));
    QPalette pal = bar.palette();
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    bar.setPalette(pal);
    EXPECT_EQ(bar.GetColBkg(), QColor(1, 2, 3));

    bar.setEnabled(false);
    const QImage img = bar.grab().toImage();
    // Pixel (5, 6) lies inside the first block, so finding the ground there shows that the
    // disabled bar leaves it out.
    EXPECT_EQ(rgbAt(img, 5, 6), bar.palette().color(QPalette::Button).rgb() & RGB_MASK);
}

TEST_F(BusyBar, DrawingBufferIsKeptBetweenPaintsAndDroppedOnResize)
{
    bar.grab();
    // constBits() does not detach the image, so the address stays comparable; bits() could make a
    // copy.
    const uchar* first = bar.m_F_o_Buffer().constBits();
    const qint64 key = bar.m_F_o_Buffer().cacheKey();
    for (int i = 0; i < 5; ++i) {
        bar.StepIt();
        bar.grab();
    }
    EXPECT_EQ(bar.m_F_o_Buffer().constBits(), first);
    // The low half of a QImage cache key changes when the image is painted on; only the upper half
    // identifies the image data, hence the shift.
    EXPECT_EQ(bar.m_F_o_Buffer().cacheKey() >> 32, key >> 32);   // the same image, not a new one
    bar.resize(60, 12);
    bar.grab();
    EXPECT_EQ(bar.m_F_o_Buffer().size(), QSize(60, 12));
    EXPECT_DOUBLE_EQ(bar.m_F_f_BlockWidth(), 5.0);   // (60 - 10 x 1) / 10
}

} // namespace
} // namespace dud::test
