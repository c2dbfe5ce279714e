// The tile bases under the offscreen platform, through a tile that does what the console's does.

#include <testsupport/RenderTestKit.h>
#include <testsupport/SystemXmlScope.h>
#include <testsupport/TestDivCtrl.h>
#include <testsupport/TestWndView.h>

#include <consoleshared/CCMS_WndView_Base.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CWndDivCtrl_Base.h>
#include <consoleshared/CWndDivManagerBase.h>
#include <consoleshared/CWndDivViewDisplay.h>
#include <consoleshared/CWndDivViewHeaderBase.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using dud::test::settle;

// Records the tile index of each double and right click the tiles pass up, so a test can compare
// both the indices and their order.
class TestDivision : public TestDivCtrl {
public:
    explicit TestDivision(CWndDivManagerBase* manager) : TestDivCtrl(manager) {}
    std::vector<int> doubleClicks, rightClicks;
    void m_S_OnClientWndLB_DbClk(int viewIndex) override { doubleClicks.push_back(viewIndex); }
    void m_S_OnClientWndRB_Down(int viewIndex) override { rightClicks.push_back(viewIndex); }
};

// Delivers the event synchronously: the handlers have run when this returns, so callers can check
// the focus at once and need settle() only before looking at pixels. A release reports no button
// as still held.
void send(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

const QColor kFrame(50, 50, 50);
const QColor kFocusFrame(225, 235, 215);

// A YV12 decoded-picture record of one colour, as the decoder service writes it.
std::vector<uint8_t> solidRecord(int w, int h, uint8_t y, uint8_t u, uint8_t v, int spareBytes = 0) {
    // Header, then a full-size luma plane and two quarter-size chroma planes. A 160 x 90 picture
    // takes 14400 * 3 / 2 = 21600 bytes after the header; the size_t cast comes first so that the
    // product is not computed in int.
    std::vector<uint8_t> block(sizeof(CShmDecVideo::st_VideoDecInfo) + size_t(w) * h * 3 / 2 + spareBytes);
    auto* record = reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(block.data());
    record->nFrameTime = 1;
    record->stBmpInfo = BITMAPINFOHEADER{};
    record->stBmpInfo.biWidth = w;
    record->stBmpInfo.biHeight = h;
    record->stBmpInfo.biBitCount = 12;
    record->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
    uint8_t* pixels = block.data() + sizeof *record;
    std::fill_n(pixels, w * h, y);
    // YV12 stores V before U. For 160 x 90 the V plane starts at byte 14400 and the U plane at
    // 18000; swapping them would swap the red and blue differences in the expected colours.
    std::fill_n(pixels + w * h, w * h / 4, v);
    std::fill_n(pixels + w * h + w * h / 4, w * h / 4, u);
    return block;
}

// The record as the live picture a tile reads.
dud::common::LivePicture liveOf(std::vector<uint8_t>& block, int pixelBytes = -1) {
    // A negative pixelBytes stands for the block's real size behind the header; any other value, 0
    // included, is passed on as the size claimed for the pixels.
    return CShmDecVideo::s_F_o_Live(reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(block.data()),
                                    pixelBytes >= 0 ? pixelBytes
                                                    : int(block.size() - sizeof(CShmDecVideo::st_VideoDecInfo)));
}

using dud::test::near;
QColor bt601(int y, int u, int v) {
    return dud::test::expectedColour(y, u, v);
}

// Two initialised 320 x 240 tiles side by side in a shown division. Their left edges are at x = 10
// and x = 340, both at y = 10, and the pixel checks of the tests are built on these positions.
class WndViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        division.resize(660, 260);
        for (int i = 0; i < 2; ++i) {
            views[i] = new TestWndView;
            stDef_WndView_InitInfo info{&manager, &division, i};
            ASSERT_TRUE(views[i]->m_F_n_Init(info));
            views[i]->setGeometry(10 + 330 * i, 10, 320, 240);
        }
        division.show();
        settle();
    }
    void TearDown() override {
        // The loop variable is a reference to the array slot, because m_S_DeleteSelf takes the
        // address of the caller's pointer. A slot emptied by the test itself is skipped. The tiles
        // go here, before the division and the manager they were initialised with are destroyed.
        for (CCMS_WndView_Base*& view : views) {
            if (view)
                view->m_S_DeleteSelf(&view);
        }
    }
    // Cameras' settings are written into the configuration in memory: given back at the end.
    dud::test::SystemXmlScope config;
    // The order of declaration matters: the division holds on to the manager, so it is declared
    // later and destroyed first.
    TestDivManager manager;
    TestDivision division{&manager};
    CCMS_WndView_Base* views[2] = {};
};

