/*
 * Checks how CPicture loads pictures from files and resources, draws them, saves them and keeps
 * its public size fields in step. Tests prepare an input in a temporary folder or name a resource
 * by number, call the holder, then read its fields or the pixels of a small canvas. A
 * PromptCatcher alive during a call collects the message boxes, so a silent failure can be told
 * from a reported one. The order of calls within a test matters, because one holder is often
 * reused to show that a failure clears what an earlier success left.
 */
#include "PromptCatcher.h"
#include "TestPictures.h"

#include <controls/CPicture.h>

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

// A 1 x 1 GIF (Qt reads GIF but cannot write it).
const QByteArray kGif1x1 = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The local QFile is closed, and so flushed, when the function returns; the file is complete by
// the time the caller loads the path.
QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The suffix serves three times: as file extension, as the switch to the built-in GIF bytes, and
// as test name. It must therefore be unique and made of characters GoogleTest allows in names.
struct FormatCase {
    const char* suffix;
    int width;
    int height;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.suffix; }

class CPictureFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CPictureFormats, LoadsFileWithSizeInPixelsAndByteSize)
{
    const FormatCase c = GetParam();
    QTemporaryDir dir;
    const QString name = QStringLiteral("p.") + QLatin1String(c.suffix);
    const QString path = QLatin1String(c.suffix) == QLatin1String("gif")
                             ? writeBytes(dir, name, kGif1x1)
                             : savePicture(dir, name, solidPicture(c.width, c.height, Qt::red));
    PromptCatcher prompts;
    CPicture picture;
    ASSERT_TRUE(picture.Load(path, true));
    EXPECT_EQ(picture.m_Width, c.width);
    EXPECT_EQ(picture.m_Height, c.height);
    // m_Size counts the encoded bytes of the file, not the memory of the decoded pixels.
    EXPECT_EQ(picture.m_Size, int(QFileInfo(path).size()));
    EXPECT_TRUE(prompts.texts.isEmpty());
}

// Width and height differ for bmp, png and jpg, so swapped dimensions would show there.
INSTANTIATE_TEST_SUITE_P(Formats, CPictureFormats,
                         ::testing::Values(FormatCase{"bmp", 7, 5}, FormatCase{"png", 9, 4},
                                           FormatCase{"jpg", 16, 8}, FormatCase{"ico", 16, 16},
                                           FormatCase{"gif", 1, 1}),
                         [](const auto& info) { return std::string(info.param.suffix); });

