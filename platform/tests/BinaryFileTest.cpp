#include <platform/BinaryFile.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using dud::platform::BinaryFile;
using Mode = BinaryFile::Mode;

TEST(BinaryFile, ReadersShareAWriterIsAlone) {
    const std::string path = dud::test::tempDir() + "/share.bin";
    struct Case { Mode first, second; bool secondOpens; };
    const Case cases[] = {
        {Mode::ReadOnly, Mode::ReadOnly, true},
        {Mode::ReadOnly, Mode::ReadWriteExisting, false},
        {Mode::ReadOnly, Mode::ReadWriteEmptied, false},
        {Mode::ReadWriteKept, Mode::ReadOnly, false},
        {Mode::ReadWriteExisting, Mode::ReadWriteKept, false},
    };
    for (const Case& c : cases) {
        std::ofstream(path) << "x";
        BinaryFile a, b;
        ASSERT_TRUE(a.open(path, c.first));
        EXPECT_EQ(b.open(path, c.second), c.secondOpens) << int(c.first) << "/" << int(c.second);
        // A refused opener that would have emptied the file must not have.
        std::string kept;
        std::ifstream(path) >> kept;
        EXPECT_EQ(kept, "x");
        a.close();
        EXPECT_TRUE(b.open(path, c.second)) << "free again after close";
    }
}

TEST(BinaryFile, ReadAtLeavesThePositionAndStopsAtTheEnd) {
    const std::string path = dud::test::tempDir() + "/readat.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    BinaryFile f;
    char none = 0;
    EXPECT_EQ(f.readAt(0, &none, 1), -1) << "closed";
    ASSERT_TRUE(f.open(path, Mode::ReadOnly));
    char one = 0;
    ASSERT_EQ(f.read(&one, 1), 1);
    struct Case { uint64_t offset; size_t count; int64_t got; std::string bytes; };
    const Case cases[] = {{0, 4, 4, "0123"}, {6, 4, 4, "6789"}, {8, 4, 2, "89"}, {10, 4, 0, ""}, {1000, 4, 0, ""},
                          {3, 0, 0, ""}};
    for (const Case& c : cases) {
        char buffer[8] = {};
        EXPECT_EQ(f.readAt(c.offset, buffer, c.count), c.got) << c.offset;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<int64_t>(c.got, 0))), c.bytes) << c.offset;
    }
    // The ordinary reads go on where they were.
    ASSERT_EQ(f.read(&one, 1), 1);
    EXPECT_EQ(one, '1');
}

TEST(BinaryFile, WriteAtLeavesThePositionAndGrowsTheFile) {
    const std::string path = dud::test::tempDir() + "/writeat.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    BinaryFile f;
    EXPECT_FALSE(f.writeAt(0, "x", 1)) << "closed";
    ASSERT_TRUE(f.open(path, Mode::ReadWriteExisting));
    ASSERT_TRUE(f.write("a", 1));
    struct Case { uint64_t offset; const char* bytes; };
    const Case cases[] = {{4, "XY"}, {10, "end"}, {0, ""}};
    for (const Case& c : cases)
        EXPECT_TRUE(f.writeAt(c.offset, c.bytes, std::strlen(c.bytes))) << c.offset;
    // The ordinary writes go on where they were.
    ASSERT_TRUE(f.write("b", 1));
    f.close();
    std::string all;
    std::ifstream(path, std::ios::binary) >> all;
    EXPECT_EQ(all, "ab23XY6789end");
}

// A held file is cut to nothing and grown again without being let go: nobody else gets it between.
TEST(BinaryFile, ResizeKeepsTheFileHeld) {
    const std::string path = dud::test::tempDir() + "/resize.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    BinaryFile f, other;
    EXPECT_FALSE(f.resize(0)) << "closed";
    ASSERT_TRUE(f.open(path, Mode::ReadWriteKept));
    struct Case { uint64_t size; int64_t end; };
    for (const Case c : {Case {4, 4}, Case {0, 0}, Case {6, 6}}) {
        ASSERT_TRUE(f.resize(c.size)) << c.size;
        EXPECT_EQ(f.seek(0, 2), c.end) << c.size;
        EXPECT_FALSE(other.open(path, Mode::ReadOnly)) << "still held after " << c.size;
    }
    char bytes[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(f.readAt(0, bytes, sizeof bytes), 6);
    EXPECT_TRUE(std::all_of(bytes, bytes + 6, [](char b) { return b == 0; })) << "grown with zeros, the old bytes gone";
}
