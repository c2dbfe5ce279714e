// The snapshot library's saving: names that stay inside the folder, pictures checked against the
// bytes behind them, JPEG files that decode to the picture's colours.

#include <pennisk/Pennisk.h>

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <cstring>
#include <vector>

namespace dud::test {
namespace {

// A record followed by a YV12 picture of one colour (Y, U, V).
std::vector<uint8_t> picture(int w, int h, uint8_t y, uint8_t u, uint8_t v, uint64_t frameTime = 1700000000000ull) {
    std::vector<uint8_t> bytes(sizeof(CShmDecVideo::st_VideoDecInfo) + size_t(w) * h * 3 / 2);
    auto* record = reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(bytes.data());
    record->nFrameTime = frameTime;
    record->stBmpInfo.biSize = 40;
    record->stBmpInfo.biWidth = w;
    record->stBmpInfo.biHeight = h;
    record->stBmpInfo.biPlanes = 1;
    record->stBmpInfo.biBitCount = 12;
    record->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
    uint8_t* pixels = bytes.data() + sizeof *record;
    std::memset(pixels, y, size_t(w) * h);
    std::memset(pixels + w * h, v, size_t(w) * h / 4);
    std::memset(pixels + w * h + w * h / 4, u, size_t(w) * h / 4);
    return bytes;
}

const CShmDecVideo::st_VideoDecInfo* record(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const CShmDecVideo::st_VideoDecInfo*>(bytes.data());
}
int pixelBytes(const std::vector<uint8_t>& bytes) { return int(bytes.size() - sizeof(CShmDecVideo::st_VideoDecInfo)); }

QString freshFolder(const char* name) {
    const QString folder = QString::fromStdString(tempDir()) + "/snap-" + name;
    QDir(folder).removeRecursively();
    return folder;
}

struct NameCase {
    const char* in;
    const char* out;
};
class SafeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeNameTest, KeepsOnlyHarmlessCharacters) {
    EXPECT_EQ(dud::pennisk::safeNamePart(GetParam().in), QString::fromUtf8(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(Names, SafeNameTest,
                         ::testing::Values(NameCase{"Gate 1", "Gate_1"}, NameCase{"../../etc/passwd", "etcpasswd"},
                                           NameCase{"..", "Camera"}, NameCase{"", "Camera"},
                                           NameCase{"a/b\\c:d", "abcd"}, NameCase{"Tür-Ost", "Tür-Ost"},
                                           NameCase{"line\nbreak\t", "linebreak"}));

TEST(SafeName, IsBounded) {
    EXPECT_EQ(dud::pennisk::safeNamePart(std::string(300, 'x')).size(), 64);
}

TEST(SaveOne, WritesAJpegOfThePictureInsideTheFolder) {
    const QString folder = freshFolder("one");
    const auto bytes = picture(64, 48, 81, 90, 240);   // red
    stDef_SnapshotOne info;
    info.pPicture = record(bytes);
    info.nPixelBytes = pixelBytes(bytes);
    info.sCamName = "../Front door";
    info.sPath = folder.toStdString();
    const auto result = dud::pennisk::saveOne(info);
    ASSERT_EQ(result.files.size(), 1) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    const QFileInfo file(result.files[0]);
    EXPECT_EQ(file.absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(file.fileName().startsWith("Front_door_")) << file.fileName().toStdString();
    EXPECT_TRUE(file.fileName().endsWith(".jpg"));
    QImage image(result.files[0]);
    ASSERT_EQ(image.size(), QSize(64, 48));
    const QColor c = image.pixelColor(32, 24);
    EXPECT_GT(c.red(), 200);
    EXPECT_LT(c.green(), 60);
    EXPECT_LT(c.blue(), 60);

    // The same frame again gets a second name, never overwrites.
    const auto again = dud::pennisk::saveOne(info);
    ASSERT_EQ(again.files.size(), 1);
    EXPECT_NE(again.files[0], result.files[0]);
}

TEST(SaveOne, RefusesMissingOrOversizedPictures) {
    const QString folder = freshFolder("bad");
    const auto bytes = picture(64, 48, 81, 90, 240);
    struct Case {
        const char* what;
        const CShmDecVideo::st_VideoDecInfo* picture;
        int pixelBytes;
    };
    const Case cases[] = {
        {"no picture", nullptr, 0},
        {"header larger than its bytes", record(bytes), pixelBytes(bytes) - 1},
    };
    for (const Case& c : cases) {
        stDef_SnapshotOne info;
        info.pPicture = c.picture;
        info.nPixelBytes = c.pixelBytes;
        info.sPath = folder.toStdString();
        const auto result = dud::pennisk::saveOne(info);
        EXPECT_TRUE(result.files.isEmpty()) << c.what;
        EXPECT_FALSE(result.error.isEmpty()) << c.what;
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST(SaveAll, SavesEveryPictureInTheSettingsFolder) {
    const QString folder = freshFolder("all");
    ASSERT_TRUE(dud::pennisk::setSnapshotFolder(folder));
    EXPECT_EQ(dud::pennisk::snapshotFolder(), folder);
    const auto a = picture(32, 32, 41, 240, 110, 1000);   // blue
    const auto b = picture(32, 32, 145, 54, 34, 2000);    // green
    stDef_SnapshotAll info;
    info.nCount = 2;
    info.pPicture[0] = record(a);
    info.nPixelBytes[0] = pixelBytes(a);
    info.sCamName[0] = "/abs/path";
    info.pPicture[1] = record(b);
    info.nPixelBytes[1] = pixelBytes(b);
    info.nCamIdx[1] = 4;
    const auto result = dud::pennisk::saveAll(info);
    ASSERT_EQ(result.files.size(), 2) << result.error.toStdString();
    for (const QString& f : result.files)
        EXPECT_EQ(QFileInfo(f).absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(QFileInfo(result.files[0]).fileName().startsWith("abspath_"));
    EXPECT_TRUE(QFileInfo(result.files[1]).fileName().startsWith("Camera5_"));
    EXPECT_GT(QImage(result.files[0]).pixelColor(16, 16).blue(), 200);
    EXPECT_GT(QImage(result.files[1]).pixelColor(16, 16).green(), 200);
}

} // namespace
} // namespace dud::test