TEST_F(WndViewTest, GeometryOfStripAndDisplay) {
    CCMS_WndView_Base* view = views[0];
    EXPECT_EQ(view->objectName(), QStringLiteral("View000"));
    EXPECT_EQ(view->parentWidget(), &division);
    // One pixel of frame surrounds the tile and the strip is 19 high, so the display starts at y =
    // 20. Its size is 320 - 2 = 318 by 240 - 20 - 1 = 219.
    EXPECT_EQ(view->m_F_p_GetHeader()->geometry(), QRect(1, 1, 318, 19));
    EXPECT_EQ(view->m_F_p_GetDisplay()->geometry(), QRect(1, 20, 318, 219));
    view->resize(200, 100);
    EXPECT_EQ(view->m_F_p_GetHeader()->geometry(), QRect(1, 1, 198, 19));
    EXPECT_EQ(view->m_F_p_GetDisplay()->geometry(), QRect(1, 20, 198, 79));
    // No division: no tile.
    TestWndView orphan;
    stDef_WndView_InitInfo none{&manager, nullptr, 5};
    EXPECT_FALSE(orphan.m_F_n_Init(none));
}

TEST_F(WndViewTest, CameraOutsideTheRangesEmptiesTheTile) {
    auto* view = static_cast<TestWndView*>(views[0]);
    // Recorders run from 0 to 15 and cameras from 0 to 63. One bad number is enough to empty both,
    // so {2, -1} must read back as -1, -1 and not keep recorder 2.
    struct Case {
        int nvr, cam;
        bool taken;
    } cases[] = {{3, 5, true}, {0, 0, true}, {15, 63, true}, {16, 0, false}, {0, 64, false}, {-1, 3, false}, {2, -1, false}};
    for (const Case& c : cases) {
        // Taken before the change so that exactly one further stream call is required for refused
        // cameras as well as accepted ones.
        const int calls = view->setStreamCalls;
        view->m_S_SetCamInfo(stDef_WndView_CamInfo{c.nvr, c.cam, QStringLiteral("Gate")});
        stDef_WndView_CamInfo info;
        view->m_S_GetCamInfo(info);
        EXPECT_EQ(info.nNvr, c.taken ? c.nvr : -1) << c.nvr << "," << c.cam;
        EXPECT_EQ(info.nCam, c.taken ? c.cam : -1);
        EXPECT_EQ(info.sName, c.taken ? QStringLiteral("Gate") : QStringLiteral("No Camera"));
        EXPECT_EQ(view->setStreamCalls, calls + 1) << "m_S_SetStream(-1) after every change";
        const stDef_WndView_Demand demand = view->m_F_o_GetDemand();
        // The demand index is recorder * 128 + camera * 2 + stream. With no setting the stream is
        // 1, so recorder 3, camera 5 gives 384 + 10 + 1 = 395, and the last pair, 15 and 63, gives
        // 2047.
        EXPECT_EQ(demand.nDemandID, c.taken ? c.nvr * 128 + c.cam * 2 + 1 : -1);
    }
}

