// The playback pane: focus, cursor, wheel zoom, drag pan, drag swap, double click and the
// search callback's events.

#include "BuildPaths.h"
#include "PaneFixture.h"

#include <fennick/SmartSearch.h>

#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

// Drives single panes with mouse and wheel events, search callbacks and menu commands, and reads
// the results from source rectangles, slots, layout order, the shared record and the list of
// playback calls. The set-up fills sixteen slots with equal pictures and applies the 2 x 2 layout,
// so expected rectangles can be worked out by hand. PaneCommands and PaneSearchLanguage reuse it
// for commands that open modal dialogs. Such a command returns after its dialog has closed, so
// whatever answers the dialog must be in place before the command is sent.
class PaneView : public PaneGridFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because the grid and the slots used below come from it.
        PaneGridFixture::SetUp();
        for (int slot = 0; slot < 16; ++slot)
            fillSlot(slot, kWidth, kHeight, 5000);
        // Leaving layout 4 clears the source rectangles, so this must precede the explicit
        // rectangle for pane 0 below.
        grid->m_S_SetLayout(1);   // 2 x 2, panes of 320 x 240
        grid->m_S_ResetViewOrder();
        // The drawing thread fills an empty rectangle in at its own time; setting the whole
        // picture here gives the zoom tests a fixed start.
        pane(0)->m_S_SetChannel(0, RECT {0, 0, kWidth, kHeight});
    }

    void wheel(CCMS_PB_WndView* p, int delta, QPoint at) {
        // The delta goes in as the vertical angle, where 120 is one wheel notch and a positive
        // value zooms in.
        QWheelEvent event(QPointF(at), QPointF(p->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent returns after the pane has handled the event, so callers can check the result
        // straight away.
        QApplication::sendEvent(p, &event);
    }

    QPoint centre(CCMS_PB_WndView* p) const { return QPoint(p->width() / 2, p->height() / 2); }

    // The picture is as large as a pane of layout 1, so one pane pixel is one picture pixel until
    // the pane is zoomed.
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
};

TEST_F(PaneView, WheelZoomsOnlyTheFocusedPaneWithZoomOn) {
    const RECT whole {0, 0, kWidth, kHeight};
    // Not focused, zoom on: nothing.
    slotCamera(0)->byZoom = 1;
    wheel(pane(0), 120, centre(pane(0)));
    EXPECT_EQ(pane(0)->m_F_o_GetSrcRect(), whole);
    // Focused, zoom off: nothing.
    slotCamera(0)->byZoom = 0;
    pane(0)->m_S_Activate();
    wheel(pane(0), 120, centre(pane(0)));
    EXPECT_EQ(pane(0)->m_F_o_GetSrcRect(), whole);
    EXPECT_EQ(pane(0)->m_F_n_CursorId(), 0);
    // Focused with zoom on: a fortieth of the picture off each side, around the centre.
    slotCamera(0)->byZoom = 1;
    // The test writes the zoom flag directly into the record, so the pane must be told to choose
    // its cursor again.
    pane(0)->m_S_SetZoomCursor();
    EXPECT_EQ(pane(0)->m_F_n_CursorId(), 308);
    wheel(pane(0), 120, centre(pane(0)));
    // 320 / 40 = 8 pixels go from the left and right, 240 / 40 = 6 from the top and bottom.
    EXPECT_EQ(pane(0)->m_F_o_GetSrcRect(), (RECT {8, 6, 312, 234}));
    wheel(pane(0), -120, centre(pane(0)));
    EXPECT_EQ(pane(0)->m_F_o_GetSrcRect(), whole);
}

TEST_F(PaneView, ZoomStopsAtATwentiethAndAtTheWholePicture) {
    slotCamera(0)->byZoom = 1;
    pane(0)->m_S_Activate();
    // Each step takes 16 x 12 pixels off, so after 19 steps 320 - 19 * 16 = 16 and 240 - 19 * 12 =
    // 12 remain. The other 21 steps must change nothing.
    for (int i = 0; i < 40; ++i)
        pane(0)->m_S_ZoomIn(centre(pane(0)));
    const RECT in = pane(0)->m_F_o_GetSrcRect();
    EXPECT_EQ(in.width(), kWidth / 20);
    EXPECT_EQ(in.height(), kHeight / 20);
    for (int i = 0; i < 40; ++i)
        pane(0)->m_S_ZoomOut();
    EXPECT_EQ(pane(0)->m_F_o_GetSrcRect(), (RECT {0, 0, kWidth, kHeight}));
}

TEST_F(PaneView, ZoomTowardsACornerKeepsTheRectangleInsideThePicture) {
    slotCamera(0)->byZoom = 1;
    pane(0)->m_S_Activate();
    for (int i = 0; i < 5; ++i)
        pane(0)->m_S_ZoomIn(QPoint(1, 1));
    const RECT r = pane(0)->m_F_o_GetSrcRect();
    // Zooming around a point this near the corner would push the rectangle past the picture's
    // edge; it is held at 0 instead.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    // Holding it there must move the rectangle, not cut it: five steps still leave 240 x 180.
    EXPECT_EQ(r.width(), kWidth - 5 * 16);
    EXPECT_EQ(r.height(), kHeight - 5 * 12);
}

TEST_F(PaneView, DragPansTheZoomedPictureOnTheTimer) {
    slotCamera(0)->byZoom = 1;
    pane(0)->m_S_Activate();
    for (int i = 0; i < 5; ++i)
        pane(0)->m_S_ZoomIn(centre(pane(0)));
    const RECT before = pane(0)->m_F_o_GetSrcRect();
    // Five steps of 8 and 6 pixels on each side. The pan figures below depend on this start, so
    // the test stops if it differs.
    ASSERT_EQ(before, (RECT {40, 30, 280, 210}));
    const QPoint start = centre(pane(0));
    QTest::mousePress(pane(0), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_TRUE(pane(0)->m_F_b_Pressed());
    // 307 is the cursor while the button is down; releasing it brings back 308.
    EXPECT_EQ(pane(0)->m_F_n_CursorId(), 307);
    // 32 pixels left of the press on a 320-pixel pane showing 240 picture pixels: 24 to the right.
    QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(32, 0)), QPointF(pane(0)->mapToGlobal(start - QPoint(32, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane(0), &move);
    EXPECT_EQ(pane(0)->m_F_o_GetSrcRect(), before);   // applied by the timer, not the move
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane(0)->m_F_o_GetSrcRect().left != before.left; }, dud::test::kHangMs));
    // 40 + 24 = 64 and 280 + 24 = 304. The drag was level, so top and bottom stay.
    EXPECT_EQ(pane(0)->m_F_o_GetSrcRect(), (RECT {64, 30, 304, 210}));
    QTest::mouseRelease(pane(0), Qt::LeftButton, Qt::NoModifier, start - QPoint(32, 0));
    EXPECT_FALSE(pane(0)->m_F_b_Pressed());
    EXPECT_EQ(pane(0)->m_F_n_CursorId(), 308);
    // A far drag stops at the picture's edge.
    QTest::mousePress(pane(0), Qt::LeftButton, Qt::NoModifier, start);
    // 300 pane pixels are 300 * 240 / 320 = 225 picture pixels across and 300 * 180 / 240 = 225
    // down, far more than the room left.
    QMouseEvent far(QEvent::MouseMove, QPointF(start - QPoint(300, 300)),
                    QPointF(pane(0)->mapToGlobal(start - QPoint(300, 300))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane(0), &far);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane(0)->m_F_o_GetSrcRect().right == kWidth; }, dud::test::kHangMs));
    // The size stays 240 x 180, so the furthest left is 320 - 240 = 80 and the furthest top 240 -
    // 180 = 60.
    EXPECT_EQ(pane(0)->m_F_o_GetSrcRect(), (RECT {80, 60, 320, 240}));
    QTest::mouseRelease(pane(0), Qt::LeftButton, Qt::NoModifier, start);
}

