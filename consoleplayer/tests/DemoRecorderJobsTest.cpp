// The console player's backup and AVI export against the demo recorder, started as the demo starts
// it (its own console configuration, two cameras, Entrance with sound): what lands on disk is read
// back with the player family's loader and with ffprobe, never taken from the job's result.

#include "PlaybackEngine.h"

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CSimpleSearchDlg.h>
#include <consoleplayer/CWaitDlg.h>

#include <consoleshared/CEnvObj.h>
#include <demorecorder/DemoRecorder.h>
#include <drumlet/CLoadDataByFile.h>
#include <drumlet/RecordFormats.h>
#include <oskavel/MyFunc.h>
#include <recfixture/RecFixture.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/TestEnvironment.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <memory>
#include <sstream>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using drumlet::getU32;
using drumlet::getU64;

constexpr uint64_t kMinute = 60'000;

// The GOPs of one stream of a camera that lie in [start, end], as the playback loader reads them.
struct Gops {
    std::vector<uint64_t> times;
    std::vector<std::vector<uint8_t>> bytes;
};
Gops loadGops(const std::vector<std::string>& roots, int camera, bool audio, uint64_t start, uint64_t end) {
    std::vector<std::string> folders = roots;
    MyDef::st_PB_PathInfo paths {&folders, nullptr, nullptr};
    MyLib::CLoadDataByFile loader;
    loader.m_S_SetPathInfo(&paths);
    std::string mask = "11111";
    MyDef::st_PB_SearchInfo search {start, end, mask.data(), camera};
    loader.m_S_LoadIndex(&search);
    const uint8_t* table = audio ? loader.m_F_p_GetIndexTable_A() : loader.m_F_p_GetIndexTable_V();
    Gops out;
    for (uint32_t i = 0; table && i < getU32(table); ++i) {
        const uint8_t* entry = table + 4 + sizeof(RPBDef::struct_INDEX_ENTRY) * i;
        const uint64_t time = getU64(entry);
        if (time < start || time > end)
            continue;
        std::vector<uint8_t> gop(getU32(entry + 14));
        const int loaded = audio ? loader.m_F_n_LoadAudioGOP(i, reinterpret_cast<char*>(gop.data()), int(gop.size()))
                                 : loader.m_F_n_LoadVideoGOP(i, reinterpret_cast<char*>(gop.data()), int(gop.size()));
        EXPECT_EQ(loaded, drumlet::kGopLoaded) << "GOP " << i << " of camera " << camera;
        out.times.push_back(time);
        out.bytes.push_back(std::move(gop));
    }
    return out;
}

std::vector<std::string> foldersEndingIn(const std::string& below, const std::string& suffix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(below, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory() && it->path().filename().string().ends_with(suffix))
            out.push_back(it->path().string());
    return out;
}

// ffprobe's output for a file.
std::string ffprobe(const std::string& arguments, const std::string& path) {
    const std::string command = "ffprobe -v error " + arguments + " '" + path + "' 2>&1";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// What ffprobe says of a file: its streams' kinds, the file's duration and the sound's end (PCM
// in AVI has no stream duration: its packets' last end).
struct Probe {
    std::multiset<std::string> streams;
    double duration = 0;
    double videoDuration = 0;
    double soundEnd = 0;
    std::string text;
};
Probe probe(const std::string& path) {
    Probe out;
    out.text = ffprobe("-show_entries stream=codec_type,duration:format=duration -of default=noprint_wrappers=1", path);
    // Stream blocks give codec_type then duration; the format block's duration comes last.
    std::istringstream lines(out.text);
    std::string kind;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("codec_type=", 0) == 0) {
            kind = line.substr(11);
            out.streams.insert(kind);
        } else if (line.rfind("duration=", 0) == 0) {
            const double seconds = std::atof(line.c_str() + 9);
            if (kind.empty())
                out.duration = seconds;
            else if (kind == "video")
                out.videoDuration = seconds;
            kind.clear();
        }
    }
    std::istringstream packets(ffprobe("-select_streams a -show_entries packet=pts_time,duration_time -of csv=p=0", path));
    for (std::string line; std::getline(packets, line);) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2)
            out.soundEnd = std::max(out.soundEnd, pts + duration);
    }
    return out;
}

