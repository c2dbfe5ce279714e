// The main window's search, backup and convert buttons through the real window.
#include "../PlayerTestKit.h"

#include "CPBSearchDlg_Simple.h"
#include "CPBSearchSheet.h"
#include "JobRunner.h"

#include <oskavel/MyFunc.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>
#include <testsupport/ModalAnswerer.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>

namespace dud::test {
namespace {

// The time is converted with the device's zone, and the date fields take its fields as they are,
// so the test does not depend on the zone of the machine. Milliseconds are dropped.
QDateTime localOf(MyLib::SYS_INFO_S& sys, uint64_t ms) {
    SYSTEMTIME t;
    MyLib::g_S_ChangeTimeType(ms, t, &sys.TimeZone);
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
}

// Chooses camera 1 and the recorded range on the simple tab and presses OK.
std::function<void(QDialog*)> chooseOnSimpleTab(MyLib::SYS_INFO_S& sys, const std::string& destination) {
    // The returned function runs later, inside the modal dialog. It keeps a reference to sys,
    // which must still exist then, but its own copy of the destination.
    return [&sys, destination](QDialog* d) {
        auto* sheet = qobject_cast<CPBSearchSheet*>(d);
        ASSERT_NE(sheet, nullptr);
        sheet->m_F_p_Tabs()->setCurrentIndex(1);
        CPBSearchDlg_Simple* page = sheet->m_F_p_Simple();
        // Boxes count from 0, so box 0 is camera 1.
        page->m_F_p_CameraBox(0)->setChecked(true);
        page->m_F_p_Start()->setDateTime(localOf(sys, kPlayerT0));
        page->m_F_p_End()->setDateTime(localOf(sys, kPlayerT0 + 6000));
        // A search has no destination, so an empty one leaves the page as it is.
        if (!destination.empty())
            page->setDestination(destination);
        // OK is pressed like a user would, so the sheet checks the input and closes itself.
        sheet->m_F_p_OkButton()->click();
    };
}

// The same command runs twice. Cancelling must leave the engine without a loaded set, shown by a
// start time of 0, and OK must load one but not start playing.
TEST(SearchCommand, SearchLoadsTheSetWithoutPlaying) {
    PlayerRig rig;
    rig.record({0});
    MyLib::SYS_INFO_S& sys = *rig.fixture->env().m_F_p_GetShmSystem();
    // The dialog is recognised by its title, which is therefore built with the window's own
    // function. The 0 stands for the search, and the backup test passes 1.
    const QString title = QString::fromStdString(dud::player::sheetTitle(&rig.fixture->env(), 0, rig.wnd->m_F_s_SelFolder()));
    {
        ModalAnswerer answer;
        answer.expectDialog(title, [](QDialog* d) { d->reject(); });
        EXPECT_TRUE(rig.wnd->OnCommand(dud::player::kCmdSearch));
    }
    EXPECT_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetStartTime(), 0u);
    {
        ModalAnswerer answer;
        answer.expectDialog(title, chooseOnSimpleTab(sys, ""));
        EXPECT_TRUE(rig.wnd->OnCommand(dud::player::kCmdSearch));
    }
    EXPECT_GE(rig.wnd->m_F_r_Engine().m_F_n_GetStartTime(), kPlayerT0);
    EXPECT_NE(rig.wnd->m_F_r_Engine().m_F_n_GetCurState(), MyLib::CPlayBack::PBC_PLAY);
}

TEST(SearchCommand, BackupRunsUnderTheWaitDialog) {
    PlayerRig rig;
    rig.record({0});
    MyLib::SYS_INFO_S& sys = *rig.fixture->env().m_F_p_GetShmSystem();
    // Host name and device number are set before the command, because they make up the backup
    // folder's name, Rig_5.
    std::strcpy(sys.HostName, "Rig");
    sys.DeviceId = 5;
    QTemporaryDir dest;
    const QString title = QString::fromStdString(dud::player::sheetTitle(&rig.fixture->env(), 1, rig.wnd->m_F_s_SelFolder()));
    {
        ModalAnswerer answer;
        // Without "Copy Player": the test program has no player package beside it (the package
        // copy has a test of its own), and a missing one is reported in a box.
        const auto choose = chooseOnSimpleTab(sys, dest.path().toStdString());
        answer.expectDialog(title, [choose](QDialog* d) {
            // The box is found by its object name. It is unticked before choose() runs, since that
            // function presses OK.
            auto* copyPlayer = d->findChild<QCheckBox*>("1039");
            ASSERT_NE(copyPlayer, nullptr);
            copyPlayer->setChecked(false);
            choose(d);
        });
        // The wait dialog belongs to the running job and closes with it, so it is allowed but not
        // answered.
        answer.tolerate("waitDialog");
        EXPECT_TRUE(rig.wnd->OnCommand(dud::player::kCmdBackup));
    }
    // The command returns when the backup is finished, so the files can be looked up at once.
    EXPECT_FALSE(filesWithExtension(dest.path().toStdString() + "/Rig_5", ".img").empty());
    EXPECT_TRUE(std::filesystem::exists(dest.path().toStdString() + "/Rig_5/backup.ini"));
}

// Video packets of an AVI file read back with libavformat; -1 when it does not open.
int videoPackets(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    // A failed open leaves no context behind, so there is nothing to free on this way out.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0)
        return -1;
    // The streams are examined before the loop, which relies on their codec type.
    avformat_find_stream_info(fmt, nullptr);
    int count = 0;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) == 0) {
        // Sound and empty packets are left out, so a file without picture data counts as 0.
        if (fmt->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && pkt->size > 0)
            ++count;
        // The packet is reused, and its data must be released before the next read or each round
        // would leak a buffer.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return count;
}

// Calls the export job directly, without a dialog, on the engine of the main window. Two of the
// three chosen cameras have recordings.
TEST(SearchCommand, ExportPerCameraThroughTheEngine) {
    PlayerRig rig;
    rig.record({0, 2}, 4);
    QTemporaryDir dest;
    dud::player::JobChoice choice;
    choice.destination = dest.path().toStdString();
    choice.start = kPlayerT0;
    choice.end = kPlayerT0 + 4000;
    choice.cameraMask = std::string(64, '0');
    // The mask counts from 0, so positions 0, 2 and 5 are cameras 1, 3 and 6.
    choice.cameraMask[0] = choice.cameraMask[2] = choice.cameraMask[5] = '1'; // camera 6 has nothing
    choice.typeMask = "11111";
    dud::player::JobContext context;
    context.env = &rig.fixture->env();
    context.engine = &rig.wnd->m_F_r_Engine();
    const std::string summary = dud::player::runExportJob(context, choice);
    // A camera without recordings does not stop the others. It is named in the summary, with
    // position 5 written as CAM06.
    EXPECT_EQ(summary, "Nothing exported for CAM06");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(choice.destination))
        if (entry.path().extension() == ".avi")
            files.push_back(entry.path().string());
    // One file for each recorded camera and none for camera 6, so an empty export leaves no file
    // behind.
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files)
        EXPECT_GT(videoPackets(f), 0) << f;
}

} // namespace
} // namespace dud::test