// The release of a drag goes to the pane pressed; `to` is where the pointer is then.
void dragAndDrop(CCMS_PB_WndView* from, CCMS_PB_WndView* to) {
    const QPoint press(from->width() / 2, from->height() / 2);
    QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, press);
    // The drop point is the target's centre in the coordinates of the pressed pane, so it can be
    // negative. From pane 1 at (320, 0) to pane 2 at (0, 240) it is (160, 360) - (320, 0) = (-160,
    // 360). Both panes must have the same parent.
    const QPoint drop = to->mapTo(from->parentWidget(), QPoint(to->width() / 2, to->height() / 2)) - from->pos();
    // No move is sent in between: the place of the release alone has to decide the swap.
    QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, drop);
}

TEST_F(PaneView, DraggingAPaneOntoAnotherSwapsThem) {
    // An unusual rectangle makes it possible to see where slot 1's view ends up.
    pane(1)->m_S_SetChannel(1, RECT {2, 2, 100, 100});
    dragAndDrop(pane(1), pane(2));
    EXPECT_EQ(pane(1)->m_F_n_GetSlot(), 2);
    EXPECT_EQ(pane(2)->m_F_n_GetSlot(), 1);
    EXPECT_EQ(pane(2)->m_F_o_GetSrcRect(), (RECT {2, 2, 100, 100}));
    // The press focused pane 1, but after the swap the focus is on pane 2, where slot 1 now is.
    EXPECT_EQ(grid->m_F_p_GetFocusView(), pane(2));
    EXPECT_EQ(grid->m_F_o_GetLayout(1).nOrder[1], 2);
    EXPECT_EQ(grid->m_F_o_GetLayout(1).nOrder[2], 1);
}