TEST_F(WndViewTest, StreamComesFromTheCameraSetting) {
    {
        // The block limits the lock to this one write, so it is released before the tile is given
        // its camera. The node path carries both numbers padded to three digits.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_SetValue("/root/NVR/N002/C007", "LowBitrate", 0);
    }
    views[0]->m_S_SetCamInfo(stDef_WndView_CamInfo{2, 7, QStringLiteral("Main")});
    stDef_WndView_Demand demand = views[0]->m_F_o_GetDemand();
    EXPECT_EQ(demand.nStream, 0);
    EXPECT_EQ(demand.nDemandID, 2 * 128 + 7 * 2);
    // An explicit stream wins over the configured one: the index moves from 270 to 271.
    views[0]->m_S_SetStream(1);
    EXPECT_EQ(views[0]->m_F_o_GetDemand().nDemandID, 2 * 128 + 7 * 2 + 1);
}

TEST_F(WndViewTest, ClicksFocusTheTileAndReachTheDivision) {
    EXPECT_EQ(division.grab().toImage().pixelColor(10, 10), kFrame);
    // A click on the title strip, on the display and on the frame each focuses its tile.
    send(views[1]->m_F_p_GetHeader(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(50, 5));
    EXPECT_EQ(manager.m_F_p_GetFocusViewCH(), views[1]);
    EXPECT_EQ(views[1]->m_F_n_GetFocusStat(), 1);
    // Focus is exclusive: giving it to tile 0 must also clear the state of tile 1, which is
    // checked on the tile itself and not only through the manager.
    send(views[0]->m_F_p_GetDisplay(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(50, 50));
    EXPECT_EQ(manager.m_F_p_GetFocusViewCH(), views[0]);
    EXPECT_EQ(views[1]->m_F_n_GetFocusStat(), 0);
    // Point (0, 0) lies on the tile's own frame, since the strip and the display both start at x =
    // 1. The press therefore tests the tile's handler and not that of a child.
    send(views[1], QEvent::MouseButtonPress, Qt::LeftButton, QPoint(0, 0));
    EXPECT_EQ(manager.m_F_p_GetFocusViewCH(), views[1]);
    settle();
    // The focused tile starts at (340, 10), so its last pixel is (659, 249). Two opposite corners
    // and the middle of the bottom edge show that the focus colour runs round the frame, while
    // tile 0 keeps the plain colour.
    const QImage shot = division.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 10), kFrame);
    EXPECT_EQ(shot.pixelColor(340, 10), kFocusFrame);
    EXPECT_EQ(shot.pixelColor(340 + 319, 10 + 239), kFocusFrame);
    EXPECT_EQ(shot.pixelColor(340 + 160, 10 + 239), kFocusFrame);

    // Double and right clicks on the display reach the division with the tile's index.
    send(views[1]->m_F_p_GetDisplay(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(20, 20));
    send(views[1]->m_F_p_GetDisplay(), QEvent::MouseButtonPress, Qt::RightButton, QPoint(20, 20));
    // Point (0, 5) is in the frame column of tile 0, so right clicks reach the division from the
    // frame too. The expected list {1, 0} also fixes the order.
    send(views[0], QEvent::MouseButtonPress, Qt::RightButton, QPoint(0, 5));
    EXPECT_EQ(division.doubleClicks, std::vector<int>{1});
    EXPECT_EQ(division.rightClicks, (std::vector<int>{1, 0}));
    // A right click does not move the focus.
    EXPECT_EQ(manager.m_F_p_GetFocusViewCH(), views[1]);
    // A deleted focused tile is forgotten.
    views[1]->m_S_DeleteSelf(&views[1]);
    // Deleting through the address clears the caller's pointer, which also keeps TearDown from
    // deleting the tile a second time.
    EXPECT_EQ(views[1], nullptr);
    EXPECT_EQ(manager.m_F_p_GetFocusViewCH(), nullptr);
}

TEST_F(WndViewTest, DisplayShowsStillPictureThenVideoFromAnotherThread) {
    CWndDivViewDisplay* display = views[0]->m_F_p_GetDisplay();
    QImage still(8, 8, QImage::Format_RGB32);
    still.fill(QColor(10, 200, 30));
    // The picture is handed over on a worker thread, and join() returns before settle() lets the
    // GUI thread process events and paint it.
    std::thread([&] { display->m_S_DrawImg(&still); }).join();
    settle();
    QImage shot = display->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(10, 200, 30));
    // (317, 218) is the last pixel of the 318 x 219 display, so the 8 x 8 picture has to be
    // stretched to the far corner.
    EXPECT_EQ(shot.pixelColor(317, 218), QColor(10, 200, 30));

    // A 16:9 picture stretched over the 318 x 219 display (fill): no bars.
    std::vector<uint8_t> record = solidRecord(160, 90, 81, 90, 240);
    const int pixelBytes = int(record.size() - sizeof(CShmDecVideo::st_VideoDecInfo));
    // An all-zero rectangle selects the whole picture.
    const RECT all{};
    std::thread([&] {
        display->m_S_DrawVideo(liveOf(record, pixelBytes), all);
    }).join();
    // The picture was copied: changing the buffer now does not change what is shown.
    std::fill(record.begin() + sizeof(CShmDecVideo::st_VideoDecInfo), record.end(), 0);
    settle();
    shot = display->grab().toImage();
    for (QPoint p : {QPoint(0, 0), QPoint(159, 109), QPoint(317, 218)})
        EXPECT_TRUE(near(shot.pixelColor(p), bt601(81, 90, 240))) << shot.pixelColor(p).name().toStdString();

    // Part of the picture: the left half (white) of a white and black picture.
    std::vector<uint8_t> halves = solidRecord(160, 90, 235, 128, 128);
    // Luma 235 with neutral chroma is white and 16 is black. Columns 80 to 159 of each row are
    // blackened, leaving the chroma planes as they are.
    uint8_t* pixels = halves.data() + sizeof(CShmDecVideo::st_VideoDecInfo);
    for (int row = 0; row < 90; ++row)
        std::fill_n(pixels + row * 160 + 80, 80, 16);
    // The right edge is exclusive: columns 0 to 79 are shown. At x = 300 the whole picture would
    // show source column 150, which is black, so white there proves that only the left half was
    // stretched.
    const RECT left{0, 0, 80, 90};
    display->m_S_DrawVideo(liveOf(halves), left);
    settle();
    EXPECT_TRUE(near(display->grab().toImage().pixelColor(300, 100), QColor(Qt::white)));

    // Null forgets the picture; the display turns black.
    display->m_S_DrawVideo({}, all);
    settle();
    EXPECT_EQ(display->grab().toImage().pixelColor(100, 100), QColor(Qt::black));
}

