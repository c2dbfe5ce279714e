// The byte layouts: information block, headers, indexes, catalogue records, path names, and a
// golden file set written by the writers and compared with bytes laid out here.

#include "Bytes.h"

#include <drumlet/CRecord.h>
#include <drumlet/RecordFormats.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CRecFunc.h>
#include <sarnoth/ShareRecords.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <random>

namespace dud::test {
namespace {

using namespace dud::drumlet;

// Lays out the 16-byte block by hand: a 2-byte version, a name field of 10 bytes, '#' at byte 12,
// '$' at byte 13 and a 2-byte checksum. A non-zero checksumDelta stores a sum that does not match
// the bytes before it.
std::vector<uint8_t> infoBlock(int16_t version, const std::string& name, int checksumDelta = 0) {
    Bytes b;
    b.u16(static_cast<uint16_t>(version)).text(name, 10).u8('#').u8('$');
    int sum = 0;
    // The sum must be taken before the checksum is appended, because it covers just the first 14
    // bytes. Bytes count as signed: version -3 is stored as 0xFD and 0xFF and adds -4, where
    // unsigned bytes would add 508.
    for (uint8_t c : b.b)
        sum += static_cast<int8_t>(c);
    b.u16(static_cast<uint16_t>(sum + checksumDelta));
    return b.b;
}

TEST(FileInfoBlock, ChecksumIsTheSumOfSignedBytes) {
    const char data[] = {1, -1, static_cast<char>(0x80), 0x7f, 5};
    // The expected sum is 4, since 0x80 counts as -128 and 0x7f as 127. Both sides are cut to 16
    // bits, the width stored in a block, so the return type's own width does not matter.
    EXPECT_EQ(static_cast<uint16_t>(MyLib::g_F_n_CalChecksum(data, 5)), static_cast<uint16_t>(1 - 1 - 128 + 127 + 5));
    EXPECT_EQ(MyLib::g_F_n_CalChecksum(nullptr, 5), 0);
}

struct InfoCase {
    // Becomes part of the gtest test name, so it must be unique within the suite and use letters
    // and digits.
    const char* label;
    std::vector<uint8_t> block;
    const char* asked;
    bool valid;
};

class FileInfoCheck : public testing::TestWithParam<InfoCase> {};

TEST_P(FileInfoCheck, ValidOnlyForItsNameAndChecksum) {
    MyLib::st_FILE_INFO info;
    // Copies sizeof info bytes whatever the vector holds, so each case must supply a complete
    // block.
    std::memcpy(&info, GetParam().block.data(), sizeof info);
    EXPECT_EQ(MyLib::g_F_b_ChkFileInfo(&info, GetParam().asked), GetParam().valid);
}

// Takes the block by value and leaves the stored checksum as it was. Turning '#' (35) into '*'
// (42) therefore also moves the byte sum by 7.
std::vector<uint8_t> withByte(std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, FileInfoCheck,
    testing::Values(InfoCase {"good", infoBlock(1, "RecordImg"), "RecordImg", true},
                    InfoCase {"highBytes", infoBlock(-3, "FolderIdx"), "FolderIdx", true},
                    InfoCase {"checksumOffByOne", infoBlock(1, "RecordImg", 1), "RecordImg", false},
                    InfoCase {"otherName", infoBlock(1, "RecordDat"), "RecordImg", false},
                    InfoCase {"prefixName", infoBlock(1, "Record"), "RecordImg", false},
                    InfoCase {"noHash", withByte(infoBlock(1, "RecordImg"), 12, '*'), "RecordImg", false},
                    InfoCase {"noDollar", withByte(infoBlock(1, "RecordImg"), 13, '*'), "RecordImg", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FileInfoBlock, NullBlockIsInvalid) { EXPECT_FALSE(MyLib::g_F_b_ChkFileInfo(nullptr, "RecordImg")); }

// ---- indexes

TEST(KeyFrameIndex, PlainFormNeedsTwoEntries) {
    Bytes b;
    // Three plain entries of 12 bytes each, offset first and then time. The first key frame stands
    // twice, once as the start entry and once as itself, which is why fewer than two entries give
    // an empty result.
    b.u32(96).u64(1000).u32(96).u64(1000).u32(500).u64(2000);
    EXPECT_TRUE(parseIndex(b.b.data(), 12).entries.empty());
    EXPECT_TRUE(parseIndex(b.b.data(), 23).entries.empty());
    EXPECT_EQ(parseIndex(b.b.data(), 24).entries.size(), 2u);
    const IndexRead all = parseIndex(b.b.data(), b.b.size() + 0);
    ASSERT_EQ(all.entries.size(), 3u);
    // EXPECT_EQ takes its arguments by reference; the unary plus hands it a temporary value
    // instead of the struct member itself.
    EXPECT_EQ(+all.entries[2].nOffset, 500u);
    EXPECT_EQ(+all.entries[2].nTime, 2000u);
    EXPECT_EQ(parseIndex(b.b.data(), 35).entries.size(), 2u);   // the partial entry is not read
}

TEST(KeyFrameIndex, VersionedFormNeedsVersionOneAndTwoEntries) {
    Bytes one;
    // Versioned entries take 16 bytes: time, offset, then a length that the plain form lacks. With
    // the 16-byte block this makes 48 bytes, so dropping one byte below leaves a single whole
    // entry, too few to be accepted.
    one.raw(infoBlock(1, "RecordDat")).u64(1000).u32(96).u32(400).u64(2000).u32(0).u32(0);
    const IndexRead r = parseIndex(one.b.data(), one.b.size());
    EXPECT_TRUE(r.bVersioned);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(+r.entries[0].nTime, 1000u);
    EXPECT_EQ(+r.entries[0].nOffset, 96u);
    EXPECT_EQ(r.lengths[0], 400u);
    EXPECT_EQ(+r.entries[1].nOffset, 0u);   // a gap stays for the reader to skip
    EXPECT_TRUE(parseIndex(one.b.data(), one.b.size() - 1).entries.empty());
    Bytes two;
    // Both entries are well formed, so version 2 is what empties the result. It also shows that
    // such data is not reread as plain 12-byte entries, of which 48 bytes would hold four.
    two.raw(infoBlock(2, "RecordDat")).u64(1000).u32(96).u32(400).u64(2000).u32(496).u32(10);
    EXPECT_TRUE(parseIndex(two.b.data(), two.b.size()).entries.empty());
}

// ---- catalogue records

MyLib::FILE_HEADER sampleHeader() {
    // Zero-filling first leaves the rest of szCamName as zeros after "Gate", matching the padded
    // text field the expected records are built with.
    MyLib::FILE_HEADER h {};
    std::strcpy(h.szCamName, "Gate");
    h.nChannel = 7;
    h.nRecordMode = 2;
    h.nStreamId = 0x1234;
    h.nWidth = 320;
    h.nHeight = 240;
    h.nEncoding = 24;
    h.nFourCC = fourCC("H264");
    // Eight different byte values make a swapped or shortened time visible in the comparison.
    h.nStartTm = 0x0102030405060708ull;
    h.nEndTm = 0x0102030405066666ull;
    return h;
}

Bytes recordHead(uint64_t start, uint64_t end, uint32_t codec, uint32_t size, uint8_t mode, uint64_t value,
                 const std::string& name) {
    Bytes b;
    // The part shared by the three kinds is 303 bytes long. Video adds 70 bytes for 373, audio
    // adds 4 for 307, and text adds nothing.
    b.u64(start).u64(end).u32(codec).u32(size).u8(mode).u64(value).zeros(10).text(name, 260);
    return b;
}

TEST(CatalogueRecords, EachKindLaysOutItsFields) {
    MyLib::FILE_HEADER h = sampleHeader();
    CatalogueRecord v, a, t;
    ASSERT_TRUE(CatalogueRecord::fromHeader(MyLib::RECORD_VIDEO, h, 5000, "VCH007x.img", v));
    Bytes ev = recordHead(h.nStartTm, h.nEndTm, fourCC("H264"), 5000, 2, 24, "VCH007x.img");
    ev.text("Gate", 66).u16(320).u16(240);
    EXPECT_EQ(v.bytes, ev.b);

    h.nWidth = 64;
    h.nHeight = 8;
    h.nEncoding = 1;
    h.nFourCC = fourCC("G711");
    ASSERT_TRUE(CatalogueRecord::fromHeader(MyLib::RECORD_AUDIO, h, 6000, "ACH007x.img", a));
    // Audio stores 0 in the value field, where video stored its encoding of 24, and ends in a
    // four-byte tail of its own.
    Bytes ea = recordHead(h.nStartTm, h.nEndTm, fourCC("G711"), 6000, 2, 0, "ACH007x.img");
    ea.u8(1).u8(8).u16(8);
    EXPECT_EQ(a.bytes, ea.b);

    h.nFourCC = 7;
    ASSERT_TRUE(CatalogueRecord::fromHeader(MyLib::RECORD_TEXT, h, 70, "TCH007x.img", t));
    // A text record has no tail, and its codec number 7 appears a second time in the value field.
    EXPECT_EQ(t.bytes, recordHead(h.nStartTm, h.nEndTm, 7, 70, 2, 7, "TCH007x.img").b);
}

TEST(CatalogueRecords, ANameThatDoesNotFitIsRefused) {
    CatalogueRecord r;
    // The name field is 260 bytes including the terminating zero, so 259 characters is the longest
    // name accepted.
    EXPECT_FALSE(CatalogueRecord::fromHeader(MyLib::RECORD_TEXT, sampleHeader(), 1, std::string(260, 'x'), r));
    EXPECT_TRUE(CatalogueRecord::fromHeader(MyLib::RECORD_TEXT, sampleHeader(), 1, std::string(259, 'x'), r));
    EXPECT_FALSE(r.setName(std::string(300, 'y')));
    // A refused setName leaves the earlier name in place instead of cutting the new one short.
    EXPECT_EQ(r.name(), std::string(259, 'x'));
}

TEST(CatalogueRecords, ATrailingPartialRecordIsIgnoredAndTheBlockSkipped) {
    Bytes one = recordHead(1, 2, 3, 4, 1, 24, "VCH0001.img");
    one.text("Cam", 66).u16(1).u16(2);
    Bytes file = one;
    file.zeros(7);
    ASSERT_EQ(file.b.size(), 380u);
    EXPECT_EQ(parseCatalogue(MyLib::RECORD_VIDEO, file.b.data(), file.b.size(), true).size(), 1u);
    Bytes blocked;
    blocked.raw(infoBlock(1, "FolderIdx")).raw(one.b);
    // The count alone would not prove the block was skipped: 16 + 373 = 389 bytes hold one whole
    // record from either starting point. The name and width checks show that reading began after
    // the block.
    const auto withBlock = parseCatalogue(MyLib::RECORD_VIDEO, blocked.b.data(), blocked.b.size(), true);
    ASSERT_EQ(withBlock.size(), 1u);
    EXPECT_EQ(withBlock[0].name(), "VCH0001.img");
    EXPECT_EQ(withBlock[0].width(), 1u);
}

// ---- tables

TEST(RecordTables, CountRowsAndOneZeroRow) {
    Bytes r1 = recordHead(1, 2, 3, 4, 1, 0, "/a/VCH0001.img");
    r1.text("Cam", 66).u16(1).u16(2);
    const auto table = makeTable(kVideoRecordSize, {r1.b.data(), r1.b.data()});
    // Four bytes of count, two rows and a closing zero row make 4 + 3 * 373 = 1123 bytes. The
    // count leaves out the zero row, and a row passed twice is kept twice.
    ASSERT_EQ(table.size(), 4 + 3 * 373u);
    EXPECT_EQ(getU32(table.data()), 2u);
    EXPECT_TRUE(std::all_of(table.end() - 373, table.end(), [](uint8_t c) { return c == 0; }));
    const auto empty = makeTable(sizeof(RPBDef::struct_INDEX_ENTRY), {});
    // Even with no rows the closing zero row is written: 4 + 18 bytes.
    EXPECT_EQ(empty.size(), 22u);
    EXPECT_EQ(getU32(empty.data()), 0u);
}

// ---- names

struct NameCase {
    const char* label;
    int channel;
    char letter;
    uint64_t start;
    const char* expected;
};

class PathNames : public testing::TestWithParam<NameCase> {};

// Channels are padded to at least three digits, so 7 gives CH007 while 1003 stays whole. The day
// folder follows the UTC date: one millisecond across midnight moves the file from 20140730UTC to
// 20140731UTC.
TEST_P(PathNames, DayFolderChannelLetterAndStart) {
    EXPECT_EQ(dataFileBase("/rec", GetParam().channel, GetParam().letter, GetParam().start), GetParam().expected);
}

// 2014-07-30 09:51:17 UTC is 1406713877000 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathNames,
    testing::Values(NameCase {"channel7", 7, 'V', 1406713877000, "/rec/20140730UTC/CH007/VCH0071406713877000"},
                    NameCase {"oneDigit", 0, 'A', 1406713877000, "/rec/20140730UTC/CH000/ACH0001406713877000"},
                    NameCase {"fourDigits", 1003, 'V', 1406713877000, "/rec/20140730UTC/CH1003/VCH10031406713877000"},
                    NameCase {"beforeMidnight", 3, 'T', 1406764799999, "/rec/20140730UTC/CH003/TCH0031406764799999"},
                    NameCase {"atMidnight", 3, 'T', 1406764800000, "/rec/20140731UTC/CH003/TCH0031406764800000"},
                    NameCase {"otherKind", 12, 'N', 86400000, "/rec/19700102UTC/CH012/NCH01286400000"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PathNamesMore, ExtensionsAndLetters) {
    // Whatever follows the dot is replaced, so the old and new extensions may differ in length.
    EXPECT_EQ(replaceExtension("/r/x/VCH0011.img1", "dat"), "/r/x/VCH0011.dat");
    EXPECT_EQ(replaceExtension("/r/x/VCH0011.timg", "tdat"), "/r/x/VCH0011.tdat");
    EXPECT_EQ(dataFileBase("/rec/", 1, 'V', 1000), "/rec/19700101UTC/CH001/VCH0011000");
    EXPECT_EQ(kindLetter(MyLib::RECORD_AUDIO), 'A');
    // A value with no letter of its own, such as 9 here, falls back to 'N'.
    EXPECT_EQ(kindLetter(static_cast<MyLib::RECORD_DATA_TYPE>(9)), 'N');
    EXPECT_STREQ(catalogueName(MyLib::RECORD_TEXT), "t_fileindex");
}

TEST(PathNamesMore, WalkStepTriesDays29To31OfEveryMonth) {
    Ymd d {2014, 2, 27};
    std::vector<int> seen;
    // The day is recorded before stepping, so the start day is included. The walk yields 20140229
    // to 20140231 although February 2014 has 28 days; users of nextWalkDay must expect dates that
    // do not exist.
    for (int i = 0; i < 7; ++i, d = nextWalkDay(d))
        seen.push_back(d.number());
    EXPECT_EQ(seen, (std::vector<int> {20140227, 20140228, 20140229, 20140230, 20140231, 20140301, 20140302}));
    EXPECT_EQ(nextWalkDay({2014, 12, 31}).number(), 20150101);
}

// ---- parsers survive random and cut bytes

TEST(FormatParsers, RandomAndTruncatedBytesStayInBounds) {
    // A fixed seed repeats the same inputs on each run, so a failing round can be reproduced.
    std::mt19937 random(43);
    Bytes good;
    good.raw(infoBlock(1, "RecordDat")).u64(1).u32(96).u32(20).u64(2).u32(116).u32(20);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> data(random() % 1200);
        for (auto& c : data)
            c = static_cast<uint8_t>(random());
        // Random bytes hardly ever form a valid block, so every third round uses a prefix of the
        // good index, from 0 to all 48 bytes, to reach the versioned path.
        if (round % 3 == 0)
            data.assign(good.b.begin(), good.b.begin() + static_cast<long>(random() % (good.b.size() + 1)));
        const IndexRead r = parseIndex(data.data(), data.size());
        // Each entry returned must be backed by its full 16 or 12 input bytes.
        EXPECT_LE(r.entries.size() * (r.bVersioned ? 16 : 12), data.size());
        for (auto kind : {MyLib::RECORD_VIDEO, MyLib::RECORD_AUDIO, MyLib::RECORD_TEXT}) {
            const auto records = parseCatalogue(kind, data.data(), data.size(), true);
            EXPECT_LE(records.size() * recordSize(kind), data.size());
            for (const auto& rec : records)
                EXPECT_LT(rec.name().size(), 261u);
        }
    }
}

// ---- golden file set written by the video writer

TEST(GoldenFiles, VideoWriterWritesTheseBytes) {
    const std::string root = tempDir() + "/golden";
    RecFixture fixture({root});
    fixture.camera(2).RecordMode = 1;
    VideoPlan plan;
    plan.channel = 2;
    plan.camName = "Door";
    MyLib::FILE_HEADER header = RecFixture::videoHeader(plan);
    const uint64_t t0 = 1406713877000;
    const std::vector<uint8_t> p1 {1, 2, 3}, p2 {4, 5}, p3 {6, 7, 8, 9};
    {
        // The inner scope destroys the writer before the files are read back; the checks below
        // expect finished files and no .img1 left over.
        MyLib::CRecord writer(&fixture.env());
        // This frame must leave no trace: the file name, header start and first frame all use t0,
        // not t0 - 40.
        writer.m_S_Write(MyLib::RECORD_VIDEO, &header, t0 - 40, p2.data(), 2, false, 0, 0);   // before a key frame
        writer.m_S_Write(MyLib::RECORD_VIDEO, &header, t0, p1.data(), 3, true, 5, 0x0102);
        writer.m_S_Write(MyLib::RECORD_VIDEO, &header, t0 + 40, p2.data(), 2, false, 0, 0);
        writer.m_S_Write(MyLib::RECORD_VIDEO, &header, t0 + 1000, p3.data(), 4, true, 0, 0);
    }
    const std::string base = root + "/20140730UTC/CH002/VCH0021406713877000";
    Bytes data;
    // The file header is 96 bytes, which is where the first frame starts. Its end time is that of
    // the last frame written, t0 + 1000.
    data.text("Door", 66).u8(2).u8(1).u16(0).u16(320).u16(240).u16(24).u32(fourCC("H264")).u64(t0).u64(t0 + 1000);
    // A frame has a 20-byte head before its payload. The second number is the offset of the key
    // frame before it: 0 for the first frame, then 96 for both later ones, as the frame between
    // them is no key frame.
    data.u32(3).u32(0).u64(t0).u8(0x81).u8(5).u16(0x0102).raw(p1);
    data.u32(2).u32(96).u64(t0 + 40).u8(0x01).u8(0).u16(0).raw(p2);
    data.u32(4).u32(96).u64(t0 + 1000).u8(0x81).u8(0).u16(0).raw(p3);
    EXPECT_EQ(readFileBytes(base + ".img"), data.b);
    Bytes index;
    // Key frames alone are indexed, after the start entry that repeats the first. The second key
    // frame lies at 96 + 23 + 22 = 141, past frames of 20 + 3 and 20 + 2 bytes.
    index.u32(96).u64(t0).u32(96).u64(t0).u32(96 + 23 + 22).u64(t0 + 1000);
    EXPECT_EQ(readFileBytes(base + ".dat"), index.b);
    // The recorded size is that of the whole data file, 96 + 23 + 22 + 24 = 165 bytes, and the
    // name is stored without its folder.
    Bytes catalogue = recordHead(t0, t0 + 1000, fourCC("H264"), static_cast<uint32_t>(data.b.size()), 1, 24,
                                 "VCH0021406713877000.img");
    catalogue.text("Door", 66).u16(320).u16(240);
    EXPECT_EQ(readFileBytes(root + "/20140730UTC/CH002/v_fileindex"), catalogue.b);
    EXPECT_TRUE(filesWithExtension(root, ".img1").empty());
}

} // namespace
} // namespace dud::test
