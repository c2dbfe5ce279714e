// The player family's snapshots: play slots' pictures from the shared records into JPEG files
// named from numbers and local times, in the configured folder.

#include <quessen/Quessen.h>

#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace dud::test {
namespace {

// 2023-11-14 22:13:20.000 UTC.
constexpr uint64_t kTime = 1700000000000ull;

// As the engine writes a picture: marked as being rewritten, header and pixels, then its time.
void putPicture(MyLib::VIDEO_D_S* record, int w, int h, uint8_t y, uint8_t u, uint8_t v, uint64_t time = kTime) {
    const dud::common::LivePicture live = dud::sarnoth::livePicture(*record);
    live.beginRewrite();
    BITMAPINFOHEADER header = live.writtenHeader();
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = 12;
    header.biCompression = FOURCC_YV12;
    live.writeHeader(header);
    std::memset(record->Pixels, y, size_t(w) * h);
    std::memset(record->Pixels + w * h, v, size_t(w) * h / 4);
    std::memset(record->Pixels + w * h * 5 / 4, u, size_t(w) * h / 4);
    dud::sarnoth::setPictureTime(*record, time);
}

class QuessenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(env.m_F_n_Init(true), 1);
        folder = QString::fromStdString(tempDir()) + "/shots";
        QDir(folder).removeRecursively();   // an earlier test of the process leaves its pictures
        ASSERT_TRUE(dud::quessen::setSnapshotFolder(folder));
    }
    MyLib::VIDEO_D_S* slot(int n) { return env.m_F_p_GetPBVideoDec(n, true); }

    MyLib::CEnvObj env;
    QString folder;
};

TEST_F(QuessenTest, OneSlotIsSavedUnderItsNumberAndLocalTime) {
    putPicture(slot(2), 64, 48, 81, 90, 240);   // red
    TIME_ZONE_INFORMATION zone;
    zone.Bias = -90;   // UTC + 1:30
    const auto result = dud::quessen::saveOne(&env, dud::quessen::kPlaySlotBase + 2, &zone);
    ASSERT_EQ(result.files.size(), 1) << result.error.toStdString();
    const QFileInfo file(result.files[0]);
    EXPECT_EQ(file.absolutePath(), QDir(folder).absolutePath());
    EXPECT_EQ(file.fileName(), "Slot03_20231114-234320-000.jpg");
    const QImage image(result.files[0]);
    ASSERT_EQ(image.size(), QSize(64, 48));
    const QColor c = image.pixelColor(32, 24);
    EXPECT_GT(c.red(), 200);
    EXPECT_LT(c.green(), 60);
    EXPECT_LT(c.blue(), 60);
    // The same picture again: a second file, the first kept.
    const auto again = dud::quessen::saveOne(&env, dud::quessen::kPlaySlotBase + 2, &zone);
    ASSERT_EQ(again.files.size(), 1);
    EXPECT_EQ(QFileInfo(again.files[0]).fileName(), "Slot03_20231114-234320-000_2.jpg");
    EXPECT_TRUE(QFileInfo::exists(result.files[0]));
}

TEST_F(QuessenTest, ValueBelowTheBaseNamesALiveCamera) {
    putPicture(env.m_F_p_GetLiveVideoDec(4, true), 32, 16, 128, 128, 128);
    const auto result = dud::quessen::saveOne(&env, 4, nullptr);
    ASSERT_EQ(result.files.size(), 1) << result.error.toStdString();
    EXPECT_EQ(QFileInfo(result.files[0]).fileName(), "Camera05_20231114-221320-000.jpg");
}

TEST_F(QuessenTest, AllSavesEverySlotInUseThatHasAPicture) {
    env.m_F_p_GetShmSystem()->PlayCount = 3;
    putPicture(slot(0), 32, 16, 81, 90, 240);
    slot(1)->Time = 0;   // no picture yet
    putPicture(slot(2), 32, 16, 145, 54, 34);
    putPicture(slot(3), 32, 16, 145, 54, 34);   // beyond the play count
    const auto result = dud::quessen::saveAll(&env, nullptr);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    ASSERT_EQ(result.files.size(), 2);
    EXPECT_TRUE(QFileInfo(result.files[0]).fileName().startsWith("Slot01_"));
    EXPECT_TRUE(QFileInfo(result.files[1]).fileName().startsWith("Slot03_"));
}

