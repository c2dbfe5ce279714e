// The sequential search opened through its call set by a test caller that feeds decoded fixture
// pictures, driven with clicks and drags; and its enabling rules on the dialog itself.

#include "CFastSearchDlg.h"
#include "CFastSecDlg.h"
#include "FixtureFrames.h"
#include "SearchDialogKit.h"

#include <fennick/SmartSearch.h>
#include <sarnoth/CEnvObj.h>
#include <testsupport/EventPump.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using dud::test::kHangMs;

namespace dud::test {
namespace {

using MyLib::CFastSearchDlg;

enum { kSearch = 16019, kPreSearch = 16020, kLast = 16024, kDetail = 16032 };

// The caller's side: answers every division with one picture per slice, and Detail Picture with
// `secondFrames` frames of the marked span.
struct Caller {
    std::vector<FixtureFrame> frames = decodedFixtureFrames(8);
    void* handle = nullptr;
    int divisions = 0;
    int detailCalls = 0;
    int channelSeen = -1;
    // Frames sent for one Detail Picture, 200 ms apart: five of them lie 0, 200, 400, 600 and 800
    // ms after the first mark.
    int secondFrames = 5;
    SearchTimeArray lastTimes;

    static int callback(void* owner, int kind, void* handle, int event) {
        auto* self = static_cast<Caller*>(owner);
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(event, 0);
        self->handle = handle;
        self->channelSeen = gLib_F_n_GetCamID(handle);
        const SearchTimeArray* times = gLib_F_p_GetTimeArray(handle);
        // Copied, because the array behind the handle changes with the next division and is no
        // longer available once the dialog is gone, while the tests read these times afterwards.
        self->lastTimes = *times;
        // One callback serves both requests. This query tells them apart: during Detail Picture
        // the time array holds the two marks, otherwise one time per slice.
        if (gLib_F_b_FastSecSearch(handle)) {
            ++self->detailCalls;
            EXPECT_EQ(times->size(), 2u);
            for (int i = 0; i < self->secondFrames; ++i) {
                const FixtureFrame& f = self->frames[size_t(i) % self->frames.size()];
                gLib_S_SetPicture(handle, 999, uint64_t((*times)[0]) + uint64_t(i) * 200, &f.header, f.pixels.data());
            }
            return 0;
        }
        ++self->divisions;
        for (size_t i = 0; i < times->size(); ++i) {
            const FixtureFrame& f = self->frames[i % self->frames.size()];
            // Each picture is stamped 40 ms after its slice, so a test can tell whether a mark
            // took the picture's own time or the slice's: slice 3 of a 10-second division gives
            // kT0 + 30040, not kT0 + 30000.
            gLib_S_SetPicture(handle, int(i), uint64_t((*times)[i]) + 40, &f.header, f.pixels.data());
        }
        return 0;
    }
};

CFastSearchDlg* dialogOf(QDialog* d) {
    auto* dialog = qobject_cast<CFastSearchDlg*>(d);
    // An EXPECT and not an ASSERT, since the fatal form can only be used in functions that return
    // void.
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

void clickCell(CFastSearchDlg* dialog, int cell) {
    // The index counts the cells on screen, so it equals the slice number only while the grid
    // shows its first page.
    QTest::mouseClick(dialog->grid().cells()[size_t(cell)], Qt::LeftButton, {}, QPoint(20, 20));
}

TEST(SequentialSearchTest, OkReturnsTheLaterMarkAfterPicturesArrive) {
    Caller caller;
    ModalAnswerer answerer;
    answerer.expectDialog("Sequential Search", [&](QDialog* d) {
        CFastSearchDlg* dialog = dialogOf(d);
        // The first division is made after the dialog has opened, so the event loop has to run
        // before there are times or pictures to look at.
        ASSERT_TRUE(pumpUntil([&] { return caller.divisions == 1; }));
        EXPECT_EQ(caller.channelSeen, 7);
        // Sixteen slices include both ends of the span: 150000 ms over 15 steps gives one slice
        // every 10 seconds, the last one exactly at the end.
        ASSERT_EQ(caller.lastTimes.size(), 16u);
        EXPECT_EQ(caller.lastTimes.front(), int64_t(kT0));
        EXPECT_EQ(caller.lastTimes.back(), int64_t(kT0 + 150000));
        EXPECT_TRUE(dialog->grid().slotAt(5).hasPicture());
        EXPECT_EQ(dialog->grid().slotAt(5).header.extra, 5u) << "the header's trailing value is kept";
        EXPECT_FALSE(dialog->button(kOk)->isEnabled());
        EXPECT_EQ(dialog->selectionLabel()->text(), "Select Time : -1:-1:-1 ~ -1:-1:-1");
        // The later cell is clicked first on purpose. The marks are then kT0 + 30040 and kT0 +
        // 10040, and the label and the time bar must still show the earlier one on the left.
        clickCell(dialog, 3);
        clickCell(dialog, 1);
        EXPECT_EQ(dialog->selectionLabel()->text(), "Select Time : 22:13:30 ~ 22:13:50");
        EXPECT_TRUE(dialog->button(kOk)->isEnabled());
        EXPECT_TRUE(dialog->button(kSearch)->isEnabled()) << "10-second steps are coarse";
        EXPECT_EQ(dialog->timeBar()->selectionLeft(), dialog->timeBar()->positionOf(kT0 + 10040));
        dialog->button(kOk)->click();
    });
    // The end is passed before the start. The expectations on the first and last slice above hold
    // only if the two are put in order.
    const SearchTime chosen = gLib_F_n_SequentialSearch(nullptr, 7, kT0 + 150000, kT0, &caller, &Caller::callback,
                                                        nullptr);
    EXPECT_EQ(chosen, kT0 + 30040);
    // The handle died with the dialog.
    ASSERT_NE(caller.handle, nullptr);
    EXPECT_EQ(gLib_F_n_GetCamID(caller.handle), 0);
    EXPECT_EQ(gLib_F_p_GetTimeArray(caller.handle), nullptr);
    const FixtureFrame& f = caller.frames[0];
    // No expectation follows: the check is that a call with the handle of a closed dialog returns
    // without harm.
    gLib_S_SetPicture(caller.handle, 0, 1, &f.header, f.pixels.data());
}

TEST(SequentialSearchTest, CancelReturnsZeroEvenWithMarks) {
    Caller caller;
    ModalAnswerer answerer;
    answerer.expectDialog("Sequential Search", [&](QDialog* d) {
        CFastSearchDlg* dialog = dialogOf(d);
        ASSERT_TRUE(pumpUntil([&] { return caller.divisions == 1; }));
        clickCell(dialog, 2);
        // One mark is enough for OK, so the zero returned below comes from Cancel and not from a
        // lack of marks.
        EXPECT_TRUE(dialog->button(kOk)->isEnabled());
        dialog->button(kCancel)->click();
    });
    EXPECT_EQ(gLib_F_n_SequentialSearch(nullptr, 0, kT0, kT0 + 60000, &caller, &Caller::callback, nullptr), 0u);
}

TEST(SequentialSearchTest, SearchDrillsDownAndPreSearchComesBack) {
    Caller caller;
    ModalAnswerer answerer;
    answerer.expectDialog("Sequential Search", [&](QDialog* d) {
        CFastSearchDlg* dialog = dialogOf(d);
        ASSERT_TRUE(pumpUntil([&] { return caller.divisions == 1; }));
        EXPECT_FALSE(dialog->button(kPreSearch)->isEnabled());
        clickCell(dialog, 2);
        clickCell(dialog, 4);
        // The click runs the new division and its callback before it returns, so the following
        // lines need no pumping. The span between the marks, 20040 to 40040 ms after kT0, becomes
        // the whole of the next division.
        dialog->button(kSearch)->click();
        EXPECT_EQ(caller.divisions, 2);
        EXPECT_EQ(caller.lastTimes.front(), int64_t(kT0 + 20040));
        EXPECT_EQ(caller.lastTimes.back(), int64_t(kT0 + 40040));
        EXPECT_EQ(dialog->timeBar()->divisionStart(), kT0 + 20040);
        EXPECT_TRUE(dialog->button(kPreSearch)->isEnabled());
        EXPECT_FALSE(dialog->button(kSearch)->isEnabled()) << "marks cleared by the division";
        // A smaller slice count: only the newest entry changes.
        dialog->countList()->setCurrentIndex(0);
        // Emitted by hand because setCurrentIndex does not send activated, which Qt keeps for a
        // choice made by the user.
        emit dialog->countList()->activated(0);
        EXPECT_EQ(caller.divisions, 3);
        // One entry for the opening division and one for the search. Changing the count replaced
        // the newest entry, so a single Pre Search leads back to the opening one.
        EXPECT_EQ(dialog->grid().history().size(), 2u);
        EXPECT_EQ(dialog->grid().history().back().count, 4);
        dialog->button(kPreSearch)->click();
        // Going back restores the slice count of the older entry as well as its span: 16 again,
        // although the list was just set to 4.
        EXPECT_EQ(caller.lastTimes.size(), 16u);
        EXPECT_EQ(caller.lastTimes.back(), int64_t(kT0 + 150000));
        EXPECT_EQ(dialog->timeBar()->divisionStart(), kT0);
        EXPECT_FALSE(dialog->button(kPreSearch)->isEnabled());
        // The grid size changes without a callback and keeps the pictures.
        dialog->gridList()->setCurrentIndex(1);
        emit dialog->gridList()->activated(1);
        // The four calls so far are the opening, the search, the smaller count and the step back.
        // The new grid size must not add a fifth.
        EXPECT_EQ(caller.divisions, 4);
        EXPECT_EQ(dialog->grid().cells().size(), 4u);
        EXPECT_TRUE(dialog->grid().slotAt(0).hasPicture());
        dialog->button(kLast)->click();
        // Sixteen slices in pages of four cells: the last page begins at slice 12.
        EXPECT_EQ(dialog->grid().pageStart(), 12);
        dialog->reject();
    });
    gLib_F_n_SequentialSearch(nullptr, 0, kT0, kT0 + 150000, &caller, &Caller::callback, nullptr);
}

TEST(SequentialSearchTest, SearchWithAMarkUnsetExplains) {
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    CFastSearchDlg dialog(*env, 0, kT0, kT0 + 150000, nullptr, nullptr);
    dialog.init();
    // The dialog is not run here, so the test makes the first division itself. The null callback
    // means no pictures arrive, and marks take the times of the slices.
    dialog.newDivision();
    dialog.grid().clickSlot(1);
    ModalAnswerer answerer;
    // Set up before the search, because the box is modal and search() does not return until it has
    // been answered.
    answerer.expectBox("", "Error Start Time or End Time!");
    // Called directly, since the button is disabled while only one mark is set.
    dialog.search();
    EXPECT_TRUE(pumpUntil([&] { return answerer.pending() == 0; }));
    EXPECT_EQ(dialog.grid().history().size(), 1u) << "the division stays";
}

// Search and Detail Picture by the spacing and origin of the marks.
struct EnableCase {
    const char* name;
    // The step is a fifteenth of the span but at least one second: 150000 gives 10 seconds, while
    // 10000 would give 667 ms and is raised to 1000.
    uint64_t span;        // of the division (16 slices)
    // An offset of 0 is a real mark at kT0, which is why unset needs a negative value.
    int64_t mark1, mark2;  // after kT0; -1 = unset
    // Whether the marks came from clicked thumbnails or from a drag on the time bar; at one-second
    // steps the two follow different rules.
    bool fromThumbnails;
    bool search, detail, ok;
};

class EnableTest : public ::testing::TestWithParam<EnableCase> {};

TEST_P(EnableTest, SearchAndDetailFollowTheRules) {
    const EnableCase& c = GetParam();
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    CFastSearchDlg dialog(*env, 0, kT0, kT0 + c.span, nullptr, nullptr);
    dialog.init();
    dialog.newDivision();
    // In the grid a mark of 0 means unset, so the negative offsets are turned into that.
    dialog.grid().m_nMark1 = c.mark1 < 0 ? 0 : kT0 + uint64_t(c.mark1);
    dialog.grid().m_nMark2 = c.mark2 < 0 ? 0 : kT0 + uint64_t(c.mark2);
    dialog.grid().m_bMarksFromThumbnails = c.fromThumbnails;
    // The fields were written directly, past the clicks and drags that update the controls, so the
    // buttons have to be brought up to date by hand.
    dialog.refresh();
    EXPECT_EQ(dialog.button(kSearch)->isEnabled(), c.search);
    EXPECT_EQ(dialog.button(kDetail)->isEnabled(), c.detail);
    EXPECT_EQ(dialog.button(kOk)->isEnabled(), c.ok);
}

// OK needs one mark, the other two buttons need two different ones. With one-second steps a drag
// allows Search from 2000 ms and Detail Picture below that, as 2000 and 1999 show. Thumbnails at
// those steps allow no Search, and Detail Picture when they are neighbours, 1000 ms apart, but not
// 3000 ms apart.
INSTANTIATE_TEST_SUITE_P(
    Marks, EnableTest,
    ::testing::Values(EnableCase {"CoarseApart", 150000, 0, 20000, true, true, false, true},
                      EnableCase {"FineThumbnails", 10000, 0, 3000, true, false, false, true},
                      EnableCase {"FineDrag", 10000, 0, 2000, false, true, false, true},
                      EnableCase {"FineDragShort", 10000, 0, 1999, false, false, true, true},
                      EnableCase {"Neighbours", 10000, 5000, 6000, true, false, true, true},
                      EnableCase {"SameTime", 10000, 5000, 5000, false, false, false, true},
                      EnableCase {"OneMark", 150000, -1, 5000, true, false, false, true},
                      EnableCase {"None", 150000, -1, -1, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SequentialSearchTest, TimeBarDragSetsClampedMarks) {
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    CFastSearchDlg dialog(*env, 0, kT0, kT0 + 10000, nullptr, nullptr);
    dialog.init();
    // Shown so that the layout gives the bar its real width; the positions below are taken from
    // that width.
    dialog.show();
    dialog.newDivision();
    MyLib::CTimeBar* bar = dialog.timeBar();
    ASSERT_GT(bar->width(), 100);
    const int y = bar->height() / 2;
    // From the middle to beyond the right end.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
    QTest::mouseMove(bar, QPoint(bar->width() + 40, y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() + 40, y));
    // The pointer ended 40 pixels beyond the bar, but the selection stops at its edge, which
    // stands for the end of the span, kT0 + 10000.
    EXPECT_EQ(bar->selectionRight(), bar->width());
    EXPECT_EQ(dialog.grid().m_nMark2, kT0 + 10000);
    EXPECT_EQ(dialog.grid().m_nMark1, bar->timeAt(bar->width() / 2));
    EXPECT_FALSE(dialog.grid().m_bMarksFromThumbnails);
    EXPECT_TRUE(dialog.button(kSearch)->isEnabled()) << "a drag of about 5 s at the finest level";
    // A click without moving sets both marks to one time.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(-30, y));
    // The click at x = -30 is taken as x = 0, the start of the span.
    EXPECT_EQ(dialog.grid().m_nMark1, kT0);
    EXPECT_EQ(dialog.grid().m_nMark2, kT0);
    // After a drag a thumbnail click starts afresh.
    dialog.grid().clickSlot(3);
    // Slice 3 has no picture here, so the mark is the slice's own time, kT0 + 3000. The second
    // mark goes back to 0, unset, instead of keeping the value from the drag.
    EXPECT_EQ(dialog.grid().m_nMark1, uint64_t(dialog.grid().times()[3]));
    EXPECT_EQ(dialog.grid().m_nMark2, 0u);
}

TEST(SequentialSearchTest, TimeBarTipShowsTheTimeUnderThePointer) {
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    CFastSearchDlg dialog(*env, 0, kT0, kT0 + 3600000, nullptr, nullptr);
    dialog.init();
    dialog.show();
    MyLib::CTimeBar* bar = dialog.timeBar();
    const QPoint at(bar->width() / 2, bar->height() / 2);
    // The enter event is sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(at, bar->mapTo(&dialog, at), bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &enter);
    // From beside the point: a move to where the pointer already is (as a case before may have
    // left it) is no move.
    QTest::mouseMove(bar, at + QPoint(1, 0));
    QTest::mouseMove(bar, at);
    const QString expected = dud::fennick::timeText(bar->timeAt(at.x()), nullptr);
    // Waits for the text instead of reading it at once, since the tip may be updated only when the
    // event loop runs.
    EXPECT_TRUE(pumpUntil([&] { return bar->toolTip()->text() == expected; }, kHangMs)) << expected.toStdString();
    EXPECT_TRUE(bar->toolTip()->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    // Checked without pumping: leaving the bar has to hide the tip at once.
    EXPECT_FALSE(bar->toolTip()->isVisible());
}

TEST(SequentialSearchTest, HoverFeedsThePopupWhileItIsTicked) {
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    CFastSearchDlg dialog(*env, 0, kT0, kT0 + 150000, nullptr, nullptr);
    dialog.init();
    dialog.show();
    dialog.newDivision();
    // Nothing has ticked the box yet, so the popup is on from the start.
    EXPECT_TRUE(dialog.popup()->isVisible());
    EXPECT_EQ(dialog.popup()->size(), QSize(320, 240));
    QWidget* cell = dialog.grid().cells()[6];
    // Built by hand with no button held, to make it a plain hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), cell->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(cell, &move);
    EXPECT_EQ(dialog.grid().hover(), 6);
    dialog.popupCheck()->setChecked(false);
    EXPECT_FALSE(dialog.popup()->isVisible());
    // A new division forgets the hovered slot.
    dialog.grid().divide(kT0, kT0 + 60000, 8);
    // -1 stands for no slot. Keeping 6 would point at a slice of the previous division.
    EXPECT_EQ(dialog.grid().hover(), -1);
}

TEST(SequentialSearchTest, TimeBarOfAnEmptySpanDrawsNoDivision) {
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    CFastSearchDlg dialog(*env, 0, kT0, kT0, nullptr, nullptr);
    dialog.init();
    dialog.newDivision();
    // Start and end are equal, so the division has no width on the bar.
    EXPECT_EQ(dialog.timeBar()->divisionRight(), dialog.timeBar()->divisionLeft());
    dialog.timeBar()->setSelection(kT0, kT0 + 5);
    // A span of zero length gives no scale to place a time on, so the selection stays at 0 even
    // though its two times differ.
    EXPECT_EQ(dialog.timeBar()->selectionRight(), 0);
    EXPECT_EQ(dialog.grid().sliceCount(), 16);
    // The grid still divides: the step falls back to its least value of one second, which puts the
    // last of 16 slices 15 seconds after the start.
    EXPECT_EQ(dialog.grid().times().back(), int64_t(kT0 + 15000));
}

TEST(SequentialSearchTest, DetailPictureSavesTheTickedFrames) {
    Caller caller;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ModalAnswerer answerer;
    // Filled in while the per-second dialog is open and checked at the end, when that dialog no
    // longer exists.
    int views = -1;
    bool scrollable = false;
    int scrolledTo = -1;
    answerer.expectDialog("Sequential Search", [&](QDialog* d) {
        CFastSearchDlg* dialog = dialogOf(d);
        ASSERT_TRUE(pumpUntil([&] { return caller.divisions == 1; }));
        // Neighbouring thumbnails at the finest level are one second apart.
        clickCell(dialog, 4);
        clickCell(dialog, 5);
        EXPECT_FALSE(dialog->button(kSearch)->isEnabled());
        ASSERT_TRUE(dialog->button(kDetail)->isEnabled());
        // The per-second dialog runs modally: clicked from the event loop, answered by the next step.
        QTimer::singleShot(0, dialog->button(kDetail), &QPushButton::click);
    });
    // The second step answers the per-second dialog, which opens on top of the sequential one. The
    // first step has returned by then but has left its dialog running.
    answerer.expectDialog("", [&](QDialog* d) {
        auto* sec = qobject_cast<MyLib::CFastSecDlg*>(d);
        ASSERT_NE(sec, nullptr);
        views = int(sec->strip()->views().size());
        scrollable = sec->strip()->scrollBar()->isEnabled();
        // Asks for far more than there is: the position has to stop at the last row, 270 pixels
        // down.
        sec->strip()->scrollRows(5);
        scrolledTo = sec->strip()->position();
        // Unticks the second frame, the one 200 ms after the mark, so its file must be missing
        // from the folder below.
        sec->strip()->views()[1]->checkBox()->setChecked(false);
        sec->folderEdit()->setText(folder.path());
        sec->findChild<QPushButton*>("OK")->click();
        auto* sequential = qobject_cast<CFastSearchDlg*>(sec->parentWidget());
        ASSERT_NE(sequential, nullptr);
        // Delayed so that the per-second dialog can finish first. Only then can the test see that
        // the handle is back to its 16 slice times, and closing the sequential dialog lets the
        // blocked call return.
        QTimer::singleShot(0, sequential, [sequential] {
            EXPECT_FALSE(gLib_F_b_FastSecSearch(sequential)) << "only while the per-second dialog runs";
            EXPECT_EQ(gLib_F_p_GetTimeArray(sequential)->size(), 16u);
            sequential->accept();
        });
    });
    gLib_F_n_SequentialSearch(nullptr, 0, kT0, kT0 + 10000, &caller, &Caller::callback, nullptr);
    EXPECT_EQ(caller.detailCalls, 1);
    // The last callback was the one for Detail Picture. Returning to the 16 slice times did not
    // call the caller again.
    EXPECT_EQ(caller.lastTimes, SearchTimeArray({int64_t(kT0 + 4040), int64_t(kT0 + 5040)}));
    EXPECT_EQ(views, 5);
    EXPECT_TRUE(scrollable);
    EXPECT_EQ(scrolledTo, 270) << "five pictures: three rows, one row of scrolling";
    const QStringList saved = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    // The frames lie at 4040, 4240, 4440, 4640 and 4840 ms after kT0, which is 22:13:20. Without
    // the unticked 4240, four names remain.
    EXPECT_EQ(saved, QStringList({"20231114221324040.jpg", "20231114221324440.jpg", "20231114221324640.jpg",
                                  "20231114221324840.jpg"}));
}

TEST(SequentialSearchTest, PerSecondSaveFailuresAndMissingFolder) {
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    const auto frames = decodedFixtureFrames(2);
    MyLib::CFastSecDlg dialog(*env, nullptr);
    dialog.storePicture(kT0, &frames[0].header, frames[0].pixels.data());
    // Has no header, so it adds no view: three calls leave two pictures in the strip.
    dialog.storePicture(kT0 + 1, nullptr, frames[0].pixels.data());   // refused
    dialog.storePicture(kT0 + 500, &frames[1].header, frames[1].pixels.data());
    dialog.init();
    ASSERT_EQ(dialog.strip()->views().size(), 2u);
    // Two pictures fill a single row, so there is nothing to scroll.
    EXPECT_FALSE(dialog.strip()->scrollBar()->isEnabled());
    ModalAnswerer answerer;
    dialog.folderEdit()->clear();
    answerer.expectBox("", "No availble record space!");
    dialog.accept();
    QTemporaryDir base;
    const QString missing = base.path() + "/not/there";
    dialog.folderEdit()->setText(missing);
    // Both failures are gathered into one box, named in the order of the pictures.
    answerer.expectBox("", "These pictures could not be saved:\n" + missing + "/20231114221320000.jpg\n" + missing +
                               "/20231114221320500.jpg");
    dialog.accept();
    EXPECT_TRUE(pumpUntil([&] { return answerer.pending() == 0; }));
    // Neither attempt has closed the dialog: its result still has the value it started with.
    EXPECT_EQ(dialog.result(), 0) << "the dialog stays";
    // The missing folders must not be created along the way either.
    EXPECT_TRUE(QDir(base.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// The save field is read as the folder chooser reads a typed folder: "~/..." in the home folder; a
// relative name, which has no folder shown to lie in, is refused naming it and nothing is saved.
TEST(SequentialSearchTest, PerSecondSaveFieldReadsTheHomeFolderAndRefusesRelativeNames) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("shots"));
    struct HomeAt {
        // A member initializer runs before the constructor's body, so the old value is read before
        // it is replaced. The destructor puts it back even when an ASSERT leaves the test early,
        // so later tests see the real home folder.
        QByteArray saved = qgetenv("HOME");
        explicit HomeAt(const QString& path) { qputenv("HOME", path.toLocal8Bit()); }
        ~HomeAt() { qputenv("HOME", saved); }
    } homeAt(home.path());
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    const auto frames = decodedFixtureFrames(1);
    MyLib::CFastSecDlg dialog(*env, nullptr);
    dialog.storePicture(kT0, &frames[0].header, frames[0].pixels.data());
    dialog.init();
    ModalAnswerer answerer;
    dialog.folderEdit()->setText("relbk");
    answerer.expectBox("", "Type the folder's full path, beginning with / or ~:\nrelbk");
    dialog.accept();
    EXPECT_TRUE(pumpUntil([&] { return answerer.pending() == 0; }));
    EXPECT_EQ(dialog.result(), 0) << "the dialog stays";
    // The blanks on both sides are part of the test: the field has to be trimmed before ~ is
    // looked for at its beginning.
    dialog.folderEdit()->setText(" ~/shots ");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(QDir(home.path() + "/shots").entryList(QDir::Files), QStringList {"20231114221320000.jpg"});
}

TEST(SequentialSearchTest, WithoutACallbackTheGridStillWorks) {
    ModalAnswerer answerer;
    answerer.expectDialog("Sequential Search", [&](QDialog* d) {
        CFastSearchDlg* dialog = dialogOf(d);
        ASSERT_TRUE(pumpUntil([&] { return dialog->grid().sliceCount() == 16; }));
        EXPECT_FALSE(dialog->grid().slotAt(0).hasPicture());
        clickCell(dialog, 0);
        clickCell(dialog, 2);
        dialog->button(kOk)->click();
    });
    // With no pictures the marks are the slice times. 15000 ms over 15 steps is one second each,
    // so cells 0 and 2 give kT0 and kT0 + 2000, and the later one is returned.
    EXPECT_EQ(gLib_F_n_SequentialSearch(nullptr, 0, kT0, kT0 + 15000, nullptr, nullptr, nullptr), kT0 + 2000);
}

} // namespace
} // namespace dud::test

namespace dud::test {
namespace {

// An environment in memory: default texts, a remembered folder.
class MemoryEnvironment : public dud::fennick::SearchEnvironment {
public:
    // Ignores the key and the number, so titles and messages are the English defaults the test
    // looks for.
    QString text(const char*, const char* defaultText, int) const override { return defaultText; }
    std::string preSavePath() const override { return folder; }
    void setPreSavePath(const std::string& chosen) override { folder = chosen; }
    const TIME_ZONE_INFORMATION* timeZone() const override { return nullptr; }
    std::string folder;
};

TEST(PerSecondSearchTest, SaveToRemembersTheChosenFolder) {
    QTemporaryDir first, second;
    MemoryEnvironment env;
    env.folder = first.path().toStdString();
    MyLib::CFastSecDlg dialog(env, nullptr);
    dialog.init();
    EXPECT_EQ(dialog.folderEdit()->text(), first.path()) << "the remembered folder";
    ModalAnswerer answerer;
    answerer.expectDialog("Save To...", [&](QDialog* chooser) {
        auto* files = qobject_cast<QFileDialog*>(chooser);
        ASSERT_NE(files, nullptr);
        files->setDirectory(second.path());
        // Called through the base class because accept is protected in QFileDialog; being virtual,
        // it still runs the file dialog's own version.
        static_cast<QDialog*>(files)->accept();
    });
    dialog.findChild<QPushButton*>("SaveTo")->click();
    EXPECT_EQ(dialog.folderEdit()->text(), second.path());
    // The choice is remembered as soon as the chooser closes, before OK is pressed.
    EXPECT_EQ(env.folder, second.path().toStdString());
    // Nothing to save: OK closes at once.
    dialog.findChild<QPushButton*>("OK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(QDir(second.path()).entryList(QDir::Files).isEmpty());
}

TEST(SearchEnvironmentTest, TextsByKeyWhileTheLanguageDocumentIsOpen) {
    QTemporaryDir folder;
    const QString path = folder.filePath("lang.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<root><SequentialSearch str=\"Fortlaufende Suche\"/></root>");
    // Closed before it is read, so that the text is really on disk and not still in the buffer.
    file.close();
    MyLib::CEnvObj env;
    auto texts = dud::fennick::makePlayerEnvironment(&env, nullptr);
    // The object was made before the document was opened and is used again afterwards, so it has
    // to look up its texts at each call and not once at the start.
    EXPECT_EQ(texts->text("SequentialSearch", "Sequential Search", 987654), "Sequential Search")
        << "no document, no such numbered text: the default";
    ASSERT_NE(env.m_F_p_SetLangXml(path.toStdString()), nullptr);
    EXPECT_EQ(texts->text("SequentialSearch", "Sequential Search", 2277), "Fortlaufende Suche");
    // The open document has no such key, so the default is returned for this text alone.
    EXPECT_EQ(texts->text("TimeSplit", "Time Split", 2278), "Time Split");
}

} // namespace
} // namespace dud::test
