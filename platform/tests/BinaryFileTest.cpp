#include <platform/BinaryFile.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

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