TEST_F(QuessenTest, NothingToSaveSaysSoAndWritesNothing) {
    env.m_F_p_GetShmSystem()->PlayCount = 2;
    auto result = dud::quessen::saveAll(&env, nullptr);
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(result.error, "There is no picture to save yet.");
    // A header that claims more than the record holds, or is not YV12.
    putPicture(slot(0), 32, 16, 81, 90, 240);
    slot(0)->Bih.biWidth = 4000;
    slot(0)->Bih.biHeight = 3000;
    result = dud::quessen::saveOne(&env, dud::quessen::kPlaySlotBase, nullptr);
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(result.error, "There is no picture to save yet.");
    putPicture(slot(1), 32, 16, 81, 90, 240);
    slot(1)->Bih.biCompression = 0;
    EXPECT_TRUE(dud::quessen::saveOne(&env, dud::quessen::kPlaySlotBase + 1, nullptr).files.isEmpty());
    // A slot out of range, no environment.
    EXPECT_TRUE(dud::quessen::saveOne(&env, dud::quessen::kPlaySlotBase + 500, nullptr).files.isEmpty());
    EXPECT_TRUE(dud::quessen::saveOne(nullptr, dud::quessen::kPlaySlotBase, nullptr).files.isEmpty());
    EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).isEmpty());
}

// A player switching a slot's picture between two sizes, each size's picture of its own grey,
// while snapshots are saved from it: no snapshot reads past what it copied, and each saved file is
// one whole picture of one of the two sizes.
TEST_F(QuessenTest, APictureRewrittenWhileSavedIsSavedWhole) {
    constexpr int kSaves = 150;
    // The two greys lie far apart; JPEG and the conversion move a grey by less than this.
    constexpr int kNear = 40;
    struct Size { int w, h; uint8_t grey; };
    const Size sizes[2] = {{32, 24, 60}, {320, 240, 200}};
    MyLib::VIDEO_D_S* record = slot(4);
    std::atomic<bool> stop {false};
    std::thread player([&] {
        for (uint64_t k = 1; !stop.load(std::memory_order_relaxed); ++k) {
            const Size& s = sizes[k % 2];
            putPicture(record, s.w, s.h, s.grey, 128, 128, kTime + k);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    QStringList saved;
    for (int i = 0; i < kSaves; ++i)
        saved += dud::quessen::saveOne(&env, dud::quessen::kPlaySlotBase + 4, nullptr).files;
    stop.store(true);
    player.join();
    EXPECT_FALSE(saved.isEmpty());
    for (const QString& file : saved) {
        const QImage image(file);
        const auto size = std::find_if(std::begin(sizes), std::end(sizes),
                                       [&](const Size& s) { return image.size() == QSize(s.w, s.h); });
        ASSERT_NE(size, std::end(sizes)) << file.toStdString();
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                wrong += std::abs(qGray(image.pixel(x, y)) - size->grey) > kNear;
        EXPECT_EQ(wrong, 0) << file.toStdString() << " " << size->w << "x" << size->h;
    }
}

TEST_F(QuessenTest, UnwritableFolderIsReported) {
    putPicture(slot(0), 32, 16, 81, 90, 240);
    const QString file = QString::fromStdString(tempDir()) + "/plain-file";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(dud::quessen::setSnapshotFolder(file + "/below"));
    const auto result = dud::quessen::saveOne(&env, dud::quessen::kPlaySlotBase, nullptr);
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(result.error, "The snapshot folder " + file + "/below cannot be written.");
}

TEST_F(QuessenTest, DefaultFolderIsThePicturesFolder) {
    ASSERT_TRUE(dud::quessen::setSnapshotFolder(QString()));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(dud::quessen::snapshotFolder(), pictures.isEmpty() ? QDir::homePath() : pictures);
}

TEST_F(QuessenTest, CallShowsOneMessageNamingTheFile) {
    putPicture(slot(1), 32, 16, 81, 90, 240);
    const QString expected = QDir(folder).absoluteFilePath("Slot02_20231114-221320-000.jpg");
    ModalAnswerer answer;
    answer.expectBox("Snapshot", "Snapshot saved:\n" + expected);
    gLib_S_SnapshotOne(&env, dud::quessen::kPlaySlotBase + 1, nullptr);
    EXPECT_TRUE(QFileInfo::exists(expected));
}

} // namespace
} // namespace dud::test
