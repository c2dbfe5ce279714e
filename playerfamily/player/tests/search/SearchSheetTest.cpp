/*
 * Drives the search pages through their widgets, over short recordings in a temporary folder, and
 * checks what they hand back. A test stores a camera list in the registry value, builds a page on
 * the fixture's environment, sets boxes, times and destination, and then applies the page.
 * Applying either shows a message box and returns false, or fills the shared result and stores the
 * ticked cameras again. The page with the calendar is also given the recording paths before it
 * looks for recordings. The sheet holds both pages, and its OK button applies the one in front.
 */
#include "CMyListCtrl.h"
#include "CPBSearchDlg.h"
#include "CPBSearchDlg_Simple.h"
#include "CPBSearchSheet.h"
#include "CTimeListCtrl.h"
#include "SearchTimes.h"

#include <controls/CMyMonthCalCtrl.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/ShareRecords.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace dud::test {
namespace {

// Gives each test its own recording folder, an environment with 19 allowed cameras and an empty
// result. Pages get pointers to the environment and the result, so both must outlive them.
class Search : public testing::Test {
protected:
    void SetUp() override {
        root = tempDir() + "/search_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
        roots = {root};
        fixture = std::make_unique<RecFixture>(roots);
        MyLib::SYS_INFO_S& sys = fixture->system();
        // A zeroed time zone has no bias, so days begin at midnight UTC and kMay3 is the start of
        // 3 May for the pages too.
        sys.TimeZone = TIME_ZONE_INFORMATION {};
        std::memset(sys.CamMask, '0', 64);
        // Cameras 0 to 19 are allowed except 2, so the tests meet both a gap inside the range and
        // cameras past its end.
        std::memset(sys.CamMask, '1', 20);
        sys.CamMask[2] = '0';
        // 90000 seconds are 25 hours, the limit that the span checks below reach exactly and then
        // exceed.
        for (int& s : sys.MaxPlaySecs)
            s = 90000;
        paths = {&roots, nullptr, nullptr};
        // Applying a page writes this value and it outlives the page; left alone, the cameras of
        // one test would come up ticked in the next.
        MyLib::CMyRegKey().m_S_WriteSZ("system", "PlayerSelect", "");
    }
    void TearDown() override {
        // The fixture works in this folder, so it goes before the folder does.
        fixture.reset();
        fs::remove_all(root);
    }
    // Writes one recording for a camera index counted from 0; the start is in milliseconds since
    // 1970 UTC, the length in seconds.
    void record(int channel, uint64_t start, int seconds) {
        VideoPlan p;
        p.channel = channel;
        p.startMs = start;
        p.seconds = seconds;
        fixture->writeVideo(p);
    }
    MyLib::CEnvObj* env() { return &fixture->env(); }