// Puts a good picture up first, then offers white ones whose header or claimed size is wrong. A
// refused picture must leave the earlier one on screen, so any white pixel means that a damaged
// record was drawn.
TEST_F(WndViewTest, DamagedHeadersAreNotDrawn) {
    CWndDivViewDisplay* display = views[0]->m_F_p_GetDisplay();
    std::vector<uint8_t> good = solidRecord(64, 36, 81, 90, 240);
    const int goodBytes = int(good.size() - sizeof(CShmDecVideo::st_VideoDecInfo));
    const RECT all{};
    display->m_S_DrawVideo(liveOf(good, goodBytes), all);
    settle();
    ASSERT_TRUE(near(display->grab().toImage().pixelColor(100, 100), bt601(81, 90, 240)));

    // A 64 x 36 picture needs 2304 * 3 / 2 = 3456 pixel bytes, the value of goodBytes. The claim
    // of 3455 tests the exact limit. In the overflow case the product 2^60 would wrap to 0 in 32
    // bits and so seem to fit any buffer.
    struct Damage {
        const char* what;
        int32_t width, height;
        uint32_t compression;
        int pixelBytes;
    } cases[] = {
        {"larger than its buffer", 640, 360, CShmDecVideo::vs_nFourccYV12, goodBytes},
        {"one byte short", 64, 36, CShmDecVideo::vs_nFourccYV12, goodBytes - 1},
        {"odd width", 63, 36, CShmDecVideo::vs_nFourccYV12, goodBytes},
        {"negative height", 64, -36, CShmDecVideo::vs_nFourccYV12, goodBytes},
        {"not YV12", 64, 36, BI_RGB, goodBytes},
        {"overflowing size", 1 << 30, 1 << 30, CShmDecVideo::vs_nFourccYV12, goodBytes},
    };
    for (const Damage& d : cases) {
        // The block keeps its real 64 x 36 size in every case; only the header fields and the
        // claimed byte count are altered.
        std::vector<uint8_t> bad = solidRecord(64, 36, 235, 128, 128);
        auto* record = reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(bad.data());
        record->stBmpInfo.biWidth = d.width;
        record->stBmpInfo.biHeight = d.height;
        record->stBmpInfo.biCompression = d.compression;
        display->m_S_DrawVideo(CShmDecVideo::s_F_o_Live(record, d.pixelBytes), all);
        settle();
        EXPECT_TRUE(near(display->grab().toImage().pixelColor(100, 100), bt601(81, 90, 240))) << d.what;
    }
}

