// The console's live wall on real rings and pictures made by a writer built on the channel
// classes: stream choice, demand, the state pictures and the newest picture, the wheel zoom, the
// tile menu per case and the saved tile order.

#include "ConsoleFixture.h"

#include <console/CCMS_WndView.h>
#include <console/CWndDivCtrl.h>
#include <console/CWndDivManager_Live.h>

#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>

#include "Eventually.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace dud::test {
namespace {

// ---------------------------------------------------------------- the wall

class Wall : public ::testing::Test {
protected:
    // Prepares a connected-capable wall for each test: the fixture's settings file first, then the
    // shared system record, which must exist before its rights are set, and last the manager
    // inside a shown 800 by 600 view. No recorder is connected yet; tests that need one call
    // connectRecorder.
    void SetUp() override {
        installFixture("wall.xml");
        sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
        ASSERT_NE(sys, nullptr);
        sys->szRights.set(u"111111111", false);
        view.resize(800, 600);
        view.show();
        manager = new CWndDivManager_Live(&view);
        manager->m_fnFocusCamera = [this](int nvr, int cam) { focused = {nvr, cam}; };
        manager->m_S_InitManager();
        manager->m_S_FullScreen(-1, false);
    }
    // The live flag sits in a process-wide object and makes a dying manager save its tile order,
    // so it is cleared before the delete. A test may have deleted the manager itself, provided
    // that it left the pointer null.
    void TearDown() override {
        CAppEnv::s_objEnv.vm_bLiveViewConnected = false;
        delete manager;
    }
    // Asks the manager anew on each call and casts without a check, so neither this nor tile may
    // be used once the manager is gone.
    CWndDivCtrl* main() const { return static_cast<CWndDivCtrl*>(manager->m_F_p_GetWndMainDivCtrl()); }
    CCMS_WndView* tile(int i) const { return static_cast<CCMS_WndView*>(main()->m_F_p_GetViewCH(i)); }
    // Selects the recorder first and then applies a layout with -1, giving no number of its own;
    // with this fixture the wall ends up at layout 1, four tiles.
    void connectRecorder() {
        manager->m_S_SetDisplayModeAndID(-1, CWndDivCtrl::vs_nModeNvr, "N000");
        manager->m_S_SetQuad(-1, -1, nullptr);
    }