    std::string root;
    std::vector<std::string> roots;
    std::unique_ptr<RecFixture> fixture;
    MyDef::st_PB_PathInfo paths {};
    dud::player::SearchResult result;
};

// A number counts only if a comma follows it and it is a camera index below 64: of 5, 12, 70 and
// 3, only 5 and 12 are set.
TEST(SearchTexts, PlayerSelectAndSpanAndTitle) {
    const std::string mask = dud::player::SearchPage::parsePlayerSelect("5,12, 70,3");
    EXPECT_EQ(mask[5], '1');
    EXPECT_EQ(mask[12], '1');
    EXPECT_EQ(mask[3], '0'); // no comma after it
    EXPECT_EQ(std::count(mask.begin(), mask.end(), '1'), 2);
    using dud::player::SearchPage;
    // The limit itself still passes: 90000 seconds are allowed, 90001 are not. Start and end are
    // in milliseconds, the limit in seconds.
    EXPECT_FALSE(SearchPage::spanTooLong(1000, 1000 + 90000 * 1000ull, 90000));
    EXPECT_TRUE(SearchPage::spanTooLong(1000, 1000 + 90001 * 1000ull, 90000));
    EXPECT_TRUE(SearchPage::spanTooLong(5000, 4000, 90000)); // an end before the start
    EXPECT_EQ(dud::player::sheetTitle(nullptr, 1, ""), "Backup");
    // The %d must come out as it went in, which fails if the destination is ever used as part of a
    // format string.
    EXPECT_EQ(dud::player::sheetTitle(nullptr, 2, "/media/a%d"), "Export(/media/a%d)");
}

TEST_F(Search, SimplePageCameraBoxesAndRememberedCameras) {
    MyLib::CMyRegKey().m_S_WriteSZ("system", "PlayerSelect", "5, 2, 70, 9");
    CPBSearchDlg_Simple page(env(), false, 0, "Play", &result);
    page.resize(700, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Eight boxes make a row of 24 pixels: box 9 = 1 * 8 + 1 lies one row down and one column in,
    // box 63 = 7 * 8 + 7 lies in row 7.
    const QRect first = page.m_F_p_CameraBox(0)->geometry();
    const QRect ninth = page.m_F_p_CameraBox(9)->geometry();
    EXPECT_EQ(ninth.top(), first.top() + 24);
    EXPECT_EQ(ninth.left(), first.left() + first.width());
    EXPECT_EQ(page.m_F_p_CameraBox(9)->text(), "Cam010");
    EXPECT_EQ(page.m_F_p_CameraBox(63)->geometry().top(), first.top() + 7 * 24);
    EXPECT_TRUE(page.m_F_p_CameraBox(5)->isChecked());
    EXPECT_FALSE(page.m_F_p_CameraBox(2)->isEnabled()); // not in CamMask
    EXPECT_FALSE(page.m_F_p_CameraBox(9)->isChecked()); // no comma after it
    EXPECT_FALSE(page.m_F_p_CameraBox(30)->isEnabled());
    // Ticking camera 1 as well.
    QTest::mouseClick(page.m_F_p_CameraBox(0), Qt::LeftButton, {}, QPoint(8, 12));
    // Labels count from 1: index 5, remembered from the registry, shows as 6, and index 0, just
    // clicked, as 1.
    EXPECT_EQ(page.m_F_p_CameraLabel()->text(), "Selected Camera 2 : 1, 6, ");
    EXPECT_EQ(page.m_F_n_CameraCount(), 2);
}

// Mode 0 plays and refuses more than 16 cameras. Mode 1 takes all 19, but wants a destination and
// then a span within the limit.
TEST_F(Search, SimplePageChecksAndResult) {
    {
        CPBSearchDlg_Simple page(env(), false, 0, "Play", &result);
        for (int i = 0; i < 20; ++i)
            page.m_F_p_CameraBox(i)->setChecked(true); // 19 allowed: too many to play
        ModalAnswerer answer;
        answer.expectBox("Play", "Select over 16 camera!");
        EXPECT_FALSE(page.m_F_b_Apply());
    }
    CPBSearchDlg_Simple page(env(), false, 1, "Backup", &result);
    for (int i = 0; i < 20; ++i)
        page.m_F_p_CameraBox(i)->setChecked(true);
    page.m_F_p_Start()->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
    // The end lies an hour before the start, yet the first message is about the destination, as
    // that check comes first. The reversed times are then reported as a span that is too long.
    page.m_F_p_End()->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0)));
    {
        ModalAnswerer answer;
        answer.expectBox("Backup", "Please select Destination!");
        EXPECT_FALSE(page.m_F_b_Apply());
    }
    page.setDestination("/media/usb 50%");
    {
        ModalAnswerer answer;
        answer.expectBox("Backup", "Selected over 25 hours");
        EXPECT_FALSE(page.m_F_b_Apply());
    }
    // From 10:00 to 11:00 the next day is exactly 25 hours, the longest span that passes.
    page.m_F_p_End()->setDateTime(QDateTime(QDate(2024, 5, 2), QTime(11, 0, 0)));
    // A row number is not a position in the type mask: with row 2 unticked the mask reads 01101,
    // and its position 2 is still set.
    page.m_F_p_Types()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    ASSERT_TRUE(page.m_F_b_Apply());
    EXPECT_EQ(result.destination, "/media/usb 50%");
    EXPECT_EQ(result.start, 1714557600000ull);
    EXPECT_EQ(result.end, 1714557600000ull + 25 * kHour);
    EXPECT_EQ(result.typeMask, "01101");
    // The loop ticked camera 2 as well, but it is not allowed, so it stays out of the result.
    EXPECT_EQ(result.cameraMask, std::string("11011111111111111111") + std::string(44, '0'));
    EXPECT_TRUE(result.copyPlayer);
    EXPECT_FALSE(result.secondStream);
    // Every number is stored with a comma behind it, because a number without one is not read
    // back. Nine characters hold the first three entries.
    EXPECT_EQ(MyLib::CMyRegKey().m_F_s_ReadSZ("system", "PlayerSelect", "").substr(0, 9), "0, 1, 3, ");
}

