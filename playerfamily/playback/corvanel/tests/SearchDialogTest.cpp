// The engine with the real smart-search dialogs, driven offscreen as the player drives them: the
// motion dialog's callbacks start the engine's motion search, whose own thread asks the dialog
// about each checked frame and pauses or stops it; the sequential dialog's picture requests are
// answered through the engine's frame feed from a recording tree.

#include "CorvanelTestKit.h"

#include <fennick/SmartSearch.h>
#include <testsupport/EventPump.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/RenderTestKit.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <ostream>
#include <vector>

namespace dud::test {
namespace {

using MyLib::CPlayBack;

enum { kStart = 16000, kOk = 1, kCancel = 2 };
// The motion dialog's events: asks for the reference, OK, Cancel, Start, Pause, Stop.
enum { kWantsReference = 0, kClosedOk = 1, kClosedCancel = 2, kStarted = 3, kPaused = 4, kStopped = 5 };

QPushButton* commandButton(QDialog* dialog, int id) {
    return dialog->findChild<QPushButton*>(QStringLiteral("Button%1").arg(id));
}

// Channel 4, H.264 at 5 fps from `start`, one colour for `colourSeconds` seconds at a time.
void record(EngineRig& rig, uint64_t start, int seconds, int colourSeconds) {
    VideoPlan plan;
    plan.channel = 4;
    plan.startMs = start;
    plan.seconds = seconds;
    plan.colourEverySeconds = colourSeconds;
    rig.fixture->writeVideo(plan);
}

// The player's side of the motion dialog: the slot's frame on show is the reference, Start runs
// the engine's motion search on the slot, and Pause or Stop (the engine's own, through the
// dialog) pauses the engine.
struct MotionPlayer {
    EngineRig* rig = nullptr;
    CPlayBack::struct_MOTION_SEARCH search {};
    std::vector<int> events;

