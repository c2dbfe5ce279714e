// The overlays under the offscreen platform: placement by geometry, drawing by pixels.
#include <oskavel/clsTWnd.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace MyLib;

namespace {

// Green sits in the middle byte, so the value reads the same in COLORREF's blue-green-red order
// and as RGB.
constexpr COLORREF kGreen = 0x00FF00;
// Differs from the green text and from the outline's (10, 10, 10), so a pixel's colour tells what
// drew it.
const QColor kHostColour(0, 0, 200);

// A host with a plain background that notes what the overlay hands on.
class Host : public QWidget {
public:
    Host() {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, kHostColour);
        setPalette(p);
        setGeometry(100, 100, 320, 240);
        show();
    }
    QPointF dblClickAt {-1, -1};
    int keys = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::MouseButtonDblClick)
            dblClickAt = static_cast<QMouseEvent*>(e)->position();
        if (e->type() == QEvent::KeyPress)
            ++keys;
        return QWidget::event(e);
    }
};

QFontMetrics metrics() { return QFontMetrics(g_F_o_OverlayFont(13)); }

// One placement and the geometry it must give. The expectation is a function because font metrics
// need the running application, which the table of cases can't count on when it is built.
struct PlacementCase {
    const char* name;
    const char* text;
    bool centred;
    int x, y;
    // expected geometry, computed from the font's metrics
    std::function<QRect(const QFontMetrics&)> expected;
    int lines;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, Geometry) {
    const PlacementCase& c = GetParam();
    Host host;
    clsTWnd overlay;
    ASSERT_EQ(overlay.m_F_n_Init(0, 0, 10, 10, &host), 1);
    const QFont font = g_F_o_OverlayFont(13);
    // Both orders of call are covered: centring comes after the text, whose width it uses, while
    // an offset is set first and must be kept until the text arrives.
    if (c.centred) {
        // The 1 does not cut the text to one character: the expected widths are those of whole
        // lines.
        overlay.m_F_n_ShowString(c.text, 1, kGreen, 0, 0, true, &font);
        overlay.m_S_SyncMoveCenter();
    } else {
        overlay.m_S_SyncMove(c.x, c.y, 0, 0);
        overlay.m_F_n_ShowString(c.text, 1, kGreen, 0, 0, true, &font);
    }
    EXPECT_EQ(overlay.m_F_GetLines().size(), c.lines);
    EXPECT_EQ(overlay.m_F_p_GetWnd()->geometry(), c.expected(metrics()));
}

// Lives at namespace scope because the cases keep only its c_str() pointer. The 80 wide letters
// exceed the host's 320 pixels.
const std::string kWide(80, 'W');

