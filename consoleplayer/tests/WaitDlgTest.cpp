// The wait dialog: titles with the remaining time, the cycling bar and dots, cancel that keeps
// the dialog up until the worker ends it.

#include <consoleplayer/CWaitDlg.h>

#include <platform/Tick.h>

#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace dud::test {
namespace {

// Exercises the wait dialog in two ways. The title and timer tests never open it: they call the
// title function or the timer handler directly and read the title and bar. The cancel tests run it
// with exec() and act from a single-shot timer inside that event loop. Cancelling merely clears
// the flag a worker polls through m_F_b_KeepRunning(); the dialog ends when m_S_PostOK() is
// called.
TEST(WaitDlgTitle, RemainingTimeFollowsThePercent) {
    const QString label = QStringLiteral("Remaining Time:");
    struct Case {
        int percent;
        uint32_t elapsedMs;
        // Remaining time is elapsed * (100 - percent) / percent: 60 s at 25 % gives 60 * 75 / 25 =
        // 180 s, or 00:03:00. At 0 % there is nothing to divide by, so the time is left out.
        const char* title;
    } cases[] = {
        {25, 60000, "Load - 25% - Remaining Time:00:03:00"},
        {0, 60000, "Load - 0%"},
        {50, 3723000, "Load - 50% - Remaining Time:01:02:03"},
        {1, 37000, "Load - 1% - Remaining Time:01:01:03"},
        {100, 5000, "Load - 100% - Remaining Time:00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWaitDlg::m_S_sPercentTitle("Load", c.percent, c.elapsedMs, label).toStdString(), c.title)
            << c.percent << "% after " << c.elapsedMs;
}

TEST(WaitDlgTimer, WithPercentTheTitleCountsDownAndTheBarFollows) {
    CWaitDlg dlg;
    std::atomic<int32_t> percent {25};
    dlg.m_sText = "Export";
    dlg.pm_pPercent = &percent;
    // At 25 % each second of delay adds three to the estimate, so the prefix checked below leaves
    // room for about three seconds.
    dlg.vm_nStartTick = dud::platform::tickCountMs() - 60000;
    dlg.m_S_OnTimer();
    // 60 s in at 25 %: three more minutes, give or take the test's own few milliseconds.
    EXPECT_TRUE(dlg.windowTitle().startsWith("Export - 25% - Remaining Time:00:03:0")) << dlg.windowTitle().toStdString();
    EXPECT_TRUE(dlg.windowTitle().endsWith(" . .")) << dlg.windowTitle().toStdString();
    EXPECT_EQ(dlg.m_F_p_Bar()->value(), 25);
}

TEST(WaitDlgTimer, WithoutPercentTheBarCyclesAndTheDotsGrow) {
    CWaitDlg dlg;
    dlg.m_sText = "Backup";
    const char* dots[] = {" . .", " . . .", " . . . .", " ."};
    for (int step = 1; step <= 12; ++step) {
        dlg.m_S_OnTimer();
        // Steps 1 to 10 fill the bar from 10 to 100, step 11 drops it to 0 and step 12 starts
        // again at 10.
        EXPECT_EQ(dlg.m_F_p_Bar()->value(), step <= 10 ? step * 10 : (step - 11) * 10) << step;
        EXPECT_EQ(dlg.windowTitle().toStdString(), std::string("Backup") + dots[(step - 1) % 4]) << step;
    }
    // The next tick is the 13th, which is back at the first dot pattern.
    dlg.m_S_SetDetail("CH001-40%");
    dlg.m_S_OnTimer();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Backup(CH001-40%) . .");
}

TEST(WaitDlgCancel, KeepsTheDialogUntilTheWorkerEndsIt) {
    CWaitDlg dlg;
    dlg.m_sText = "Please Wait!";
    // Declared outside the lambda so that it can be joined after exec() returns; destroying a
    // joinable thread would end the process.
    std::thread worker;
    QString titleAtCancel;
    bool visibleAfterCancel = false;
    QTimer::singleShot(50, &dlg, [&] {
        dlg.close();   // the close box
        titleAtCancel = dlg.windowTitle();
        QTest::qWait(1200);   // several timer periods: nothing may change now
        visibleAfterCancel = dlg.isVisible();
        EXPECT_EQ(dlg.windowTitle(), titleAtCancel);
        worker = std::thread([&] {
            while (dlg.m_F_b_KeepRunning())
                std::this_thread::yield();
            dlg.m_S_PostOK();
        });
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    worker.join();
    EXPECT_TRUE(visibleAfterCancel);
    EXPECT_FALSE(dlg.m_F_b_KeepRunning());
}

// A plain QDialog closes as rejected on Escape. Here it must stay visible and end as accepted,
// once m_S_PostOK() is called.
TEST(WaitDlgCancel, EscapeAsksTheWorkerToStop) {
    CWaitDlg dlg;
    dlg.m_sText = "Please Wait!";
    QTimer::singleShot(50, &dlg, [&] {
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible());
        dlg.m_S_PostOK();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_FALSE(dlg.m_F_b_KeepRunning());
}

} // namespace
} // namespace dud::test