TEST_F(Search, NormalPageMarksRecordDaysOfTheMonth) {
    record(0, kMay3 + 10 * kHour, 2);
    record(1, kMay3 + 14 * 24 * kHour, 2); // May 17
    CPBSearchDlg page(env(), false, 0, "Play", &result);
    page.m_S_SetPathInfo(&paths);
    page.show();
    page.m_F_p_Calendar()->m_F_p_Calendar()->setSelectedDate(QDate(2024, 5, 10));
    page.m_F_p_Calendar()->m_F_p_Calendar()->setCurrentPage(2024, 5);
    // The marks come in while events are processed, so the test waits for the first bit and then
    // compares the whole mask. Bit n stands for day n + 1: 3 and 17 May give bits 2 and 16.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.m_F_n_MarkedDays() != 0; }, dud::test::kHangMs));
    EXPECT_EQ(page.m_F_n_MarkedDays(), (1u << 2) | (1u << 16));
}

TEST_F(Search, DaySearchFillsTheListAndTheTimeFieldsFollow) {
    record(0, kMay3 + 10 * kHour, 4);
    record(1, kMay3 - 2000, 4);          // from the day before into the day
    record(2, kMay3 + 11 * kHour, 4);    // channel not offered: no row
    MyLib::CMyRegKey().m_S_WriteSZ("system", "PlayerSelect", "1,");
    CPBSearchDlg page(env(), false, 0, "Play", &result);
    page.m_S_SetPathInfo(&paths);
    // The first band of a bar takes its colour from the first type row, which is checked on the
    // bar below.
    page.m_F_p_Types()->m_S_SetRowColor(0, 0x112233);
    page.m_F_p_Calendar()->m_F_p_Calendar()->setSelectedDate(QDate(2024, 5, 3));
    page.m_S_Search();
    MyLib::CTimeListCtrl* list = page.m_F_p_TimeList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "CAM001");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "CAM002");
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(page.m_F_n_DayStart(), kMay3);
    // Band times are offsets from the start of the day, so 10:00 is 36000000 whatever the date.
    const auto& band0 = list->m_F_p_Bar(0)->m_F_r_States(0);
    ASSERT_FALSE(band0.empty());
    EXPECT_EQ(band0.front().start, 10 * kHour);
    EXPECT_EQ(band0.front().colour, 0x112233u);
    // This recording began at 23:59:58 the day before; only its part inside the day is kept, from
    // offset 0 at the left edge.
    const auto& band1 = list->m_F_p_Bar(1)->m_F_r_States(0);
    ASSERT_FALSE(band1.empty());
    EXPECT_EQ(band1.front().start, 0u);
    EXPECT_EQ(band1.front().rect.left(), 0);

    // A selection shows in the time fields; typing an end before the start pulls the start.
    list->m_nSelStart = 9 * kHour + 2 * 60000;
    list->m_nSelEnd = 10 * kHour + 15 * 60000 + 59999;
    // The page reads the span from the list's fields when the signal comes, so they are set first.
    // -1 says that the span changed, not that a row was clicked.
    emit list->selectionChanged(-1, 0);
    EXPECT_EQ(page.m_F_p_Start()->time(), QTime(9, 2, 0));
    EXPECT_EQ(page.m_F_p_End()->time(), QTime(10, 15, 59));
    EXPECT_EQ(page.m_F_n_ResultStart(), kMay3 + 9 * kHour + 2 * 60000);
    page.m_F_p_End()->setTime(QTime(8, 0, 0));
    EXPECT_EQ(page.m_F_p_Start()->time(), QTime(8, 0, 0));
    // Both fields now show 08:00:00, and the span covers that second whole, from .000 to .999.
    EXPECT_EQ(list->m_nSelEnd - list->m_nSelStart, 999u);
    // The camera label counts the ticked rows.
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(page.m_F_p_CameraLabel()->text(), "Selected Camera 2 : 1, 2, ");
    ASSERT_TRUE(page.m_F_b_Apply());
    EXPECT_EQ(result.cameraMask.substr(0, 3), "110");
    EXPECT_EQ(MyLib::CMyRegKey().m_F_s_ReadSZ("system", "PlayerSelect", ""), "0,1,");
}