TEST_F(PaneView, WithZoomOnTheDragStaysInItsPaneAndSwapsNothing) {
    slotCamera(1)->byZoom = 1;
    pane(1)->m_S_Activate();
    // With zoom on, the same gesture belongs to panning, so slots and focus stay even though the
    // release lies over pane 2.
    dragAndDrop(pane(1), pane(2));
    EXPECT_EQ(pane(1)->m_F_n_GetSlot(), 1);
    EXPECT_EQ(pane(2)->m_F_n_GetSlot(), 2);
    EXPECT_EQ(grid->m_F_p_GetFocusView(), pane(1));
}

TEST_F(PaneView, DoubleClickShowsThePaneAloneAndASecondReturns) {
    grid->m_S_SetLayout(4);
    QTest::mouseDClick(pane(7), Qt::LeftButton, Qt::NoModifier, centre(pane(7)));
    EXPECT_EQ(sys->byPlayerDivision, 0);
    // The single layout shows pane 0, so the slot of the pane clicked is moved there and pane 7
    // itself is hidden.
    EXPECT_EQ(pane(0)->m_F_n_GetSlot(), 7);
    EXPECT_TRUE(pane(0)->isVisible());
    EXPECT_FALSE(pane(7)->isVisible());
    EXPECT_EQ(pane(0)->geometry(), QRect(0, 0, grid->width(), grid->height()));
    // The second double click has to go to pane 0, the one now visible.
    QTest::mouseDClick(pane(0), Qt::LeftButton, Qt::NoModifier, centre(pane(0)));
    EXPECT_EQ(sys->byPlayerDivision, 4);
    // Slot 7's stay in pane 0 must not leak into the order of layout 4.
    EXPECT_EQ(pane(0)->m_F_n_GetSlot(), 0);
    EXPECT_EQ(pane(7)->m_F_n_GetSlot(), 7);
    EXPECT_TRUE(pane(15)->isVisible());
}

TEST_F(PaneView, PressMakesThePaneTheFocusedOneAndItsSlotTheRecordsFocus) {
    QTest::mousePress(pane(3), Qt::LeftButton, Qt::NoModifier, centre(pane(3)));
    QTest::mouseRelease(pane(3), Qt::LeftButton, Qt::NoModifier, centre(pane(3)));
    EXPECT_EQ(grid->m_F_p_GetFocusView(), pane(3));
    // The record holds the slot, not the pane. Here both are 3; slot 9 in pane 3 below tells them
    // apart.
    EXPECT_EQ(sys->nPlayerFocus, 3);
    // The record's focus follows the focused pane's slot when the slot changes.
    pane(3)->m_S_SetChannel(9, RECT {});
    EXPECT_EQ(sys->nPlayerFocus, 9);
}

