#include "TestPictures.h"

#include <controls/CProgressCtrlEx.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

const QRgb kBarFrame = QColor(188, 188, 188).rgb() & RGB_MASK;
const QRgb kGreen = QColor(6, 176, 37).rgb() & RGB_MASK;
const QRgb kGrey = QColor(230, 230, 230).rgb() & RGB_MASK;

// Counts its paints, so tests see when the bar repaints.
class CountingBar : public CProgressCtrlEx {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        CProgressCtrlEx::paintEvent(event);
    }
};

// 202 x 24 pixels: an inner rectangle 200 pixels wide from x = 1.
class ProgressBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.resize(202, 24);
        bar.m_S_SetText("Second");
    }

    // The first inner column of the row y that is not green, counted from the inner left edge.
    static int greenWidth(const QImage& img, int y)
    {
        int x = 1;
        while (x < img.width() - 1 && rgbAt(img, x, y) == kGreen)
            ++x;
        return x - 1;
    }

    CountingBar bar;
};

struct CountCase {
    int position;
    int number;
    int greenPixels; // of the 200 inner pixels
};

class CountDown : public ProgressBar, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountDown, NumberAndFilledWidthFollowThePosition)
{
    bar.SetRange(0, 50);
    bar.SetPos(GetParam().position);
    EXPECT_EQ(bar.m_F_n_Number(), GetParam().number);
    EXPECT_EQ(bar.m_F_s_Text(), QString("%1 Second").arg(GetParam().number));

    const QImage img = bar.grab().toImage();
    ASSERT_EQ(img.width(), 202);
    // Frame on all four sides, top row clear of text.
    EXPECT_EQ(rgbAt(img, 0, 0), kBarFrame);
    EXPECT_EQ(rgbAt(img, 201, 23), kBarFrame);
    EXPECT_EQ(rgbAt(img, 100, 0), kBarFrame);
    EXPECT_EQ(rgbAt(img, 0, 12), kBarFrame);
    EXPECT_EQ(greenWidth(img, 2), GetParam().greenPixels);
    if (GetParam().greenPixels < 200) {
        EXPECT_EQ(rgbAt(img, 1 + GetParam().greenPixels, 2), kGrey);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, CountDown, ::testing::Values(
    CountCase{0, 5, 0},
    CountCase{5, 5, 20},
    CountCase{10, 4, 40},
    CountCase{20, 3, 80},
    CountCase{30, 2, 120},
    CountCase{40, 1, 160},
    CountCase{49, 1, 196},
    CountCase{50, 0, 200}));

bool whitish(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }
bool dark(QRgb c) { return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; }

TEST_F(ProgressBar, TextIsWhiteOverGreenAndBlackOverGrey)
{
    // Half full: the centred text straddles the edge of the green part.
    QFont big = bar.font();
    big.setPixelSize(18);
    bar.setFont(big);
    bar.SetRange(0, 100);
    bar.SetPos(50);
    const QImage img = bar.grab().toImage();
    int whiteOnGreen = 0, darkOnGreen = 0, darkOnGrey = 0, whiteOnGrey = 0;
    for (int y = 1; y < 23; ++y)
        for (int x = 1; x < 201; ++x) {
            const QRgb c = rgbAt(img, x, y);
            const bool onGreen = x < 101;
            (onGreen ? whiteOnGreen : whiteOnGrey) += whitish(c);
            (onGreen ? darkOnGreen : darkOnGrey) += dark(c);
        }
    EXPECT_GT(whiteOnGreen, 5);
    EXPECT_GT(darkOnGrey, 5);
    EXPECT_EQ(darkOnGreen, 0);
    EXPECT_EQ(whiteOnGrey, 0);
}

TEST_F(ProgressBar, EmptyOrReversedRangePaintsNothing)
{
    for (auto [lower, upper] : {std::pair{5, 5}, std::pair{10, 0}}) {
        bar.SetRange(lower, upper);
        bar.SetPos(lower);
        const QImage img = bar.grab().toImage();
        int ours = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = rgbAt(img, x, y);
                ours += c == kBarFrame || c == kGreen || c == kGrey;
            }
        EXPECT_EQ(ours, 0) << lower << ".." << upper;
    }
}

TEST_F(ProgressBar, RepaintsOnlyWhenTheFilledWidthChanges)
{
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QApplication::processEvents();
    bar.SetRange(0, 1000);
    const int start = bar.paints;

    // 1/1000 of 202 pixels is no pixel: the number may lag, nothing is painted.
    EXPECT_EQ(bar.SetPos(1), 0);
    EXPECT_EQ(bar.paints, start);
    EXPECT_EQ(bar.m_F_n_FilledWidth(), 0);

    EXPECT_EQ(bar.SetPos(500), 1);
    EXPECT_EQ(bar.paints, start + 1);
    EXPECT_EQ(bar.m_F_n_FilledWidth(), 101);

    EXPECT_EQ(bar.SetPos(500), 500);
    EXPECT_EQ(bar.paints, start + 1);

    // Neither the range nor the word repaints, though both change what a paint would show.
    bar.SetRange(0, 10);
    bar.m_S_SetText("Sekunde");
    EXPECT_EQ(bar.paints, start + 1);
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(bar.m_F_n_FilledWidth(), 0);
    EXPECT_EQ(bar.m_F_s_Text(), "5 Sekunde");

    EXPECT_EQ(bar.SetPos(10), 0);
    EXPECT_EQ(bar.paints, start + 2);
    EXPECT_EQ(bar.m_F_n_Number(), 0);
}

TEST_F(ProgressBar, PositionsOutsideTheRangePaintAsItsEnds)
{
    bar.SetRange(0, 50);
    bar.SetPos(80);
    EXPECT_EQ(bar.m_F_n_Number(), 0);
    EXPECT_EQ(greenWidth(bar.grab().toImage(), 2), 200);
    bar.SetPos(-30);
    EXPECT_EQ(bar.m_F_n_Number(), 5);
    EXPECT_EQ(greenWidth(bar.grab().toImage(), 2), 0);
}

} // namespace
} // namespace dud::test