TEST_F(Search, APageClosedWithATimeHalfTypedTellsNothingOnItsWayOut) {
    // A hidden field with digits typed but not yet taken in reports its time as it hides, which a
    // page being destroyed must no longer hear.
    for (bool start : {true, false}) {
        // The page is on the heap so that its destruction, the step under test, happens while the
        // field is still half typed.
        auto* page = new CPBSearchDlg(env(), false, 0, "Play", &result);
        page->show();
        QTimeEdit* field = start ? page->m_F_p_Start() : page->m_F_p_End();
        field->setTime(QTime(0, 0, 5));
        // End puts the cursor behind the last digit, so Backspace takes away the 5 and leaves the
        // seconds incomplete.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->text(), "00:00:0");
        delete page;
    }
}

TEST_F(Search, NormalPageSeventeenCamerasOnlyFailToPlay) {
    for (int mode : {0, 1}) {
        CPBSearchDlg page(env(), false, mode, "Cap", &result);
        // Mode 1 refuses an empty destination; with one set, only the camera count can tell the
        // two modes apart.
        page.setDestination("/tmp");
        for (int i = 0; i < 17; ++i)
            page.m_F_p_TimeList()->m_F_n_AddRow(QString("CAM%1").arg(i + 1), uint32_t(i));
        for (int i = 0; i < 17; ++i)
            page.m_F_p_TimeList()->topLevelItem(i)->setCheckState(0, Qt::Checked);
        ModalAnswerer answer;
        if (mode == 0) {
            answer.expectBox("Cap", "Select over 16 camera!");
            EXPECT_FALSE(page.m_F_b_Apply());
        } else {
            EXPECT_TRUE(page.m_F_b_Apply());
            EXPECT_EQ(std::count(result.cameraMask.begin(), result.cameraMask.end(), '1'), 17);
        }
    }
}

TEST_F(Search, SheetAppliesOnlyTheShownPage) {
    CPBSearchSheet sheet(env(), false, 1, "Backup", nullptr);
    EXPECT_EQ(sheet.m_F_p_Tabs()->tabText(0), "Normal");
    EXPECT_EQ(sheet.m_F_p_Tabs()->tabText(1), "Simple");
    EXPECT_EQ(sheet.m_F_p_OkButton()->text(), "OK");
    // Each page gets its own destination, so the result shows which of them was applied.
    sheet.m_F_p_Normal()->setDestination("/normal");
    sheet.m_F_p_Simple()->setDestination("/simple");
    sheet.m_F_p_Simple()->m_F_p_CameraBox(3)->setChecked(true);
    sheet.m_F_p_Tabs()->setCurrentIndex(1);
    sheet.show();
    {
        // Simple page: span of the default pickers passes; a rejected OK first keeps it open.
        sheet.m_F_p_Simple()->m_F_p_End()->setDateTime(sheet.m_F_p_Simple()->m_F_p_Start()->dateTime().addDays(-1));
        ModalAnswerer answer;
        answer.expectBox("Backup", "Selected over 25 hours");
        sheet.m_F_p_OkButton()->click();
        EXPECT_TRUE(sheet.isVisible());
    }
    // A minute is well within the limit, so the same button now closes the sheet and the result
    // can be read from it.
    sheet.m_F_p_Simple()->m_F_p_End()->setDateTime(sheet.m_F_p_Simple()->m_F_p_Start()->dateTime().addSecs(60));
    sheet.m_F_p_OkButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.m_F_r_Result().destination, "/simple");
    EXPECT_EQ(sheet.m_F_r_Result().cameraMask[3], '1');
    EXPECT_FALSE(sheet.m_F_r_Result().secondStream);
}

} // namespace
} // namespace dud::test