TEST_F(WndViewTest, NewestPictureWinsWhenTheGuiIsBehind) {
    CWndDivViewDisplay* display = views[0]->m_F_p_GetDisplay();
    const uint8_t ys[3] = {40, 120, 200};
    std::vector<std::vector<uint8_t>> records;
    for (uint8_t y : ys)
        records.push_back(solidRecord(64, 36, y, 128, 128));
    int paints = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        // Returning false lets the paint event go on to the display, so counting does not change
        // what is drawn.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    display->installEventFilter(&counter);
    const RECT all{};
    // The GUI thread is blocked in join() during all three hand-overs and cannot paint between
    // them. One paint in settle() then has to show the last record, luma 200.
    std::thread([&] {
        for (auto& record : records)
            display->m_S_DrawVideo(liveOf(record), all);
    }).join();
    settle();
    EXPECT_EQ(paints, 1) << "three hand-overs before the GUI looked: one paint";
    // Taken off before grab(), which makes the widget paint once more.
    display->removeEventFilter(&counter);
    EXPECT_TRUE(near(display->grab().toImage().pixelColor(50, 50), bt601(200, 128, 128)));
}

// The worker's snapshot never mixes a camera with another camera's stream or demand index.
TEST_F(WndViewTest, WorkerSeesWholeCameraChanges) {
    auto* view = static_cast<TestWndView*>(views[0]);
    {
        // Only this camera is set to stream 0. That gives the worker a stream that depends on the
        // camera, so a stream left over from another camera can be noticed.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_SetValue("/root/NVR/N001/C001", "LowBitrate", 0);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, seen{0};
    std::thread worker([&] {
        // Goes on until it is told to stop and has read at least once, so the test cannot pass
        // without a single snapshot.
        while (!stop || seen == 0) {
            const stDef_WndView_Demand d = view->m_F_o_GetDemand();
            // The index is worked out again from the recorder, camera and stream of the same
            // snapshot; a mismatch means the fields came from different changes.
            if (d.nDemandID != CShmRunTick::s_F_n_CalcID(d.nNvr, d.nCam, d.nStream))
                ++torn;
            // Camera 1 of recorder 1 is configured for the main stream, the others not.
            if (d.nNvr == 1 && d.nCam == 1 && d.nStream != 0)
                ++torn;
            ++seen;
        }
    });
    // The changes run while the reader reads: it starts first and reads at least once more after.
    while (seen == 0)
        std::this_thread::yield();
    // Recorder and camera both change at every step, and the pair (1, 1) returns every sixth step,
    // at i = 1, 7, 13, so the stream keeps switching as well.
    for (int i = 0; i < 2000; ++i)
        view->m_S_SetCamInfo(stDef_WndView_CamInfo{i % 3, i % 2, QStringLiteral("x")});
    stop = true;
    worker.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

// The console's tile end to end over real shared memory: state pictures while the ring is
// missing or not streaming, the decoded picture while it streams, and the demand stamps.
TEST_F(WndViewTest, RefreshShowsStatePicturesAndVideo) {
    CEnvObj& env = CAppEnv::s_objEnv;
    const QColor stateColour[CEnvObj::vs_nStateImages] = {Qt::darkGray, Qt::yellow, Qt::green, Qt::cyan,
                                                          Qt::blue, Qt::red, Qt::magenta};
    // Plain 4 x 4 pictures, each in its own colour, replace the skin's pictures, so one pixel
    // tells which state index was drawn.
    for (int i = 0; i < CEnvObj::vs_nStateImages; ++i) {
        env.pm_pImgConnectStat[i] = std::make_unique<QImage>(4, 4, QImage::Format_RGB32);
        env.pm_pImgConnectStat[i]->fill(stateColour[i]);
    }
    CCMS_WndView_Base* view = views[0];
    CWndDivViewDisplay* display = view->m_F_p_GetDisplay();
    // One round of the tile: refresh on a separate thread, wait for it, let the GUI paint, then
    // sample a pixel inside the display.
    auto step = [&] {
        std::thread([view] { view->m_S_Refresh(); }).join();   // the division's worker
        settle();
        return display->grab().toImage().pixelColor(100, 100);
    };
    EXPECT_EQ(step(), stateColour[4]) << "no camera: closed";
    view->m_S_SetCamInfo(stDef_WndView_CamInfo{1, 2, QStringLiteral("Door")});
    const stDef_WndView_Demand demand = view->m_F_o_GetDemand();
    ASSERT_EQ(demand.nDemandID, 1 * 128 + 2 * 2 + 1);
    EXPECT_EQ(step(), stateColour[4]) << "no ring yet: closed";
    CShmRunTick* runTick = env.m_F_p_GetRunTick();
    ASSERT_NE(runTick, nullptr);
    // The refresh just made stamps both the stream and the decode demand although no ring exists
    // yet; the stamps are made before there is anything to show.
    EXPECT_NE(runTick->m_F_n_GetStreamTick(demand.nDemandID), 0u);
    EXPECT_NE(runTick->m_F_n_GetDecodeTick(demand.nDemandID), 0u);

    // Recorder 1, camera 2, stream 1 must match the tile's demand, index 133, or the refresh would
    // look at another ring.
    CShmEncVideo_DUD ring(1, 2, 1, true);
    ASSERT_NE(ring.m_F_p_GetData(), nullptr);
    // Apart from 2, which means streaming, the states set here are also the index of the picture
    // expected: 1, 5 and 3.
    ring.m_S_SetConnectStat(1);
    EXPECT_EQ(step(), stateColour[1]);
    ring.m_S_SetConnectStat(5);
    EXPECT_EQ(step(), stateColour[5]);

    CShmDecVideo_DUD picture(1, 2, 1, true);
    CShmDecVideo::st_VideoDecInfo* out = picture.m_F_p_GetWriteData();
    ASSERT_NE(out, nullptr);
    const std::vector<uint8_t> source = solidRecord(320, 180, 145, 54, 34);
    // Copies the bitmap header but not the frame time in front of it. The time is published only
    // after the pixels are in place, so the frame is not announced half written.
    std::memcpy(&out->stBmpInfo, source.data() + 8, sizeof(BITMAPINFOHEADER));
    std::memcpy(picture.m_F_p_GetPixels(), source.data() + sizeof(CShmDecVideo::st_VideoDecInfo),
                source.size() - sizeof(CShmDecVideo::st_VideoDecInfo));
    picture.m_S_PublishFrameTime(1000);
    // Switched to streaming only now, when a decoded frame is ready for the next refresh to draw.
    ring.m_S_SetConnectStat(2);
    EXPECT_TRUE(near(step(), bt601(145, 54, 34))) << "streaming: the decoded picture";
    EXPECT_NE(view->m_F_p_GetLastFrame(), nullptr);

    ring.m_S_SetConnectStat(3);
    EXPECT_EQ(step(), stateColour[3]);
    // An empty camera must bring back the closed picture and drop the kept frame, although the
    // ring and the decoded picture still exist.
    view->m_S_SetCamInfo(stDef_WndView_CamInfo{});
    EXPECT_EQ(step(), stateColour[4]);
    EXPECT_EQ(view->m_F_p_GetLastFrame(), nullptr);
    // The environment object is shared by the whole process, so the coloured pictures are removed
    // for the tests that follow.
    for (auto& image : env.pm_pImgConnectStat)
        image.reset();
}

} // namespace