    static int callback(void* owner, int kind, void* handle, int event) {
        auto* self = static_cast<MotionPlayer*>(owner);
        EXPECT_EQ(kind, 1);
        self->events.push_back(event);
        EngineRig& rig = *self->rig;
        switch (event) {
        case kWantsReference:
            gLib_S_SetImage(handle, rig.video(0).Bih, rig.video(0).Pixels, rig.shownTime(0), true);
            break;
        case kStarted:
            self->search = {0, handle, false, rig.engine.m_F_n_GetPlayTime(), rig.shownTime(0), 0};
            rig.engine.m_S_SetControl(CPlayBack::PBC_MOTION, &self->search);
            break;
        default:
            rig.control(CPlayBack::PBC_PAUSE);
            break;
        }
        return 0;
    }
};

struct MotionCase {
    const char* name;
    int seconds;
    int colourSeconds;
    int closeWith;
    std::vector<int> events;
    uint64_t found;
    const char* startCaption;
};

void PrintTo(const MotionCase& c, std::ostream* out) {
    *out << c.name;
}

class MotionSearchWithDialog : public testing::TestWithParam<MotionCase> {
protected:
    // Before the rig: the engine's threads hold the player's search record until the rig ends.
    MotionPlayer player;
    EngineRig rig;
};

TEST_P(MotionSearchWithDialog, TheEngineThreadReportsThroughTheDialog) {
    const MotionCase& c = GetParam();
    record(rig, kT0, c.seconds, c.colourSeconds);
    rig.setUp({4}, kT0, kT0 + 60'000, true);
    ASSERT_EQ(rig.shownTime(0), kT0);
    player.rig = &rig;

    ModalAnswerer answerer;
    answerer.expectDialog("Motion Search", [&](QDialog* dialog) {
        auto* reference = dialog->findChild<QWidget*>("ReferenceView");
        ASSERT_NE(reference, nullptr);
        // The whole picture is the region (QTest takes (0, 0) as the centre).
        QTest::mousePress(reference, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseMove(reference, QPoint(319, 239));
        QTest::mouseRelease(reference, Qt::LeftButton, {}, QPoint(319, 239));
        QTest::mouseClick(commandButton(dialog, kStart), Qt::LeftButton);
        EXPECT_TRUE(pumpUntil([&] { return player.events.size() >= 3; })) << "the engine never ended the search";
        EXPECT_EQ(commandButton(dialog, kStart)->text(), c.startCaption);
        EXPECT_TRUE(commandButton(dialog, c.closeWith)->isEnabled());
        QTest::mouseClick(commandButton(dialog, c.closeWith), Qt::LeftButton);
    });
    gLib_S_MotionSearch(&rig.env, &player, &MotionPlayer::callback, nullptr);

    EXPECT_EQ(player.events, c.events);
    EXPECT_EQ(player.search.found, c.found);
    EXPECT_EQ(rig.engine.m_F_n_GetCurState(), CPlayBack::PBC_PAUSE);
    if (c.found != 0) {
        EXPECT_EQ(rig.shownTime(0), c.found) << "the frame that stopped the search is on show";
        EXPECT_NEAR(rig.video(0).Pixels[0], colourOf(1).y, 12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotionSearchWithDialog,
    testing::Values(
        // The picture changes colour at 6 s. Checks come every 500 ms, and a check time on a GOP's
        // first frame still shows the GOP before: 6.0 s shows 5.8 s, 6.5 s finds 6.4 s.
        MotionCase {"hit", 12, 6, kOk, {kWantsReference, kStarted, kPaused, kClosedOk}, kT0 + 6400, "Continue"},
        // Nothing changes before the recording ends: the engine stops the dialog once.
        MotionCase {"runsOut", 4, 10, kCancel, {kWantsReference, kStarted, kStopped, kClosedCancel}, 0, "Start"}),
    [](const auto& info) { return std::string(info.param.name); });

// The player's side of the sequential dialog: every picture request goes to the engine's feed.
struct SequentialPlayer {
    EngineRig* rig = nullptr;
    int requests = 0;
    int channel = -1;
    SearchTimeArray times;

    static int callback(void* owner, int kind, void* handle, int event) {
        auto* self = static_cast<SequentialPlayer*>(owner);
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(event, 0);
        self->channel = gLib_F_n_GetCamID(handle);
        self->times = *gLib_F_p_GetTimeArray(handle);
        self->rig->engine.m_S_GetFastSeachGOP(handle);
        ++self->requests;
        return 0;
    }
};

TEST(SequentialSearchWithDialog, TheFrameFeedFillsTheSlicesWithRecordings) {
    EngineRig rig;
    // Frames at 100 ms past the second, so a picture's time differs from its slice's.
    record(rig, kT0 + 100, 8, 1);
    rig.setUp({4}, kT0, kT0 + 60'000, true);
    SequentialPlayer player;
    player.rig = &rig;

    ModalAnswerer answerer;
    answerer.expectDialog("Sequential Search", [&](QDialog* dialog) {
        ASSERT_TRUE(pumpUntil([&] { return player.requests == 1; }));
        EXPECT_EQ(player.channel, 4);
        ASSERT_EQ(player.times.size(), 16u);
        for (size_t k = 0; k < player.times.size(); ++k)
            ASSERT_EQ(player.times[k], static_cast<int64_t>(kT0 + k * 1000)) << k;
        // Slices 0..7 show their second's colour, the later ones (no recording) stay black.
        for (int k = 0; k < 16; ++k) {
            auto* cell = dialog->findChild<QWidget*>(QStringLiteral("FastView%1").arg(k));
            ASSERT_NE(cell, nullptr) << k;
            const QImage shot = cell->grab().toImage();
            const QColor seen = shot.pixelColor(shot.width() * 3 / 4, shot.height() * 3 / 4);
            const Yuv c = colourOf(k);
            const QColor expected = k < 8 ? expectedColour(c.y, c.u, c.v) : QColor(Qt::black);
            EXPECT_TRUE(near(seen, expected, 16)) << "slice " << k << " shows " << seen.name().toStdString()
                                                  << ", not " << expected.name().toStdString();
        }
        for (int k : {5, 2})
            QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("FastView%1").arg(k)), Qt::LeftButton, {},
                              QPoint(20, 20));
        EXPECT_TRUE(dialog->findChild<QLabel*>("SelectTime")->text().endsWith("10:00:02 ~ 10:00:05"));
        QTest::mouseClick(commandButton(dialog, kOk), Qt::LeftButton);
    });
    const SearchTime chosen = gLib_F_n_SequentialSearch(&rig.env, 4, kT0, kT0 + 15'000, &player,
                                                        &SequentialPlayer::callback, nullptr);
    EXPECT_EQ(chosen, kT0 + 5100) << "the later mark is the time of the frame the engine handed";
}

} // namespace
} // namespace dud::test