    nsDUD::stDef_SYS_INFO* sys = nullptr;
    QWidget view;
    CWndDivManager_Live* manager = nullptr;
    // Starts at -2, a value no test expects from the callback, because -1 and -1 is a real report:
    // the focused tile has lost its camera.
    std::pair<int, int> focused{-2, -2};
};

TEST_F(Wall, StartsWith64EmptyTilesWithoutDemand) {
    EXPECT_EQ(main()->m_F_n_GetViewCount(), 64);
    CShmRunTick* runTick = CAppEnv::s_objEnv.m_F_p_GetRunTick();
    // Waiting for the last of the 64 tiles gives the tiles time to run before the ticks are read;
    // an immediate zero would prove little.
    ASSERT_TRUE(eventually([&] { return tile(63)->m_F_n_GetShownState() == 0; }));
    EXPECT_EQ(tile(0)->m_F_p_GetLastFrame(), nullptr);
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(runTick->m_F_n_GetStreamTick(id), 0u);
}

TEST_F(Wall, StreamComesFromLowBitrateAndATileOutsideTheTableIsEmpty) {
    connectRecorder();
    EXPECT_EQ(main()->m_F_n_GetQuad(), 1);
    EXPECT_EQ(tile(0)->m_F_n_GetStream(), 0);   // LowBitrate 0
    EXPECT_EQ(tile(1)->m_F_n_GetStream(), 1);   // missing: the sub stream
    // The value 16 lies outside the recorder table. The tile must not keep it: the number falls
    // back to -1, the name is replaced, and no demand is raised.
    tile(2)->m_S_SetCamInfo({16, 0, "Beyond"});
    stDef_WndView_CamInfo info;
    tile(2)->m_S_GetCamInfo(info);
    EXPECT_EQ(info.nNvr, -1);
    EXPECT_EQ(info.sName, "No Camera");
    EXPECT_EQ(tile(2)->m_F_o_GetDemand().nDemandID, -1);
}

TEST_F(Wall, TileFollowsTheRingStateAndDrawsEachNewPicture) {
    connectRecorder();
    CShmRunTick* runTick = CAppEnv::s_objEnv.m_F_p_GetRunTick();
    // Recorder 0, camera 0, stream 0: the same three numbers open the ring and the picture below.
    // Stream 0 is what tile 0 asks for, so another stream here would watch a tick the tile does
    // not renew.
    const int id = CShmRunTick::s_F_n_CalcID(0, 0, 0);
    // No ring yet: state 4, and the demand moves in both halves.
    ASSERT_TRUE(eventually([&] { return tile(0)->m_F_n_GetShownState() == 4; }));
    // The test waits for a change from this reading, not just for a nonzero value, which an
    // earlier demand could have left behind.
    const uint32_t first = runTick->m_F_n_GetDecodeTick(id);
    ASSERT_TRUE(eventually([&] { return runTick->m_F_n_GetDecodeTick(id) != first; }));
    EXPECT_NE(runTick->m_F_n_GetStreamTick(id), 0u);

    CShmEncVideo_DUD ring(0, 0, 0, true);
    ASSERT_NE(ring.m_F_p_GetData(), nullptr);
    // Each of these states is set while no picture has been published, so the tile has only the
    // state to show and its last frame stays null.
    for (int state : {1, 5, 6}) {
        ring.m_S_SetConnectStat(state);
        ASSERT_TRUE(eventually([&] { return tile(0)->m_F_n_GetShownState() == state; })) << state;
    }
    EXPECT_EQ(tile(0)->m_F_p_GetLastFrame(), nullptr);

    CShmDecVideo_DUD picture(0, 0, 0, true);
    ASSERT_NE(picture.m_F_p_GetWriteData(), nullptr);
    auto* record = picture.m_F_p_GetWriteData();
    record->stBmpInfo.biWidth = 64;
    record->stBmpInfo.biHeight = 48;
    // One and a half bytes a pixel: 64 x 48 x 3 / 2 = 4608 bytes.
    std::memset(picture.m_F_p_GetPixels(), 128, 64 * 48 * 3 / 2);
    // The time goes in last because it announces the picture: size and pixels must be in place by
    // then. Further down, a new time alone, 2000, counts as a new frame although no pixel is
    // rewritten.
    picture.m_S_PublishFrameTime(1000);
    ring.m_S_SetConnectStat(2);
    ASSERT_TRUE(eventually([&] { return tile(0)->m_F_p_GetLastFrame() != nullptr; }));
    EXPECT_EQ(tile(0)->m_F_n_GetShownState(), 2);
    dud::common::PictureCopy copy;
    ASSERT_TRUE(tile(0)->m_F_b_CopyLastFrame(copy));
    EXPECT_EQ(copy.frameTime, 1000u);

    // A stream error hides the picture; the recovery draws the next frame at once.
    ring.m_S_SetConnectStat(6);
    ASSERT_TRUE(eventually([&] { return tile(0)->m_F_p_GetLastFrame() == nullptr; }));
    ring.m_S_SetConnectStat(2);
    picture.m_S_PublishFrameTime(2000);
    ASSERT_TRUE(eventually([&] { return tile(0)->m_F_p_GetLastFrame() != nullptr; }));

    // Removing the camera stops the demand and shows state 0.
    tile(0)->m_S_SetCamInfo({});
    ASSERT_TRUE(eventually([&] { return tile(0)->m_F_n_GetShownState() == 0; }));
    // Read only after state 0 is shown, so that a last renewal is not mistaken for continuing
    // demand. The fixed sleep is needed because the absence of a change cannot be polled for.
    const uint32_t last = runTick->m_F_n_GetStreamTick(id);
    QThread::msleep(60);
    EXPECT_EQ(runTick->m_F_n_GetStreamTick(id), last);
}

// The decoder rewrites a tile's picture every few milliseconds, switching between two sizes,
// while the tile draws it on its worker and the wall takes snapshots on its own thread: every read
// goes through the shared picture's reader (ThreadSanitizer, in scripts/tsan.sh, reports a plain
// one against the writer), and a snapshot holds one picture: its header the whole of one the
// decoder wrote, its pixels exactly the bytes that header describes, stamped for that size.
TEST_F(Wall, APictureRewrittenWhileTheTileDrawsIsReadWhole) {
    constexpr int kWriteMs = 2;
    constexpr int kCopies = 200;
    connectRecorder();
    CShmEncVideo_DUD ring(0, 0, 0, true);
    ASSERT_NE(ring.m_F_p_GetData(), nullptr);
    CShmDecVideo_DUD picture(0, 0, 0, true);
    CShmDecVideo::st_VideoDecInfo* record = picture.m_F_p_GetWriteData();
    ASSERT_NE(record, nullptr);
    // Both headers start as copies of the one already in the record, so fields the test does not
    // set agree and whole headers can be compared byte by byte.
    BITMAPINFOHEADER small = CShmDecVideo::s_F_st_WrittenHeader(*record), large = small;
    small.biWidth = 32;
    small.biHeight = 24;
    small.biSizeImage = 32 * 24 * 3 / 2;
    large.biWidth = 64;
    large.biHeight = 48;
    large.biSizeImage = 64 * 48 * 3 / 2;
    // The width doubles as the pixel value, 32 or 64, so the bytes themselves tell which size they
    // were written for.
    const auto stamp = [](const BITMAPINFOHEADER& h) { return uint8_t(h.biWidth); };
    // Written through the tile's own view of the mapping: the race detector knows memory by its
    // address, and the decoder's view lies elsewhere.
    const auto write = [&](CShmDecVideo::st_VideoDecInfo& into, const BITMAPINFOHEADER& h, uint64_t time) {
        // Begin and publish bracket the change: header and pixels may only be touched between
        // them, since that is how a reader can tell a half-written picture from a whole one. The
        // pixels start directly behind the record.
        CShmDecVideo::s_S_BeginPicture(into);
        CShmDecVideo::s_S_WriteHeader(into, h);
        std::memset(reinterpret_cast<uint8_t*>(&into) + sizeof into, stamp(h), h.biSizeImage);
        CShmDecVideo::s_S_PublishFrameTime(into, time);
    };
    write(*record, large, 1000);
    ring.m_S_SetConnectStat(2);
    ASSERT_TRUE(eventually([&] { return tile(0)->m_F_p_GetLastFrame() != nullptr; }));
    CShmDecVideo::st_VideoDecInfo* shown = tile(0)->m_F_p_GetLastFrame();
    ASSERT_NE(shown, nullptr);

    std::atomic<bool> stop {false};
    std::atomic<int> written {0};
    std::thread decoder([&] {
        for (int k = 1; !stop.load(); ++k) {
            // Odd rounds write the small picture, even ones the large: round 1 is 32x24 at time
            // 1040, round 2 is 64x48 at 1080.
            write(*shown, k % 2 ? small : large, 1000 + 40u * uint64_t(k));
            written.store(k);
            std::this_thread::sleep_for(std::chrono::milliseconds(kWriteMs));
        }
    });
    int copies = 0;
    dud::common::PictureCopy copy;
    // A refused copy is simply tried again. The limit of 20000 tries keeps the loop from running
    // forever, and the count after the join fails if fewer than 200 copies succeeded.
    for (int i = 0; i < 100 * kCopies && copies < kCopies; ++i) {
        if (!tile(0)->m_F_b_CopyLastFrame(copy))
            continue;
        ++copies;
        const BITMAPINFOHEADER& h = copy.header;
        // A header mixed from two writes, say width 32 with a size of 4608 bytes, equals neither
        // of the two.
        const bool known = std::memcmp(&h, &small, sizeof h) == 0 || std::memcmp(&h, &large, sizeof h) == 0;
        ASSERT_TRUE(known) << h.biWidth << "x" << h.biHeight << ", " << h.biSizeImage << " bytes";
        ASSERT_EQ(copy.pixels.size(), size_t(h.biSizeImage));
        // Every byte must carry the stamp. A small picture written over a large one changes only
        // the first 1152 bytes, so a mixed copy would miss the full count.
        EXPECT_EQ(std::count(copy.pixels.begin(), copy.pixels.end(), stamp(h)), std::ptrdiff_t(h.biSizeImage))
            << h.biWidth << "x" << h.biHeight;
        EXPECT_GE(copy.frameTime, 1000u);
        QThread::msleep(1);
    }
    stop.store(true);
    decoder.join();
    EXPECT_EQ(copies, kCopies);
    // Two rounds are the least that put both sizes through the writer thread.
    EXPECT_GE(written.load(), 2) << "the picture was rewritten";
}

TEST_F(Wall, WheelZoomsOnlyAfterAPictureWasDrawn) {
    connectRecorder();
    tile(0)->OnMouseWheel(true, {10, 10});
    EXPECT_FALSE(tile(0)->m_F_b_IsZoomed());
    CShmEncVideo_DUD ring(0, 0, 0, true);
    CShmDecVideo_DUD picture(0, 0, 0, true);
    auto* record = picture.m_F_p_GetWriteData();
    record->stBmpInfo.biWidth = 640;
    record->stBmpInfo.biHeight = 480;
    picture.m_S_PublishFrameTime(5);
    ring.m_S_SetConnectStat(2);
    ASSERT_TRUE(eventually([&] { return tile(0)->m_F_p_GetLastFrame() != nullptr; }));
    const QSize client = tile(0)->m_F_p_GetDisplay()->size();
    tile(0)->OnMouseWheel(true, {client.width() / 2, client.height() / 2});
    ASSERT_TRUE(tile(0)->m_F_b_IsZoomed());
    // One step in takes a fortieth of the width from each side when the wheel turns at the centre:
    // 640 / 40 = 16.
    EXPECT_EQ(tile(0)->m_F_o_GetZoomRect().left, 16);
    EXPECT_EQ(tile(0)->m_F_n_CursorId(), CCMS_WndView::vs_nCursorZoom);
    // Out: a fortieth of the picture a side, back to the whole picture, then the end of the zoom.
    tile(0)->OnMouseWheel(false, {});
    EXPECT_TRUE(tile(0)->m_F_b_IsZoomed());
    // The first step out gives those 16 pixels back and reaches the full picture, yet the tile
    // still counts as zoomed; only a further step out ends it.
    EXPECT_EQ(tile(0)->m_F_o_GetZoomRect(), (RECT{0, 0, 640, 480}));
    tile(0)->OnMouseWheel(false, {});
    EXPECT_FALSE(tile(0)->m_F_b_IsZoomed());
    // A double click ends a zoom before the single view.
    tile(0)->OnMouseWheel(true, {0, 0});
    tile(0)->OnLButtonDblClk({}, {});
    EXPECT_FALSE(tile(0)->m_F_b_IsZoomed());
    // The same double click also goes on from layout 1 to layout 0, the single tile.
    EXPECT_EQ(main()->m_F_n_GetQuad(), 0);
}

// ---------------------------------------------------------------- the tile menu

struct MenuCase {
    const char* what;
    // Picks the tile: 1 shows the camera "Door", 3 is empty.
    bool camera;
    int mode;
    const char16_t* rights;
    std::vector<int> ids;            // top-level items in order (0: a submenu)
    // Expected for every top-level item without a submenu and for the first entry of the camera
    // submenu.
    bool liveEnabled;
    bool layoutsShown;
};
class TileMenu : public Wall, public ::testing::WithParamInterface<MenuCase> {};

// Reduces the menu to numbers so that one comparison checks both content and order. An item that
// carries no number also becomes 0, just like a submenu.
std::vector<int> topLevel(QMenu& menu) {
    std::vector<int> ids;
    for (QAction* a : menu.actions())
        ids.push_back(a->menu() ? 0 : a->data().toInt());
    return ids;
}

TEST_P(TileMenu, HasTheItemsOfItsCase) {
    const MenuCase& c = GetParam();
    connectRecorder();
    if (c.mode == CWndDivCtrl::vs_nModeDivision)
        main()->m_S_SetDisplayModeAndID(CWndDivCtrl::vs_nModeDivision, "D000");
    // Replaces the full rights from SetUp and must come before the menu is built, as the expected
    // enabled states depend on them.
    sys->szRights.set(c.rights, false);
    const int index = c.camera ? 1 : 3;
    auto menu = main()->m_F_p_BuildTileMenu(index);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(topLevel(*menu), c.ids) << c.what;
    // Building the menu also moves the focus to its tile. OnCommand takes no tile number, so this
    // is what tells a later command where to act.
    EXPECT_EQ(manager->m_F_p_GetFocusViewCH(), tile(index));
    QMenu* cameras = menu->actions().at(0)->menu();
    ASSERT_EQ(cameras->actions().size(), 2);
    EXPECT_EQ(cameras->actions().at(0)->data().toInt(), 3000);
    EXPECT_EQ(cameras->actions().at(1)->text(), "Door");
    EXPECT_EQ(cameras->actions().at(1)->isChecked(), c.camera);
    EXPECT_EQ(cameras->actions().at(0)->isEnabled(), c.liveEnabled);
    for (QAction* a : menu->actions()) {
        if (!a->menu()) {
            EXPECT_EQ(a->isEnabled(), c.liveEnabled) << a->data().toInt();
        }
    }
    // The size is checked first because a menu with one item has no second to ask. When layouts
    // are offered, their submenu directly follows the cameras.
    const bool hasLayouts = menu->actions().size() > 1 && menu->actions().at(1)->menu();
    EXPECT_EQ(hasLayouts, c.layoutsShown);
    if (hasLayouts) {
        QMenu* layouts = menu->actions().at(1)->menu();
        ASSERT_EQ(layouts->actions().size(), 7);
        EXPECT_EQ(layouts->actions().at(6)->text(), "64 Division");
        EXPECT_TRUE(layouts->actions().at(1)->isChecked());   // 4 tiles now
        // The single-tile layout hangs on the ninth right, at index 8.
        EXPECT_EQ(layouts->actions().at(0)->isEnabled(), c.rights[8] == u'1');
    }
}

// Without a camera, 2503 and 2502 drop out; in division mode the layout submenu does. Missing
// rights remove nothing: the items stay the same and are only disabled.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileMenu,
    ::testing::Values(MenuCase{"camera", true, 0, u"111111111", {0, 0, 2503, 2504, 2502, 2505}, true, true},
                      MenuCase{"no camera", false, 0, u"111111111", {0, 0, 2504, 2505}, true, true},
                      MenuCase{"division shown", true, 2, u"111111111", {0, 2503, 2504, 2502, 2505}, true, false},
                      MenuCase{"no rights", true, 0, u"011111110", {0, 0, 2503, 2504, 2502, 2505}, false, true}));