// Negative offsets count from the far edge: -15 gives x = 320 - 15 = 305 and -20 gives y = 240 -
// 20 = 220. Text at an offset is cut to the host's width less 20, which is 300, even when it
// starts at 305, while centred text gets up to 318 and keeps 1 pixel on both sides. A closing line
// feed makes a second, empty line that adds to the height.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlacementCase {"twoLines", "AB\nCDEFG", false, 10, 2,
                       [](const QFontMetrics& fm) { return QRect(10, 2, fm.horizontalAdvance("CDEFG"), 2 * fm.height()); },
                       2},
        PlacementCase {"trailingLineFeed", "AB\n", false, 10, 2,
                       [](const QFontMetrics& fm) { return QRect(10, 2, fm.horizontalAdvance("AB"), 2 * fm.height()); },
                       2},
        PlacementCase {"fromTheRight", "Cam", false, -15, 2,
                       [](const QFontMetrics& fm) {
                           return QRect(305, 2, std::min(fm.horizontalAdvance("Cam"), 300), fm.height());
                       },
                       1},
        PlacementCase {"fromTheBottom", "Cam", false, 4, -20,
                       [](const QFontMetrics& fm) { return QRect(4, 220, fm.horizontalAdvance("Cam"), fm.height()); }, 1},
        PlacementCase {"wideOffset", kWide.c_str(), false, 5, 5,
                       [](const QFontMetrics& fm) { return QRect(5, 5, 300, fm.height()); }, 1},
        PlacementCase {"wideCentred", kWide.c_str(), true, 0, 0,
                       [](const QFontMetrics& fm) { return QRect(1, (240 - fm.height()) / 2, 318, fm.height()); }, 1},
        PlacementCase {"centred", "No Video", true, 0, 0,
                       [](const QFontMetrics& fm) {
                           // A text 60 pixels wide gives x = (320 - 60) / 2 + 1 = 131 and a width
                           // of 61.
                           const int w = fm.horizontalAdvance("No Video");
                           return QRect((320 - w) / 2 + 1, (240 - fm.height()) / 2, w + 1, fm.height());
                       },
                       1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Overlay, OutlineBesideTextAndTransparentElsewhere) {
    Host host;
    clsTWnd overlay;
    overlay.m_F_n_Init(0, 0, 0, 0, &host);
    overlay.m_S_SyncMove(20, 30, 0, 0);
    const QFont font = g_F_o_OverlayFont(24);
    ASSERT_EQ(overlay.m_F_n_ShowString("IH\nH", 1, kGreen, 2, 0, true, &font), 1);
    // Grabbing the host draws the overlay into the same picture, so transparent places show the
    // host's colour.
    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = overlay.m_F_p_GetWnd()->geometry();
    int text = 0, outlineBeside = 0, other = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Pixels fall into text, outline, host and other. Smoothed edges would give mixed
            // colours and end up in "other", which must stay 0.
            if (c == QColor(0, 255, 0)) {
                ++text;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                    if (shot.pixelColor(QPoint(x, y) + d) == QColor(10, 10, 10))
                        ++outlineBeside;
            } else if (c != QColor(10, 10, 10) && c != kHostColour) {
                ++other;
            }
        }
    EXPECT_GT(text, 20);
    EXPECT_GT(outlineBeside, 10);
    EXPECT_EQ(other, 0);
    // No box: the corner right of the short second line shows the host.
    EXPECT_EQ(shot.pixelColor(area.right() - 1, area.bottom() - 1), kHostColour);
    // The second line is drawn 16 pixels below the first whatever the font.
    int lastTextRow = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.pixelColor(x, y) == QColor(0, 255, 0))
                lastTextRow = y;
    const QFontMetrics fm(font);
    // H has no part below the baseline, so its lowest row lies within the ascent of its line. Were
    // the second line set a full font height down, it would pass this limit.
    EXPECT_LT(lastTextRow, area.top() + 16 + fm.ascent() + 1);
}

TEST(Overlay, SameTextDrawsOnlyWithRedrawAndLengthZeroClears) {
    Host host;
    clsTWnd overlay;
    overlay.m_F_n_Init(0, 0, 0, 0, &host);
    overlay.m_S_SyncMove(5, 5, 0, 0);
    EXPECT_EQ(overlay.m_F_n_ShowString("C01 Gate", 1, kGreen, 0, 0, false, nullptr), 1);
    EXPECT_EQ(overlay.m_F_n_DrawCount(), 1);
    // Same text without the redraw flag: reported as success, but the draw count stays at 1.
    EXPECT_EQ(overlay.m_F_n_ShowString("C01 Gate", 1, kGreen, 0, 0, false, nullptr), 1);
    EXPECT_EQ(overlay.m_F_n_DrawCount(), 1);
    EXPECT_EQ(overlay.m_F_n_ShowString(QString("C01 Gate"), 1, kGreen, 0, 0, true, nullptr), 1);
    EXPECT_EQ(overlay.m_F_n_DrawCount(), 2);
    EXPECT_GT(overlay.m_F_p_GetWnd()->width(), 0);

    // Length 0 empties the overlay although a text is given, and doing it twice still succeeds.
    EXPECT_EQ(overlay.m_F_n_ShowString("x", 0, kGreen, 0, 0, true, nullptr), 1);
    EXPECT_EQ(overlay.m_F_p_GetWnd()->geometry(), QRect(0, 0, 0, 0));
    EXPECT_TRUE(overlay.m_F_s_GetText().isEmpty());
    EXPECT_EQ(overlay.m_F_n_TextWidth(), 0);
    EXPECT_EQ(overlay.m_F_n_ShowString("x", 0, kGreen, 0, 0, true, nullptr), 1);
    // The cast chooses the const char* overload over the QString one. A null text or a negative
    // length is refused with 0.
    EXPECT_EQ(overlay.m_F_n_ShowString(static_cast<const char*>(nullptr), 1, kGreen, 0, 0, true, nullptr), 0);
    EXPECT_EQ(overlay.m_F_n_ShowString("x", -1, kGreen, 0, 0, true, nullptr), 0);
}