class DemoRecorderJobs : public ::testing::Test {
protected:
    void SetUp() override {
        // As ./run.sh --demo starts it: it writes the console's configuration, here the test's own.
        const char* home = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(home, nullptr);
        ASSERT_TRUE(recorder.start({"--cameras", "2", "--recorded-minutes", "8", "--console-config", home}))
            << recorder.error();
        {
            auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
            CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Close();
        }
        roots = {recorder.dataFolder() + "/recordings/disk0"};
        // The recordings start with the first GOP of Entrance; the range starts at the next full
        // minute after it and a minute more, well inside them.
        const uint64_t now = MyLib::g_F_n_GetCurTm();
        const Gops all = loadGops(roots, 0, false, now - 24 * 60 * kMinute, now + kMinute);
        ASSERT_FALSE(all.times.empty()) << "no recordings in " << roots[0];
        firstMinute = (all.times.front() / kMinute + 2) * kMinute;
        app.m_S_SetEngine(std::make_unique<consoleplayer::internal::PlaybackEngine>());
        frame = std::make_unique<CMainFrame>();
        frame->resize(900, 600);
        frame->show();
        CMainFrame::m_S_ParseCmdLine(app, "NVR_ID=1");
        CMainFrame::m_S_sTitleOf(app);
        out = tempDir() + "/jobs_out";
        fs::create_directories(out);
    }
    void TearDown() override { frame.reset(); }

    // Fills the selection dialog: the minutes [firstMinute, firstMinute + lastMinute] (the last one
    // whole), the cameras of the rows given, "Round the Clock" only, the output folder; keeps the
    // range the dialog took.
    std::function<void(QDialog*)> choose(int lastMinute, std::vector<int> rows) {
        return [this, lastMinute, rows](QDialog* d) {
            auto* dlg = static_cast<CSimpleSearchDlg*>(d);
            dlg->m_F_p_Start()->setDateTime(QDateTime::fromMSecsSinceEpoch(qint64(firstMinute), Qt::UTC));
            dlg->m_F_p_End()->setDateTime(
                QDateTime::fromMSecsSinceEpoch(qint64(firstMinute + uint64_t(lastMinute) * kMinute), Qt::UTC));
            for (int row : rows)
                dlg->m_F_p_List()->topLevelItem(row)->setCheckState(0, Qt::Checked);
            dlg->m_F_p_RecordType(0)->setChecked(true);
            dlg->m_F_p_Folder()->setText(QString::fromStdString(out));
            dlg->m_F_p_OK()->click();
            start = dlg->vm_nStart;
            end = dlg->vm_nEnd;
        };
    }

