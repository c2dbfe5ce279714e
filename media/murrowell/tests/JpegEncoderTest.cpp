// The JPEG encoder: a picture it writes decodes back to the colours it was given; bad arguments
// hold no picture and write no file.

#include <murrowell/CFFMEncJpg.h>
#include <murrowell/CFfmpegDec_MJPG.h>

#include "MediaSamples.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace dud::test {
namespace {

// Left half one colour, right half another (Y, U, V each), as YV12 (Y, V, U).
std::vector<uint8_t> twoColours(int w, int h, const int a[3], const int b[3]) {
    // Width and height must be even here: each chroma plane takes w * h / 4 bytes, and w / 2 is
    // its row length.
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2);
    uint8_t* y = p.data();
    uint8_t* v = y + w * h;
    uint8_t* u = v + w * h / 4;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const int* c = x < w / 2 ? a : b;
            y[r * w + x] = uint8_t(c[0]);
            // One chroma pair serves a block of 2 x 2 pixels and is written at its top left pixel.
            // For w = 160, row 2 and column 4 give index 1 * 80 + 2 = 82.
            if (r % 2 == 0 && x % 2 == 0) {
                u[(r / 2) * (w / 2) + x / 2] = uint8_t(c[1]);
                v[(r / 2) * (w / 2) + x / 2] = uint8_t(c[2]);
            }
        }
    return p;
}

TEST(JpegEncoderTest, WrittenPictureDecodesToItsColours) {
    // The colours meet at column 80, a multiple of 16, so no 8 x 8 or 16 x 16 coding block mixes
    // the two and blurs the samples.
    const int w = 160, h = 96;
    const int red[3] = {81, 90, 240}, blue[3] = {41, 240, 110};
    const std::vector<uint8_t> picture = twoColours(w, h, red, blue);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = QDir(dir.path()).filePath("shot.jpg").toStdString();
    for (int quality : {75, 100, 1}) {
        CFFMEncJpg enc;
        ASSERT_TRUE(enc.m_F_b_Encode(w, h, picture.data(), quality)) << quality;
        ASSERT_TRUE(enc.m_S_SaveImg(path.c_str()));
        const Bytes file = readFile(path);
        ASSERT_GT(file.size(), 4u);
        // FF D8 is the start-of-image marker that opens a JPEG file.
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);
        EXPECT_EQ(file, enc.jpeg());

        CFfmpegDec_MJPG dec(0, 0, false);
        std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
        BITMAPINFOHEADER bh{};
        ASSERT_EQ(dec.m_F_n_Decoder({file.data(), int32_t(file.size()), out.data(), w * h, &bh}), w * h * 3 / 2);
        EXPECT_EQ(bh.biWidth, w);
        EXPECT_EQ(bh.biHeight, h);
        // Quality 1 quantises so coarsely that even a flat colour shifts, hence the wider
        // tolerance.
        const int tolerance = quality == 1 ? 24 : 4;
        // Columns 20 and 140 lie 60 pixels from the edge at 80, well inside their halves. For
        // column 20 the V sample is at 15360 + 24 * 80 + 10 = 17290; the U plane begins at 19200.
        for (const auto& [x, c] : {std::pair{20, red}, std::pair{140, blue}}) {
            const int r = 48;
            EXPECT_NEAR(out[r * w + x], c[0], tolerance) << quality;
            EXPECT_NEAR(out[w * h + (r / 2) * (w / 2) + x / 2], c[2], tolerance) << "V, quality " << quality;
            EXPECT_NEAR(out[w * h * 5 / 4 + (r / 2) * (w / 2) + x / 2], c[1], tolerance) << "U, quality " << quality;
        }
    }
}

TEST(JpegEncoderTest, BadArgumentsHoldNoPictureAndWriteNoFile) {
    const int grey[3] = {128, 128, 128};
    const std::vector<uint8_t> picture = twoColours(64, 48, grey, grey);
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("none.jpg").toStdString();
    // Zero width, negative height, odd width, no pixels and too great a width. The last must be
    // refused before the pixels are read, since the buffer holds a 64 x 48 picture only.
    struct Case {
        int w, h;
        const uint8_t* bits;
    } cases[] = {{0, 48, picture.data()}, {64, -48, picture.data()}, {63, 48, picture.data()},
                 {64, 48, nullptr},       {20000, 48, picture.data()}};
    for (const Case& c : cases) {
        CFFMEncJpg enc;
        // A good picture goes in first, so that the empty result below shows it was dropped and
        // not merely never there.
        ASSERT_TRUE(enc.m_F_b_Encode(64, 48, picture.data(), 75));
        EXPECT_FALSE(enc.m_F_b_Encode(c.w, c.h, c.bits, 75)) << c.w << "x" << c.h;
        EXPECT_TRUE(enc.jpeg().empty()) << "a failed encode drops the earlier picture";
        EXPECT_FALSE(enc.m_S_SaveImg(path.c_str()));
        // The cases share one path, so a file written by any of them would show up here.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    }
    CFFMEncJpg enc;
    ASSERT_TRUE(enc.m_F_b_Encode(64, 48, picture.data(), 75));
    // The folder does not exist, and saving does not make it. The encoder keeps its picture after
    // both failed saves, as the move below relies on it.
    EXPECT_FALSE(enc.m_S_SaveImg((dir.path().toStdString() + "/missing/folder.jpg").c_str()));
    EXPECT_FALSE(enc.m_S_SaveImg(nullptr));
    // Moved, the picture goes with the object.
    CFFMEncJpg moved(std::move(enc));
    EXPECT_TRUE(moved.m_S_SaveImg(path.c_str()));
}

} // namespace
} // namespace dud::test