TEST(Overlay, ClipHidesAndTheNextPlacementShowsAgain) {
    Host host;
    clsTWnd overlay;
    overlay.m_F_n_Init(0, 0, 0, 0, &host);
    overlay.m_S_SyncMove(10, 10, 0, 0);
    overlay.m_F_n_ShowString("Clip me", 1, kGreen, 0, 0, true, nullptr);
    // The clip rectangle is in screen coordinates, so the host's origin is mapped first.
    const QPoint origin = host.mapToGlobal(QPoint(0, 0));
    // The overlay starts at (10, 10) and its text runs past this 30 pixel square; lying partly
    // inside is not enough to be shown.
    const RECT small {origin.x(), origin.y(), origin.x() + 30, origin.y() + 30};
    overlay.m_S_CheckShow(&small);
    EXPECT_TRUE(overlay.m_F_p_GetWnd()->isHidden());
    const RECT whole {origin.x(), origin.y(), origin.x() + 320, origin.y() + 240};
    overlay.m_S_CheckShow(&whole);
    EXPECT_FALSE(overlay.m_F_p_GetWnd()->isHidden());
    // Moved out past the clip's right edge, then back in.
    overlay.m_S_SyncMove(-5, 0, 0, 0);
    // x becomes 320 - 5 = 315, so the text crosses the clip's edge at 320. No new clip was passed:
    // the last one still applies to moves.
    EXPECT_TRUE(overlay.m_F_p_GetWnd()->isHidden());
    overlay.m_S_SyncMove(10, 0, 0, 0);
    EXPECT_FALSE(overlay.m_F_p_GetWnd()->isHidden());
    overlay.m_S_ShowWnd(false);
    EXPECT_TRUE(overlay.m_F_p_GetWnd()->isHidden());
    overlay.m_S_ShowWnd(true);
    EXPECT_FALSE(overlay.m_F_p_GetWnd()->isHidden());
}

TEST(Overlay, HandsDoubleClicksAndKeysToTheHost) {
    Host host;
    clsTWnd overlay;
    overlay.m_F_n_Init(0, 0, 0, 0, &host);
    overlay.m_S_SyncMove(40, 50, 0, 0);
    overlay.m_F_n_ShowString("Click", 1, kGreen, 0, 0, true, nullptr);
    QWidget* wnd = overlay.m_F_p_GetWnd();
    const QPointF local(3, 4);
    QMouseEvent click(QEvent::MouseButtonDblClick, local, wnd->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(wnd, &click);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(wnd, &key);
    QApplication::processEvents();
    // The click is told in the host's coordinates: (3, 4) plus the overlay's place (40, 50).
    EXPECT_EQ(host.dblClickAt, QPointF(43, 54));
    EXPECT_EQ(host.keys, 1);
}

TEST(Overlay, HostWithoutSizeOrGone) {
    // Held by a pointer so that the host can be destroyed before the overlay.
    auto host = std::make_unique<Host>();
    clsTWnd overlay;
    overlay.m_F_n_Init(0, 0, 0, 0, host.get());
    host->resize(0, 0);
    overlay.m_S_SyncMove(5, 5, 0, 0);
    EXPECT_EQ(overlay.m_F_n_ShowString(QString(5000, 'x'), 1, kGreen, 0, 0, true, nullptr), 1);
    EXPECT_EQ(overlay.m_F_p_GetWnd()->geometry(), QRect(0, 0, 0, 0));
    host.reset();
    // The window goes with its host, and the overlay notices instead of keeping a dangling
    // pointer. The placement and clip calls at the end only have to return.
    EXPECT_EQ(overlay.m_F_p_GetWnd(), nullptr);
    EXPECT_EQ(overlay.m_F_n_ShowString("y", 1, kGreen, 0, 0, true, nullptr), 0);
    overlay.m_S_SyncMove(1, 1, 1, 1);
    overlay.m_S_SyncMoveCenter();
    const RECT clip {0, 0, 5, 5};
    overlay.m_S_CheckShow(&clip);
}

// A host that paints its overlays itself, noting each paint's region.
class PaintingHost : public Host {
public:
    std::vector<QRegion> paints;

protected:
    // Qt has filled the background by now, so the overlays are painted over it. A grab() comes
    // through here too and adds to the noted paints.
    void paintEvent(QPaintEvent* e) override {
        paints.push_back(e->region());
        clsTWnd::s_S_PaintOverlays(this, e->region());
    }
};

int greenIn(QWidget& w, const QRect& area) {
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += shot.pixelColor(x, y) == QColor(0, 255, 0);
    return n;
}

// Once the host has painted, the overlay is never painted as a window: a changed text, a move or
// a hide asks the host to paint only the places concerned, and the host's picture shows it.
TEST(Overlay, AHostThatPaintsItsOverlaysIsAskedOnlyForTheirPlaces) {
    PaintingHost host;
    clsTWnd overlay;
    overlay.m_F_n_Init(0, 0, 0, 0, &host);
    overlay.m_S_SyncMove(20, 30, 0, 0);
    overlay.m_F_n_ShowString("Gate", 1, kGreen, 0, 0, true, nullptr);
    // This paint has to come before the filter below is installed, as the filter must count none
    // from then on.
    host.repaint();
    QWidget* wnd = overlay.m_F_p_GetWnd();
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } own;
    wnd->installEventFilter(&own);
    const QRect first = wnd->geometry();
    EXPECT_GT(greenIn(host, first), 10);

    const auto paintsAfter = [&](const std::function<void()>& change) {
        // Drops the regions left by earlier paints, among them those of greenIn's grab.
        host.paints.clear();
        change();
        // Repaints that the change has queued happen here.
        QApplication::processEvents();
        QRegion asked;
        for (const QRegion& r : host.paints)
            asked += r;
        return asked;
    };
    const QRegion forText = paintsAfter([&] { overlay.m_F_n_ShowString("Gate 2", 1, kGreen, 0, 0, false, nullptr); });
    const QRect second = wnd->geometry();
    EXPECT_FALSE(forText.isEmpty());
    EXPECT_TRUE(QRegion(first | second).contains(forText.boundingRect())) << "asked beyond the text's place";
    // Without a wider second text the strip checked next would be empty and prove nothing.
    ASSERT_GT(second.right(), first.right());
    EXPECT_GT(greenIn(host, QRect(QPoint(first.right() + 1, second.top()), second.bottomRight())), 3)
        << "the longer text is not on the host";

    const QRegion forMove = paintsAfter([&] { overlay.m_S_SyncMove(100, 100, 0, 0); });
    // A move must ask for both places: the old one to wipe the text, the new one to draw it.
    EXPECT_TRUE(forMove.contains(second.topLeft())) << "the old place keeps the old text";
    EXPECT_TRUE(forMove.contains(wnd->geometry().topLeft()));
    EXPECT_EQ(greenIn(host, second), 0);
    EXPECT_GT(greenIn(host, wnd->geometry()), 10);

    const QRect last = wnd->geometry();
    const QRegion forHide = paintsAfter([&] { overlay.m_S_ShowWnd(false); });
    EXPECT_TRUE(forHide.contains(last.topLeft()));
    EXPECT_EQ(greenIn(host, last), 0);
    EXPECT_EQ(own.paints, 0);
}