struct RefusedCase {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class CPictureRefused : public ::testing::TestWithParam<RefusedCase> {};

// Every refusal leaves the holder empty, even when it held a picture before, and shows no box.
TEST_P(CPictureRefused, LeavesHolderEmptyWithoutBox)
{
    QTemporaryDir dir;
    CPicture picture;
    // A picture is loaded first so that the zeros checked below prove clearing; on a fresh holder
    // they would hold anyway.
    ASSERT_TRUE(picture.Load(savePicture(dir, "old.png", solidPicture(4, 4, Qt::red)), false));
    PromptCatcher prompts;
    const QString path = writeBytes(dir, "bad", GetParam().bytes);
    // Boxes are asked for here, yet none may appear: unreadable content is refused silently,
    // unlike a missing file.
    EXPECT_FALSE(picture.Load(path, true));
    EXPECT_TRUE(picture.m_Picture.isNull());
    EXPECT_EQ(picture.m_Width, 0);
    EXPECT_EQ(picture.m_Height, 0);
    // m_Size still reports the byte count of the refused data, so a non-zero m_Size does not mean
    // that a picture is held.
    EXPECT_EQ(picture.m_Size, GetParam().bytes.size());
    EXPECT_TRUE(prompts.texts.isEmpty());
}

// Returns the whole saved file as bytes. They are read before the temporary folder is removed at
// the end of the function.
QByteArray hugeBmpHeader()
{
    // A bitmap header declaring 20000 x 2 pixels, with no pixel data behind it.
    QImage tall(20000, 2, QImage::Format_RGB32);
    tall.fill(Qt::white);
    QTemporaryDir dir;
    return readAll(savePicture(dir, "huge.bmp", tall));
}

// The parameter values, hugeBmpHeader() included, are built before the first test body runs.
INSTANTIATE_TEST_SUITE_P(
    Data, CPictureRefused,
    ::testing::Values(RefusedCase{"Empty", QByteArray()},
                      RefusedCase{"Garbage", QByteArray("this is not a picture at all")},
                      RefusedCase{"Wmf", QByteArray::fromHex("d7cdc69a00000000000000000000")},
                      RefusedCase{"TruncatedPng", QByteArray::fromHex("89504e470d0a1a0a0000000d4948")},
                      RefusedCase{"TooWide", hugeBmpHeader()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CPicture, MissingFileShowsSystemTextOnlyWhenAsked)
{
    QTemporaryDir dir;
    CPicture picture;
    {
        // The inner block ends this catcher before the next one starts, so the two loads of the
        // same path are counted apart.
        PromptCatcher prompts;
        EXPECT_FALSE(picture.Load(dir.filePath("none.bmp"), false));
        EXPECT_TRUE(prompts.texts.isEmpty());
        EXPECT_EQ(picture.m_Width, 0);
        EXPECT_EQ(picture.m_Height, 0);
    }
    PromptCatcher prompts;
    EXPECT_FALSE(picture.Load(dir.filePath("none.bmp"), true));
    // Asserted rather than expected, because first() below must not be called on an empty list.
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_EQ(prompts.titles.first(), QStringLiteral("CPicture Error"));
    EXPECT_FALSE(prompts.texts.first().isEmpty());
    EXPECT_LE(prompts.texts.first().size(), 255);
    EXPECT_EQ(picture.m_Size, 0);
}

TEST(CPicture, ResourceLoadsByIdAndMissingOneSaysFindResource)
{
    PromptCatcher prompts;
    CPicture picture;
    ASSERT_TRUE(picture.Load(7001u));
    EXPECT_EQ(picture.m_Width, 5);
    EXPECT_EQ(picture.m_Height, 3);
    // 102 equals the file size of a 5 x 3 bitmap with 24 bits per pixel: 54 header bytes plus 3
    // rows of 15 bytes padded to 16.
    EXPECT_EQ(picture.m_Size, 102);
    // RGB_MASK drops the alpha byte, so the value compares as plain 0xRRGGBB.
    EXPECT_EQ(picture.m_Picture.pixel(0, 0) & RGB_MASK, 0xFF0000u);
    EXPECT_EQ(picture.m_Picture.pixel(4, 2) & RGB_MASK, 0x0000FFu);
    EXPECT_TRUE(prompts.texts.isEmpty());

    // A known number under another resource type fails just like an unknown number, each with its
    // own box. The holder was full before, so the zero width below shows that it was cleared.
    EXPECT_FALSE(picture.Load(7001u, QStringLiteral("icon")));
    EXPECT_FALSE(picture.Load(7999u));
    EXPECT_EQ(prompts.texts, QStringList({"FindResource() Failed\t", "FindResource() Failed\t"}));
    EXPECT_EQ(picture.m_Width, 0);
}

TEST(CPicture, ShowFormsDrawStretchedMagnifiedAndPart)
{
    // 4 x 2: left half red, right half blue.
    QImage source = solidPicture(4, 2, Qt::red, Qt::blue, QRect(2, 0, 2, 2));
    QTemporaryDir dir;
    CPicture picture;
    ASSERT_TRUE(picture.Load(savePicture(dir, "s.png", source), false));

    // The function needs its full name here, since the variable being declared already hides it in
    // its own initializer.
    QImage canvas = dud::test::canvas(40, 20, Qt::white);
    {
        // An image takes one active painter at a time; the block ends this one before the second
        // painter below begins.
        QPainter dc(&canvas);
        EXPECT_FALSE(picture.Show(nullptr, QRect(0, 0, 4, 4)));
        ASSERT_TRUE(picture.Show(&dc, QRect(0, 0, 8, 4)));                       // stretched x2
        // Size is source times factor plus the extra point: 4 x 3 + 1 = 13 wide and 2 x 2 + 2 = 6
        // high.
        ASSERT_TRUE(picture.Show(&dc, QPoint(10, 0), QPoint(1, 2), 3, 2));        // 13 x 6
        ASSERT_TRUE(picture.Show(&dc, QRect(30, 0, 6, 6), QRect(2, 0, 2, 2)));    // blue half only
    }
    EXPECT_EQ(rgbAt(canvas, 3, 3), 0xFF0000u);
    EXPECT_EQ(rgbAt(canvas, 4, 0), 0x0000FFu);
    EXPECT_EQ(rgbAt(canvas, 8, 0), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(canvas, 22, 5), 0x0000FFu);   // right edge of 10 + 13
    EXPECT_EQ(rgbAt(canvas, 23, 0), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(canvas, 10, 6), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(canvas, 30, 0), 0x0000FFu);
    EXPECT_EQ(rgbAt(canvas, 35, 5), 0x0000FFu);

    CPicture empty;
    QPainter dc(&canvas);
    EXPECT_FALSE(empty.Show(&dc, QRect(0, 0, 4, 4)));
    EXPECT_FALSE(empty.Show(&dc, QRect(0, 0, 4, 4), QColor(Qt::white)));
}

TEST(CPicture, ColourKeyLeavesWhatWasBelowVisible)
{
    // Magenta background with a green centre, drawn stretched x3 over blue.
    const QImage source = solidPicture(6, 6, QColor(255, 0, 255), Qt::green, QRect(2, 2, 2, 2));
    QTemporaryDir dir;
    CPicture picture;
    ASSERT_TRUE(picture.Load(savePicture(dir, "k.bmp", source), false));
    QImage canvas = dud::test::canvas(18, 18, Qt::blue);
    {
        QPainter dc(&canvas);
        ASSERT_TRUE(picture.Show(&dc, QRect(0, 0, 18, 18), QColor(255, 0, 255)));
    }
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            // Source pixels 2 and 3 become canvas pixels 6 to 11 at three times the size. Checking
            // the full canvas also rules out blended key colour along the edges.
            const bool centre = x >= 6 && x < 12 && y >= 6 && y < 12;
            ASSERT_EQ(rgbAt(canvas, x, y), centre ? 0x00FF00u : 0x0000FFu) << x << "," << y;
        }
    }
}

TEST(CPicture, SaveAsBitmapWritesTheLoadedBytes)
{
    QTemporaryDir dir;
    const QString path = savePicture(dir, "in.bmp", solidPicture(3, 3, Qt::yellow));
    CPicture picture;
    // This catcher lives through the whole test, so the single box counted at the end also proves
    // that saving an empty holder stayed silent.
    PromptCatcher prompts;
    EXPECT_FALSE(picture.SaveAsBitmap(dir.filePath("none.bmp")));   // nothing loaded
    ASSERT_TRUE(picture.Load(path, false));
    ASSERT_TRUE(picture.SaveAsBitmap(dir.filePath("out.bmp")));
    EXPECT_EQ(readAll(dir.filePath("out.bmp")), readAll(path));

    EXPECT_FALSE(picture.SaveAsBitmap(dir.filePath("no/such/folder/out.bmp")));
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_EQ(prompts.titles.first(), QStringLiteral("CPicture Error"));
}

TEST(CPicture, BitmapResourceDrawnAtItsOwnSizeAndSizesFollowThePainter)
{
    QImage canvas = dud::test::canvas(10, 10, Qt::white);
    QPainter dc(&canvas);
    EXPECT_FALSE(CPicture::ShowBitmapResource(nullptr, 7001, QPoint()));
    EXPECT_FALSE(CPicture::ShowBitmapResource(&dc, 7999, QPoint()));
    ASSERT_TRUE(CPicture::ShowBitmapResource(&dc, 7001, QPoint(2, 2)));
    dc.end();
    EXPECT_EQ(rgbAt(canvas, 2, 2), 0xFF0000u);
    // 5 x 3 pixels placed at (2, 2) reach to column 6 and row 4, so column 7 is still white.
    EXPECT_EQ(rgbAt(canvas, 6, 4), 0x0000FFu);
    EXPECT_EQ(rgbAt(canvas, 7, 2), 0xFFFFFFu);

    PromptCatcher prompts;
    CPicture picture;
    ASSERT_TRUE(picture.Load(7001u));
    // Without a painter the sizes drop to 0 but the picture stays loaded, which is why the next
    // call can bring back 5 x 3. After FreePictureData() there is nothing left to measure and the
    // call fails.
    EXPECT_FALSE(picture.UpdateSizeOnDC(nullptr));
    EXPECT_EQ(picture.m_Width, 0);
    QPainter again(&canvas);
    EXPECT_TRUE(picture.UpdateSizeOnDC(&again));
    EXPECT_EQ(picture.m_Width, 5);
    EXPECT_EQ(picture.m_Height, 3);
    picture.FreePictureData();
    EXPECT_EQ(picture.m_Size, 0);
    EXPECT_FALSE(picture.UpdateSizeOnDC(&again));
}

} // namespace
} // namespace dud::test