TEST_F(Wall, ChoosingACameraSavesTheOrderAndGivesItToPtzAndSound) {
    connectRecorder();
    auto menu = main()->m_F_p_BuildTileMenu(3);
    main()->OnCommand(CWndDivCtrl::vs_nCmdCamera + 1);
    EXPECT_EQ(focused, std::make_pair(0, 1));
    CXmlObj saved = savedXml();
    ASSERT_TRUE(saved.m_F_b_IsOpen());
    // One recorder:camera pair for each of the four tiles, with -01:-01 for an empty one. Tile 3
    // was empty and now holds camera 1, which tile 1 shows as well.
    EXPECT_EQ(saved.m_F_s_GetValue("/root/NVR/N000", "Div01", ""), "000:000,000:001,-01:-01,000:001");

    // Removing does not save.
    main()->m_F_p_BuildTileMenu(0);
    main()->OnCommand(CWndDivCtrl::vs_nCmdRemoveCamera);
    EXPECT_EQ(focused, std::make_pair(-1, -1));
    // Tile 0 is empty on the wall now, but its saved entry is still 000:000.
    EXPECT_EQ(savedXml().m_F_s_GetValue("/root/NVR/N000", "Div01", ""), "000:000,000:001,-01:-01,000:001");

    // A layout command mirrors both layouts into the system record.
    main()->OnCommand(CWndDivCtrl::vs_nCmdDivision + 3);
    EXPECT_EQ(sys->byDivision, 3);
    // The previous layout is 1, the one connectRecorder left.
    EXPECT_EQ(sys->byDivisionPrev, 1);
    EXPECT_EQ(main()->m_F_n_GetQuad(), 3);
}

TEST_F(Wall, TheDivisionSavesItsOrderWhenItGoesWhileConnected) {
    connectRecorder();
    CAppEnv::s_objEnv.vm_bLiveViewConnected = true;
    // Set directly on the tile and not through a menu command, so the third entry 000:000 expected
    // below has to come from the save at deletion.
    tile(2)->m_S_SetCamInfo({0, 0, "Gate"});
    delete manager;
    // Keeps TearDown from deleting the manager a second time.
    manager = nullptr;
    EXPECT_EQ(savedXml().m_F_s_GetValue("/root/NVR/N000", "Div01", ""), "000:000,000:001,000:000,-01:-01");
}

} // namespace
} // namespace dud::test