TEST_F(PaneView, MotionEventsPauseAndJumpToTheRecordsTimes) {
    CCMS_PB_WndView::stDef_MotionSearch& rec = pane(0)->m_F_o_MotionRecord();
    rec.start = 1000;
    rec.current = 2000;
    rec.found = 3000;
    // A made-up address: the callback may pass it on or store it, but must not read through it.
    void* dialog = reinterpret_cast<void*>(0x1234);
    for (int event : {1, 2, 4, 5})
        CCMS_PB_WndView::s_F_n_SearchCallback(pane(0), 1, dialog, event);
    // Each event pauses with control 2 and then jumps: event 1 to the found time, 2 to the start,
    // 4 to the current time and 5 to the start.
    const std::vector<PlaybackCall> expected {{"control", 2}, {"time", 3000}, {"control", 2}, {"time", 1000},
                                              {"control", 2}, {"time", 2000}, {"control", 2}, {"time", 1000}};
    EXPECT_EQ(playback.calls, expected);
    // Event 4 still jumped to 2000, so events 1 and 2 leave the current time alone; it has become
    // the start time by the end of the run.
    EXPECT_EQ(rec.current, 1000u);

    // Event 3 hands the record to the engine; a dialog the search does not know finds nothing.
    playback.calls.clear();
    // Set beforehand so that its clearing by event 3 can be seen.
    rec.stepFirst = true;
    CCMS_PB_WndView::s_F_n_SearchCallback(pane(0), 1, dialog, 3);
    EXPECT_FALSE(rec.stepFirst);
    EXPECT_EQ(rec.dialog, dialog);
    EXPECT_EQ(playback.calls, (std::vector<PlaybackCall> {{"control", 6}}));
    // The engine is given the address of the pane's own record, not a copy.
    EXPECT_EQ(playback.lastControlData, &rec);

    // Kind 0 feeds the sequential search; other kinds and events do nothing.
    playback.calls.clear();
    CCMS_PB_WndView::s_F_n_SearchCallback(pane(0), 0, dialog, 0);
    CCMS_PB_WndView::s_F_n_SearchCallback(pane(0), 1, dialog, 9);
    CCMS_PB_WndView::s_F_n_SearchCallback(pane(0), 2, dialog, 1);
    // Of the three calls just the first leaves a trace, with the dialog's address as its value.
    EXPECT_EQ(playback.calls, (std::vector<PlaybackCall> {{"feed", 0x1234}}));
}

TEST_F(PaneView, WithoutAPictureRecordSearchesDoNothing) {
    grid->m_S_SetLayout(1);
    // Pane 9 is hidden in layout 1 and shows no slot.
    ASSERT_EQ(pane(9)->m_F_n_GetSlot(), -1);
    CCMS_PB_WndView::s_F_n_SearchCallback(pane(9), 1, nullptr, 1);
    // These commands would otherwise open a dialog, and nothing here is ready to close one.
    pane(9)->m_S_OnCommand(2011);
    pane(9)->m_S_OnCommand(2012);
    EXPECT_TRUE(playback.calls.empty());
}

} // namespace
} // namespace dud::test

namespace dud::test {
namespace {

TEST(PlaybackServicesOverTheLibrary, PauseGoesToTheFrameAndAnUnloadedLibraryHasNoCameras) {
    CPlayback library;
    int pauses = 0;
    // Pausing runs the function handed in here, so it works with no library loaded.
    dud::consoleplayer::PlaybackServices services(library, [&] { ++pauses; });
    services.pause();
    services.pause();
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(services.cameraId(-1), -1);
    EXPECT_EQ(services.cameraId(0), -1);
    // Starts at 77 to show that a failed query still sets the result to 0.
    uint64_t end = 77;
    EXPECT_FALSE(services.selectedFileEnd(0, end));
    EXPECT_EQ(end, 0u);
}

} // namespace
} // namespace dud::test

#include <pennisk/Pennisk.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/WaitFor.h>

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

namespace dud::test {
namespace {

using PaneCommands = PaneView;

TEST_F(PaneCommands, SnapshotSavesThePanesPictureUnderASafeName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(dud::pennisk::setSnapshotFolder(dir.path()));
    // A camera name with path parts: used as it is, it would point outside the folder or into a
    // subfolder.
    slotCamera(0)->szCamName.set(u"../Gate/North");
    // The report names a file made at the local time, so its text is read rather than expected.
    // While the report is up, the other panes go on drawing new pictures.
    QString caption, report;
    // -1 means the report has not been seen yet. The first tick that finds it notes pane 1's draw
    // count; later ticks compare against that.
    int drawsBefore = -1;
    bool drewMeanwhile = false;
    QElapsedTimer open;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (drawsBefore < 0) {
            drawsBefore = pane(1)->m_F_o_GetRender().m_F_n_DrawCount();
            // Pane 1 draws again when its frame time changes, so it is given a later one while the
            // report is open.
            CShmDecVideo::s_S_PublishFrameTime(*slotPicture(1), CShmDecVideo::s_F_n_FrameTimeOf(*slotPicture(1)) + 40);
            open.start();
            return;
        }
        drewMeanwhile = pane(1)->m_F_o_GetRender().m_F_n_DrawCount() > drawsBefore;
        // After ten seconds the report is closed anyway, so a pane that stopped drawing fails the
        // test instead of hanging it.
        if (!drewMeanwhile && open.elapsed() < 10000)
            return;
        caption = box->windowTitle();
        report = box->text();
        box->accept();
    });
    // The timer must run before the command is sent, because the command does not return until the
    // report is closed.
    closer.start();
    pane(0)->m_S_OnCommand(2009);
    closer.stop();
    EXPECT_TRUE(drewMeanwhile);
    EXPECT_EQ(caption, QStringLiteral("Snapshot"));
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    // Stops here unless there is exactly one file, since files[0] is read next.
    ASSERT_EQ(files.size(), 1) << report.toStdString();
    EXPECT_FALSE(files[0].startsWith(QLatin1Char('.')));
    EXPECT_TRUE(report.contains(files[0])) << report.toStdString();
    // The slash in the camera name must not have made a folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(PaneCommands, SequentialSearchClosedWithoutAResultPausesAndLeavesThePlayTime) {
    playback.fileEnd = 9000;
    playback.engineEnd = 8000;
    ModalAnswerer answerer;
    answerer.expectDialog(QStringLiteral("Sequential Search"), [](QDialog* dialog) { dialog->reject(); });
    pane(0)->m_S_OnCommand(2012);
    ASSERT_FALSE(playback.calls.empty());
    EXPECT_EQ(playback.calls.front(), (PlaybackCall {"pause", 0}));
    // Other calls may follow the pause, but a jump to a time would move playback although nothing
    // was found.
    for (const PlaybackCall& call : playback.calls)
        EXPECT_NE(call.what, "time");
}