TEST(Overlay2, OpaqueLineWithOutline) {
    Host host;
    clsTWnd2 plate;
    ASSERT_EQ(plate.m_F_n_Init(10, 10, 210, 40, &host, 0x202020), 1);
    EXPECT_EQ(plate.m_F_n_ShowString(nullptr, 3, kGreen, 0, 0, nullptr), 0);
    EXPECT_EQ(plate.m_F_n_ShowString("HHHH", -1, kGreen, 0, 0, nullptr), 0);
    // Here the length is a count of characters: three of the six are drawn.
    ASSERT_EQ(plate.m_F_n_ShowString("HHHHHH", 3, kGreen, 4, 4, nullptr), 1);
    const QFontMetrics own(plate.m_F_p_GetWnd()->font());
    // The width is reckoned from the average character, not measured: at an average of 7 it is 3 *
    // 7 + 2 = 23.
    EXPECT_EQ(plate.m_F_n_TextWidth(), 3 * own.averageCharWidth() + 2);
    EXPECT_EQ(plate.m_F_n_TextHeight(), own.height());
    const QImage shot = plate.m_F_p_GetWnd()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int text = 0, outline = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            text += shot.pixelColor(x, y) == QColor(0, 255, 0);
            outline += shot.pixelColor(x, y) == QColor(10, 10, 10);
        }
    EXPECT_GT(text, 10);
    EXPECT_GT(outline, 10);
    EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() - 2), QColor(0x20, 0x20, 0x20));
    // Only the first three characters: the right part stays background.
    const int end = 4 + 3 * own.horizontalAdvance('H') + 2;
    // The text starts at x = 4, and the 2 leaves room for the outline: with an H 9 pixels wide,
    // the columns from 4 + 27 + 2 = 33 on must be plain.
    for (int x = end; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            ASSERT_EQ(shot.pixelColor(x, y), QColor(0x20, 0x20, 0x20)) << x << "," << y;
}

} // namespace
