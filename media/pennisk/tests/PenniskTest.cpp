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

// A copy of a YV12 picture of one colour (Y, U, V).
dud::common::PictureCopy picture(int w, int h, uint8_t y, uint8_t u, uint8_t v, uint64_t frameTime = 1700000000000ull) {
    dud::common::PictureCopy copy;
    copy.frameTime = frameTime;
    copy.header.biSize = 40;
    copy.header.biWidth = w;
    copy.header.biHeight = h;
    copy.header.biPlanes = 1;
    copy.header.biBitCount = 12;
    copy.header.biCompression = FOURCC_YV12;
    copy.pixels.resize(size_t(w) * h * 3 / 2);
    uint8_t* pixels = copy.pixels.data();
    std::memset(pixels, y, size_t(w) * h);
    std::memset(pixels + w * h, v, size_t(w) * h / 4);
    std::memset(pixels + w * h + w * h / 4, u, size_t(w) * h / 4);
    return copy;
}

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
    stDef_SnapshotOne info;
    info.oPicture = picture(64, 48, 81, 90, 240);   // red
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
    dud::common::PictureCopy cut = picture(64, 48, 81, 90, 240);
    cut.pixels.pop_back();
    dud::common::PictureCopy timeless = picture(64, 48, 81, 90, 240, 0);
    struct Case {
        const char* what;
        dud::common::PictureCopy picture;
    };
    const Case cases[] = {
        {"no picture", {}},
        {"header larger than its bytes", cut},
        {"no time", timeless},
    };
    for (const Case& c : cases) {
        stDef_SnapshotOne info;
        info.oPicture = c.picture;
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
    stDef_SnapshotAll info;
    info.nCount = 2;
    info.oPicture[0] = picture(32, 32, 41, 240, 110, 1000);   // blue
    info.sCamName[0] = "/abs/path";
    info.oPicture[1] = picture(32, 32, 145, 54, 34, 2000);    // green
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