TEST_F(PaneCommands, MotionSearchPausesAndStartsFromThePicturesTime) {
    ModalAnswerer answerer;
    answerer.expectDialog(QStringLiteral("Motion Search"), [](QDialog* dialog) { dialog->reject(); });
    pane(2)->m_S_OnCommand(2011);
    ASSERT_FALSE(playback.calls.empty());
    EXPECT_EQ(playback.calls.front(), (PlaybackCall {"pause", 0}));
    EXPECT_EQ(pane(2)->m_F_o_MotionRecord().slot, 2);
    // 5000 is the frame time the set-up gives every slot's picture.
    EXPECT_EQ(pane(2)->m_F_o_MotionRecord().start, 5000u);
}

// The searches speak the console's language: their titles come from the console's language file.
struct SearchLanguageCase {
    const char* file;
    int command;
    const char* title;
};

class PaneSearchLanguage : public PaneView, public ::testing::WithParamInterface<SearchLanguageCase> {
protected:
    void TearDown() override {
        // The language file sits in a static object that outlives the test, so it is closed here
        // to keep its titles out of later tests.
        CAppEnv::s_objEnv.m_F_p_GetLangXml()->m_xmlLang.m_F_b_Close();
        PaneView::TearDown();
    }
};

TEST_P(PaneSearchLanguage, DialogTitleComesFromTheConsolesLanguageFile) {
    const SearchLanguageCase& c = GetParam();
    // Without an open language file the title could not match, so the test stops before any dialog
    // is shown.
    ASSERT_TRUE(CAppEnv::s_objEnv.m_F_p_SetLangXml(std::string(DUD_CONSOLE_LANGUAGE_DIR "/") + c.file)
                    ->m_xmlLang.m_F_b_IsOpen());
    playback.fileEnd = 9000;
    playback.engineEnd = 8000;
    const QString title = QString::fromUtf8(c.title);
    bool seen = false;
    ModalAnswerer answerer;
    answerer.expectDialog(title, [&](QDialog* dialog) {
        seen = true;
        dialog->reject();
    });
    pane(1)->m_S_OnCommand(c.command);
    // Shows that a dialog with the translated title really came up and was answered.
    EXPECT_TRUE(seen) << c.file << " " << c.title;
}

INSTANTIATE_TEST_SUITE_P(Languages, PaneSearchLanguage,
                         ::testing::Values(SearchLanguageCase {"lang_de.xml", 2011, "Bewegungssuche"},
                                           SearchLanguageCase {"lang_de.xml", 2012, "Sequenzielle Suche"},
                                           SearchLanguageCase {"lang_pl.xml", 2011, "Wyszukiwanie ruchu"},
                                           SearchLanguageCase {"lang_cz.xml", 2012, "Sekvenční hledání"}),
                         [](const ::testing::TestParamInfo<SearchLanguageCase>& info) {
                             // Test names allow no dot, so just the two letters after "lang_" are
                             // taken: lang_de.xml with 2011 becomes de_2011. The command number
                             // keeps the two German cases apart.
                             return std::string(info.param.file).substr(5, 2) + "_" + std::to_string(info.param.command);
                         });

} // namespace
} // namespace dud::test
