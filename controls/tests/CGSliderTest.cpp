/*
 * Checks a slider's drawing, its drag messages and its repaint rule from the outside. The drawing
 * tests render the face into an image without showing the widget and compare single pixels, at
 * places worked out from the slider's own thumb and channel rectangles. The message tests send
 * mouse events and compare what a receiver object recorded, with a hand-set clock in place of real
 * time where throttling matters. That clock is a global that keeps its value from one test to the
 * next, so a test that depends on its start value must set it first.
 */
#include "PromptCatcher.h"
#include "TestMouse.h"
#include "TestPictures.h"

#include <controls/CGSlider.h>

#include <QPainter>

#include <testsupport/WaitFor.h>
#include <gtest/gtest.h>

namespace dud::test {
namespace {

// Keeps what the slider sent, and the slider's position at that moment.
class SliderReceiver : public QObject {
    Q_OBJECT
public slots:
    // Reads value() inside the call, so the stored position tells whether a message went out
    // before or after the slider moved. The two vectors grow together: positions[i] belongs to
    // codes[i].
    void OnSliderMsg(int code, CGSlider* slider)
    {
        codes.push_back(code);
        positions.push_back(slider->value());
    }

public:
    std::vector<int> codes;
    std::vector<int> positions;
};

// Time in milliseconds as the slider sees it once fakeTick is its tick source. It moves only when
// a test assigns it, so a gap of exactly 10 or 11 ms can be set up without waiting.
uint32_t g_tick = 0;
uint32_t fakeTick() { return g_tick; }

// A slider that counts its paints.
class CountingSlider : public CGSlider {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Counts first, then lets the base class paint, so the slider still draws as usual.
        ++paints;
        CGSlider::paintEvent(e);
    }
};

// The black fill makes a pixel that DrawFace leaves untouched read as 0, which matches none of the
// colours expected in these tests.
QImage face(CGSlider& s)
{
    QImage image(s.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    s.DrawFace(&p);
    return image;
}

TEST(CGSlider, WithoutPicturesGreyFaceAndWhiteThumb)
{
    CGSlider s;
    s.resize(200, 30);
    const QImage img = face(s);
    const QRect t = s.m_F_o_ThumbRect();
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(rgbAt(img, 0, 0), 0x808080u);
    EXPECT_EQ(rgbAt(img, t.center().x(), t.center().y()), 0xFFFFFFu);
    // QRect::right() is the last column inside the rectangle, so right() + 1 is the first pixel
    // beside the thumb.
    EXPECT_EQ(rgbAt(img, t.right() + 1, t.center().y()), 0x808080u);
}

// The position counts from the start of the range, not from zero: in 100..200 a position of 50
// means half loaded.
struct LoadCase {
    int min;
    int max;
    int position;
};

class CGSliderLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CGSliderLoad, LoadBarSplitsTheChannelByTheIntegerFormula)
{
    const LoadCase c = GetParam();
    CGSlider s;
    s.resize(220, 30);
    s.setRange(c.min, c.max);
    // The thumb out of the way, at the end away from the split.
    s.setValue(int64_t(c.position) * 2 > int64_t(c.max - c.min) ? c.min : c.max);
    s.SetColor(QColor(0, 255, 0), QColor(0, 0, 255));
    s.SetLoadPos(c.position);
    const QRect ch = s.m_F_o_ChannelRect();
    // Integer division cuts the fraction off. In a channel 200 px wide, 999 of 1000 gives 199.8
    // and so 199. A position below the range length therefore stays below the width, and the pixel
    // at left + expected is still inside the channel.
    const int expected = int(int64_t(c.position) * ch.width() / (c.max - c.min));
    EXPECT_EQ(s.m_F_n_LoadPos(), expected);
    const QImage img = face(s);
    const int y = ch.center().y();
    // With a split at 0 there is no loaded pixel to look at. Otherwise the last loaded column has
    // SetColor's second colour, and the column right after it has the first.
    if (expected > 0) {
        EXPECT_EQ(rgbAt(img, ch.left() + expected - 1, y), 0x0000FFu);
    }
    EXPECT_EQ(rgbAt(img, ch.left() + expected, y), 0x00FF00u);
}

// GoogleTest finds this by argument-dependent lookup and prints, for example, 100..200@50 for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.min << ".." << c.max << "@" << c.position; }

INSTANTIATE_TEST_SUITE_P(Ranges, CGSliderLoad,
                         ::testing::Values(LoadCase{0, 1000, 500}, LoadCase{0, 1000, 0}, LoadCase{0, 1000, 999},
                                           LoadCase{100, 200, 50}, LoadCase{0, 3'000'000, 2'999'999}));

// A range of 5..5 has length 0, which the split formula would have to divide by. The channel must
// then stay grey even though colours and a load position are set.
TEST(CGSlider, EmptyRangeDrawsNoLoadBar)
{
    CGSlider s;
    s.resize(200, 30);
    s.setRange(5, 5);
    s.SetColor(QColor(0, 255, 0), QColor(0, 0, 255));
    s.SetLoadPos(3);
    const QImage img = face(s);
    const QRect ch = s.m_F_o_ChannelRect();
    const QRect t = s.m_F_o_ThumbRect();
    // Takes a point 5 px to the right of the thumb, or to its left when the channel ends too soon,
    // so the thumb itself is never sampled.
    const int x = t.right() + 5 < ch.right() ? t.right() + 5 : t.left() - 5;
    EXPECT_EQ(rgbAt(img, x, ch.center().y()), 0x808080u);
}

TEST(CGSlider, PicturesStretchedBackgroundAndKeyedThumbAtItsOwnSize)
{
    QTemporaryDir dir;
    // Thumb 7 x 7: magenta with a red centre block.
    const QString thumb = savePicture(dir, "t.bmp", solidPicture(7, 7, QColor(255, 0, 255), Qt::red, QRect(2, 2, 3, 3)));
    const QString bk = savePicture(dir, "b.bmp", solidPicture(4, 2, Qt::blue));
    CGSlider s;
    s.resize(200, 30);
    ASSERT_TRUE(s.SetBkImg(bk));
    ASSERT_TRUE(s.SetThumbImg(thumb));
    s.SetThumbTransparent(true, QColor(255, 0, 255));
    const QRect t = s.m_F_o_ThumbRect();
    // The 7 px picture is expected centred in the thumb rectangle and not stretched. Its red block
    // covers offsets 2 to 4, so left + 4 is the last red pixel on the diagonal and left + 5 is the
    // key colour again.
    const int left = t.left() + (t.width() - 7) / 2;
    const int top = t.top() + (t.height() - 7) / 2;
    const QImage img = face(s);
    EXPECT_EQ(rgbAt(img, 199, 29), 0x0000FFu);                 // stretched over the whole control
    EXPECT_EQ(rgbAt(img, left + 2, top + 2), 0xFF0000u);      // thumb centre block
    EXPECT_EQ(rgbAt(img, left + 4, top + 4), 0xFF0000u);
    EXPECT_EQ(rgbAt(img, left, top), 0x0000FFu);              // keyed corner shows the background
    EXPECT_EQ(rgbAt(img, left + 5, top + 5), 0x0000FFu);

    // With keying off, the same corner must show the magenta of the picture itself.
    s.SetThumbTransparent(false, QColor(255, 0, 255));
    EXPECT_EQ(rgbAt(face(s), left, top), 0xFF00FFu);
}

TEST(CGSlider, MissingPictureFileShowsTheBoxAndFallsBackToGrey)
{
    // Has to exist before SetBkImg runs, since the error box comes up during that call.
    PromptCatcher prompts;
    CGSlider s;
    s.resize(200, 30);
    EXPECT_FALSE(s.SetBkImg(QStringLiteral("/nonexistent/bk.bmp")));
    ASSERT_EQ(prompts.titles, QStringList{QStringLiteral("CPicture Error")});
    EXPECT_EQ(rgbAt(face(s), 0, 0), 0x808080u);
}

TEST(CGSlider, DragMessagesBeforeTheMoveAndThrottledByTheTick)
{
    CGSlider s;
    s.resize(200, 30);
    s.setRange(0, 100);
    s.setValue(0);
    s.m_S_SetTickSource(fakeTick);
    SliderReceiver receiver;
    s.SetMsgHWND(&receiver);
    const QPoint thumb = s.m_F_o_ThumbRect().center();
    const int y = thumb.y();
    g_tick = 1000;
    press(&s, thumb);
    struct Step {
        uint32_t tick;
        int x;
    };
    // +5 ms: dropped; +11 ms: sent; +10 ms: dropped (not more than 10); +11: sent.
    for (const Step& step : {Step{1005, thumb.x() + 20}, Step{1016, thumb.x() + 40}, Step{1026, thumb.x() + 60},
                             Step{1027, thumb.x() + 80}}) {
        g_tick = step.tick;
        moveHeld(&s, QPoint(step.x, y));
    }
    const int beforeRelease = s.value();
    release(&s, QPoint(thumb.x() + 80, y));
    EXPECT_EQ(receiver.codes, (std::vector<int>{0, 2, 2, 2, 1}));
    // Must stop the test on a wrong count, because the lines below index the vector.
    ASSERT_EQ(receiver.positions.size(), 5u);
    EXPECT_EQ(receiver.positions[0], 0);   // the press is reported before the slider moves
    EXPECT_GT(beforeRelease, 0);
    EXPECT_LT(receiver.positions[1], receiver.positions[2]);
}

TEST(CGSlider, ThrottleCountsAcrossTheTickWrap)
{
    CGSlider s;
    s.resize(200, 30);
    s.m_S_SetTickSource(fakeTick);
    SliderReceiver receiver;
    s.SetMsgHWND(&receiver);
    const QPoint thumb = s.m_F_o_ThumbRect().center();
    press(&s, thumb);
    // The gaps count from the last message sent. Unsigned subtraction carries over the wrap: 5 -
    // 0xFFFFFFF0 is 21, so that move is sent. The three 2s come from 0xFFFFFFF0, 5 and 16.
    for (uint32_t tick : {0xFFFFFFF0u, 0xFFFFFFF9u, 5u, 10u, 16u}) {   // +9, +21, +5, +11 ms
        g_tick = tick;
        // The remainder gives offsets of 30, 39, 5, 10 and 16 px, so every move goes to a new
        // point.
        moveHeld(&s, thumb + QPoint(int(tick % 50), 0));
    }
    EXPECT_EQ(receiver.codes, (std::vector<int>{0, 2, 2, 2}));
}

TEST(CGSlider, WithoutReceiverNothingIsSentAndTheSliderStillTracks)
{
    CGSlider s;
    s.resize(200, 30);
    s.setRange(0, 100);
    int sent = 0;
    QObject::connect(&s, &CGSlider::m_sig_SliderMsg, [&sent] { ++sent; });
    const QPoint thumb = s.m_F_o_ThumbRect().center();
    press(&s, thumb);
    moveHeld(&s, thumb + QPoint(100, 0));
    release(&s, thumb + QPoint(100, 0));
    EXPECT_EQ(sent, 0);
    EXPECT_GT(s.value(), 30);

    SliderReceiver gone;
    s.SetMsgHWND(&gone);
    s.SetMsgHWND(nullptr);
    // The thumb has moved since the first press, so its rectangle is asked for again.
    press(&s, s.m_F_o_ThumbRect().center());
    EXPECT_TRUE(gone.codes.empty());
    EXPECT_EQ(sent, 0);
}

TEST(CGSlider, OnlySetLoadPosRepaints)
{
    CountingSlider s;
    s.resize(200, 30);
    ASSERT_TRUE(showAndWait(&s));
    // Lets the paints caused by showing the window run out before the counter is reset.
    QApplication::processEvents();
    s.paints = 0;
    s.SetColor(Qt::yellow, Qt::cyan);
    s.SetBkTransparent(true, Qt::white);
    s.SetThumbTransparent(true, Qt::white);
    QApplication::processEvents();
    EXPECT_EQ(s.paints, 0);
    s.SetLoadPos(40);
    // The repaint may arrive later through the event loop, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&s] { return s.paints > 0; }, dud::test::kHangMs));
    s.paints = 0;
    s.SetLoadPos(40);   // unchanged
    QApplication::processEvents();
    EXPECT_EQ(s.paints, 0);
}

} // namespace
} // namespace dud::test

#include "CGSliderTest.moc"