    DemoRecorder recorder;
    std::vector<std::string> roots;
    uint64_t firstMinute = 0;
    uint64_t start = 0, end = 0;
    std::string out;
    CQuilletApp app;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(DemoRecorderJobs, ABackupOfTwoCamerasHoldsEveryGopOfTheRangeAndTheSound) {
    ModalAnswerer answers;
    answers.tolerate("WaitDlg");
    answers.expectDialog("Backup", choose(3, {0, 1}));
    frame->m_S_OnCommand(1009);
    ASSERT_EQ(answers.pending(), 0u);
    ASSERT_GT(end, start);
    const std::vector<std::string> backup = foldersEndingIn(out, "_record");
    ASSERT_EQ(backup.size(), 1u) << "one recorder disk in " << out;
    for (int camera : {0, 1}) {
        for (bool audio : {false, true}) {
            SCOPED_TRACE(std::string(audio ? "sound" : "video") + " of camera " + std::to_string(camera));
            const Gops recorded = loadGops(roots, camera, audio, start, end);
            const Gops copied = loadGops(backup, camera, audio, start, end);
            // Entrance records sound, Reception does not.
            if (audio)
                EXPECT_EQ(recorded.times.empty(), camera != 0);
            else
                EXPECT_FALSE(recorded.times.empty());
            EXPECT_EQ(copied.times, recorded.times);
            EXPECT_TRUE(copied.bytes == recorded.bytes) << "a GOP's bytes differ";
        }
    }
    const std::vector<std::string> sound = filesWithExtension(backup.front(), ".img");
    EXPECT_TRUE(std::any_of(sound.begin(), sound.end(),
                            [](const std::string& p) { return drumlet::fileNameOf(p).rfind("ACH000", 0) == 0; }));
    EXPECT_TRUE(std::none_of(sound.begin(), sound.end(),
                             [](const std::string& p) { return drumlet::fileNameOf(p).rfind("ACH001", 0) == 0; }));
}

TEST_F(DemoRecorderJobs, AnExportOfEntranceRunsTheWholeRangeWithItsSound) {
    ModalAnswerer answers;
    answers.tolerate("WaitDlg");
    answers.expectDialog("Convert To Avi", choose(1, {0}));
    frame->m_S_OnCommand(1010);
    ASSERT_EQ(answers.pending(), 0u);
    const std::vector<std::string> files = filesWithExtension(out, ".avi");
    ASSERT_EQ(files.size(), 1u);
    // Two whole minutes (10:00-10:01 runs to 10:01:59.999), widened to whole GOPs: from the one
    // the start lies in to the one after the end.
    const Gops gops = loadGops(roots, 0, false, start - kMinute, end + kMinute);
    const auto after = std::upper_bound(gops.times.begin(), gops.times.end(), end);
    const auto from = std::upper_bound(gops.times.begin(), gops.times.end(), start);
    ASSERT_TRUE(after != gops.times.end() && from != gops.times.begin());
    const double seconds = double(*after - *(from - 1)) / 1000;
    EXPECT_GE(seconds, 120.0);
    const Probe p = probe(files.front());
    EXPECT_NEAR(p.duration, seconds, 1.0) << p.text;
    EXPECT_EQ(p.streams.count("video"), 1u) << p.text;
    EXPECT_NEAR(p.videoDuration, seconds, 1.0) << p.text;
    EXPECT_EQ(p.streams.count("audio"), 1u) << "no sound in " << files.front() << "\n" << p.text;
    EXPECT_NEAR(p.soundEnd, seconds, 1.0) << p.text;
}

TEST_F(DemoRecorderJobs, AnExportWhoseRecorderEndsIsNotCompletedAndLeavesNoCutFile) {
    // The recorder's process ends once the export has written part of its range.
    int seenPercent = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* wait = qobject_cast<CWaitDlg*>(w);
            if (!wait || !wait->isVisible() || !wait->pm_pPercent || seenPercent >= 0)
                continue;
            const int percent = wait->pm_pPercent->load();
            if (percent > 0) {
                seenPercent = percent;
                recorder.process().kill(SIGKILL);
                recorder.process().waitExit();
            }
        }
    });
    watch.start(5);
    ModalAnswerer answers;
    answers.tolerate("WaitDlg");
    answers.expectDialog("Convert To Avi", choose(5, {0}))
        .expectBox("Convert To Avi", "Not completed:\nDemo recorder-C01");
    frame->m_S_OnCommand(1010);
    watch.stop();
    ASSERT_GT(seenPercent, 0);
    ASSERT_LT(seenPercent, 100) << "the export ended before its recorder did";
    EXPECT_EQ(answers.pending(), 0u);
    EXPECT_TRUE(filesWithExtension(out, ".avi").empty());
    EXPECT_TRUE(filesWithExtension(out, ".srt").empty());
}

} // namespace
} // namespace dud::test
