// The playback index loader over fixture trees: tables byte for byte against the files the
// fixture wrote, GOP loads, GOP ids, both index forms, pre-alarm starts, hostile indexes and the
// backup database merged with the catalogues.

#include "Bytes.h"
#include "RecordingTimes.h"

#include <drumlet/CLoadDataByFile.h>
#include <drumlet/RecordFormats.h>
#include <lumbrith/Lumbrith.h>
#include <oskavel/MyFunc.h>
#include <recfixture/RecFixture.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using namespace dud::drumlet;

struct Key {
    uint64_t time;
    uint32_t offset;
};

// The key frames of a data file, walked frame by frame.
std::vector<Key> keysOf(const std::vector<uint8_t>& data) {
    std::vector<Key> keys;
    for (size_t p = kHeaderSize; p + 20 <= data.size(); p += 20 + getU32(&data[p]))
        if (data[p + 16] & kKeyFrameBit)
            keys.push_back({getU64(&data[p + 8]), static_cast<uint32_t>(p)});
    return keys;
}

// The index table the loader must build for these data files, in this order; a versioned index
// has no start entry of its own, so its first key frame is no GOP.
std::vector<uint8_t> expectedIndex(const std::vector<std::string>& dataFiles, bool versioned = false) {
    Bytes rows;
    uint32_t count = 0;
    for (size_t i = 0; i < dataFiles.size(); ++i) {
        const std::vector<uint8_t> data = readFileBytes(dataFiles[i]);
        const std::vector<Key> keys = keysOf(data);
        for (size_t k = versioned ? 1 : 0; k < keys.size(); ++k) {
            const uint64_t next = k + 1 < keys.size() ? keys[k + 1].offset : data.size();
            rows.u64(keys[k].time).u32(keys[k].offset).u16(i).u32(next - keys[k].offset);
            ++count;
        }
    }
    Bytes table;
    table.u32(count).raw(rows.b).zeros(18);
    return table.b;
}

size_t tableSize(const uint8_t* table, size_t rowSize) { return 4 + (getU32(table) + 1) * rowSize; }

std::vector<uint8_t> tableBytes(const uint8_t* table, size_t rowSize) {
    return table ? std::vector<uint8_t>(table, table + tableSize(table, rowSize)) : std::vector<uint8_t>();
}

class Loader : public testing::Test {
protected:
    void SetUp() override {
        root = tempDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        roots = {root};
    }
    VideoPlan plan(int channel, uint64_t start, int seconds) {
        VideoPlan p;
        p.channel = channel;
        p.startMs = start;
        p.seconds = seconds;
        return p;
    }
    void load(MyLib::CLoadDataByFile& loader, uint64_t start, uint64_t end, int channel, const char* mask = "11111") {
        loader.m_S_SetPathInfo(&info);
        std::string m = mask;
        MyDef::st_PB_SearchInfo search {start, end, m.data(), channel};
        loader.m_S_LoadIndex(&search);
    }

    std::string root;
    std::vector<std::string> roots;
    MyDef::st_PB_PathInfo info {&roots, nullptr, nullptr};
};

TEST_F(Loader, TablesMatchTheFixtureByteForByte) {
    RecFixture fixture(roots);
    fixture.writeVideo(plan(2, kFirstHour, 4));
    fixture.writeVideo(plan(2, kFirstHour + 60'000, 3));
    fixture.writeAudio({2, AudioCodec::G711ULaw, kFirstHour, 4, 200, 2});
    fixture.writeText(2, kFirstHour, 3);
    fixture.writeVideo(plan(5, kFirstHour, 2));   // another channel stays out

    MyLib::CLoadDataByFile loader;
    load(loader, kFirstHour - 1000, kFirstHour + 120'000, 2);
    const auto video = filesWithExtension(root + "/20140730UTC/CH002", ".img");
    std::vector<std::string> v, a, t;
    for (const auto& f : video)
        (fileNameOf(f)[0] == 'V' ? v : fileNameOf(f)[0] == 'A' ? a : t).push_back(f);
    ASSERT_EQ(v.size(), 2u);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(t.size(), 1u);

    EXPECT_EQ(tableBytes(loader.m_F_p_GetIndexTable_V(), 18), expectedIndex(v));
    EXPECT_EQ(tableBytes(loader.m_F_p_GetIndexTable_A(), 18), expectedIndex(a));
    EXPECT_EQ(tableBytes(loader.m_F_p_GetIndexTable_T(), 18), expectedIndex(t));

    // Profile rows: the catalogue's records with the full path in the name field, one zero row.
    for (const auto& [table, files, kind] :
         {std::tuple{loader.m_F_p_GetProfileTable_V(), v, MyLib::RECORD_VIDEO},
          std::tuple{loader.m_F_p_GetProfileTable_A(), a, MyLib::RECORD_AUDIO},
          std::tuple{loader.m_F_p_GetProfileTable_T(), t, MyLib::RECORD_TEXT}}) {
        ASSERT_NE(table, nullptr);
        const size_t rs = recordSize(kind);
        ASSERT_EQ(getU32(table), files.size());
        const auto catalogue = readFileBytes(folderOf(files[0]) + catalogueName(kind));
        const auto records = parseCatalogue(kind, catalogue.data(), catalogue.size(), true);
        ASSERT_EQ(records.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            CatalogueRecord expected = records[i];
            expected.setName(files[i]);
            EXPECT_EQ(std::vector<uint8_t>(table + 4 + i * rs, table + 4 + (i + 1) * rs), expected.bytes);
        }
        EXPECT_EQ(std::vector<uint8_t>(table + 4 + files.size() * rs, table + 4 + (files.size() + 1) * rs),
                  std::vector<uint8_t>(rs, 0));
    }
}

TEST_F(Loader, GopLoadsIdsAndResults) {
    RecFixture fixture(roots);
    fixture.writeVideo(plan(0, kFirstHour, 5));
    MyLib::CLoadDataByFile loader;
    char probe[8];
    EXPECT_EQ(loader.m_F_n_LoadVideoGOP(0, probe, 8), kGopOutOfRange);   // before any load
    EXPECT_EQ(loader.m_F_n_GetGOPID(kFirstHour, 1), 0xFFFFFFFFul);
    load(loader, kFirstHour - 1000, kFirstHour + 60'000, 0);
    const uint8_t* index = loader.m_F_p_GetIndexTable_V();
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(getU32(index), 5u);
    const std::string path = loader.m_F_s_GetFileName(0, 1);
    const auto data = readFileBytes(path);
    ASSERT_FALSE(data.empty());

    for (uint32_t g = 0; g < 5; ++g) {
        const uint8_t* e = index + 4 + g * 18;
        const uint32_t length = getU32(e + 14);
        std::vector<uint8_t> buffer(length);
        char* into = reinterpret_cast<char*>(buffer.data());
        EXPECT_EQ(loader.m_F_n_LoadVideoGOP(g, into, static_cast<int>(length)), kGopLoaded);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin() + getU32(e + 8))) << g;
        EXPECT_EQ(loader.m_F_n_LoadVideoGOP(g, into, static_cast<int>(length) - 1), kGopNoRoom);
    }
    EXPECT_EQ(loader.m_F_n_LoadVideoGOP(0, nullptr, 100), kGopNoRoom);
    EXPECT_EQ(loader.m_F_n_LoadVideoGOP(5, probe, 8), kGopOutOfRange);
    EXPECT_EQ(loader.m_F_s_GetFileName(0, 4), "");

    struct Case {
        uint64_t time;
        unsigned long stream;
        unsigned long id;
    };
    for (const Case& c : {Case{kFirstHour - 5000, 1, 0}, Case{kFirstHour + 500, 1, 0}, Case{kFirstHour + 3000, 1, 3},
                          Case{kFirstHour + 3500, 1, 3}, Case{kFirstHour + 99'000, 1, 4}, Case{kFirstHour, 4, 0xFFFFFFFFul},
                          Case{kFirstHour, 2, 0xFFFFFFFFul}, Case{kFirstHour, 0, 0xFFFFFFFFul}})
        EXPECT_EQ(loader.m_F_n_GetGOPID(c.time, c.stream), c.id) << c.time - kFirstHour << " stream " << c.stream;

    // The open data file is kept: once it is gone only a GOP of another file fails to open.
    fs::remove(path);
    std::vector<char> buffer(getU32(index + 4 + 14));
    EXPECT_EQ(loader.m_F_n_LoadVideoGOP(0, buffer.data(), static_cast<int>(buffer.size())), kGopLoaded);
    loader.m_S_RemoveAllBuffer();
    EXPECT_EQ(loader.m_F_p_GetIndexTable_V(), nullptr);
    load(loader, kFirstHour - 1000, kFirstHour + 60'000, 0);
    EXPECT_EQ(getU32(loader.m_F_p_GetProfileTable_V()), 0u);   // the catalogue names a missing file
    EXPECT_EQ(tableBytes(loader.m_F_p_GetIndexTable_V(), 18), std::vector<uint8_t>(22, 0));
}

TEST_F(Loader, VersionedIndexAndHostileEntries) {
    RecFixture fixture(roots);
    fixture.writeVideo(plan(1, kFirstHour, 4));
    const auto files = filesWithExtension(root, ".img");
    ASSERT_EQ(files.size(), 1u);
    const auto expected = expectedIndex(files, true);
    ASSERT_TRUE(RecFixture::toVersionedIndex(files[0]));
    MyLib::CLoadDataByFile loader;
    load(loader, kFirstHour - 1000, kFirstHour + 60'000, 1);
    EXPECT_EQ(tableBytes(loader.m_F_p_GetIndexTable_V(), 18), expected);

    // A plain index whose start moved forward (pre-alarm), with an offset going back and one past
    // the end of the data file: those entries are skipped, the lengths never wrap.
    const auto keys = keysOf(readFileBytes(files[0]));
    ASSERT_EQ(keys.size(), 4u);
    const uint64_t size = fs::file_size(files[0]);
    Bytes index;
    index.u32(keys[0].offset).u64(keys[1].time);                   // start entry after the first key
    for (const Key& k : keys)
        index.u32(k.offset).u64(k.time);
    index.u32(keys[2].offset - 1).u64(keys[3].time + 10);          // offset going back
    index.u32(size + 100).u64(keys[3].time + 20);                   // past the file
    std::ofstream(replaceExtension(files[0], "dat"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(index.b.data()), static_cast<std::streamsize>(index.b.size()));
    load(loader, kFirstHour - 1000, kFirstHour + 60'000, 1);
    const uint8_t* table = loader.m_F_p_GetIndexTable_V();
    ASSERT_EQ(getU32(table), 3u);
    for (uint32_t g = 0; g < 3; ++g) {
        EXPECT_EQ(getU64(table + 4 + g * 18), keys[g + 1].time);
        const uint64_t next = g + 2 < keys.size() ? keys[g + 2].offset : size;
        EXPECT_EQ(getU32(table + 4 + g * 18 + 14), next - keys[g + 1].offset);
    }
}

// Group lengths come from the data file as it is and stay below the stated maximum, whatever
// the catalogue record claims: a 2 GB size in the record of a short file yields no 2 GB group,
// and a group past the maximum is skipped like any damaged entry. The tail of each file is
// grown sparsely (or cut) after the fixture wrote it.
TEST_F(Loader, GroupLengthsFollowTheRealFileAndTheMaximum) {
    struct Case {
        const char* name;
        bool versioned;
        int64_t tail;            // bytes after the last key frame's offset (cut or grown)
        size_t groups;           // GOPs expected
        uint64_t lastLength;     // length of the last GOP expected (0: up to the next key frame)
    };
    const int64_t max = kMaxGopBytes;
    const Case cases[] = {
        {"cut inside the last group", false, 100, 4, 100},
        {"cut before the last key frame", false, -50, 3, 0},
        {"plain group of the maximum", false, max, 4, kMaxGopBytes},
        {"plain group past the maximum", false, max + 1, 3, 0},
        {"versioned group past the maximum", true, max + 1, 2, 0},
    };
    int channel = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecFixture fixture(roots);
        fixture.writeVideo(plan(channel, kFirstHour, 4));
        const auto files = filesWithExtension(root + "/20140730UTC/" + (channel < 10 ? "CH00" : "CH0") +
                                                  std::to_string(channel), ".img");
        ASSERT_EQ(files.size(), 1u);
        const std::string data = files[0];
        const auto keys = keysOf(readFileBytes(data));
        ASSERT_EQ(keys.size(), 4u);
        // The catalogue record claims 2 GB for the file.
        const std::string catalogue = folderOf(data) + catalogueName(MyLib::RECORD_VIDEO);
        std::vector<uint8_t> bytes = readFileBytes(catalogue);
        const auto records = parseCatalogue(MyLib::RECORD_VIDEO, bytes.data(), bytes.size(), true);
        ASSERT_EQ(records.size(), 1u);
        const auto at = std::search(bytes.begin(), bytes.end(), records[0].bytes.begin(), records[0].bytes.end());
        ASSERT_NE(at, bytes.end());
        putU32(&*at + 20, 0x7FFFFFFFu);
        std::ofstream(catalogue, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (c.versioned) {
            ASSERT_TRUE(RecFixture::toVersionedIndex(data));
            // The last entry's length says what the grown file would hold.
            std::vector<uint8_t> index = readFileBytes(replaceExtension(data, "dat"));
            putU32(&index[16 + 3 * 16 + 12], static_cast<uint32_t>(c.tail));
            std::ofstream(replaceExtension(data, "dat"), std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
        }
        fs::resize_file(data, static_cast<uint64_t>(keys[3].offset + c.tail));

        MyLib::CLoadDataByFile loader;
        load(loader, kFirstHour - 1000, kFirstHour + 60'000, channel++);
        const uint8_t* table = loader.m_F_p_GetIndexTable_V();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(getU32(table), c.groups);
        const size_t first = c.versioned ? 1 : 0;   // a versioned index's first key frame is no GOP
        for (size_t g = 0; g < c.groups; ++g) {
            const uint8_t* e = table + 4 + g * 18;
            EXPECT_EQ(getU32(e + 8), keys[first + g].offset) << g;
            // Up to the next key frame, or to the end of the file as it is.
            const uint64_t size = fs::file_size(data);
            const uint64_t end = first + g + 1 < keys.size() ? std::min<uint64_t>(keys[first + g + 1].offset, size) : size;
            EXPECT_EQ(getU32(e + 14), end - keys[first + g].offset) << g;
        }
        if (c.lastLength) {
            EXPECT_EQ(getU32(table + 4 + (c.groups - 1) * 18 + 14), c.lastLength);
        }
    }
}

TEST_F(Loader, BackupDatabaseFilesMergeWithCatalogues) {
    RecFixture fixture(roots);
    fixture.writeVideo(plan(0, kFirstHour, 2));
    fixture.writeVideo(plan(0, kFirstHour + 10'000, 2));
    fixture.writeAudio({0, AudioCodec::G711ALaw, kFirstHour + 10'000, 2, 200, 60});
    const std::string db = root + "/file.db";
    RecFixture::writeFileDb(db, root);
    {
        // A row naming a file outside the backup folder is skipped.
        MyLib::CRecordDB extra;
        extra.m_S_Open(db.c_str(), true);
        SYSTEMTIME s, e;
        MyLib::g_S_ChangeTimeType(kFirstHour, s, nullptr);
        MyLib::g_S_ChangeTimeType(kFirstHour + 1000, e, nullptr);
        extra.m_S_AddRecord("..\\..\\etc\\VCH000passwd.img", 0, s, e, 1);
    }
    const std::string prefix = root + "/";
    info.pDbPath = db.c_str();
    info.pDbPrefix = prefix.c_str();
    MyLib::CLoadDataByFile loader;
    load(loader, kFirstHour - 1000, kFirstHour + 60'000, 0);
    const uint8_t* profile = loader.m_F_p_GetProfileTable_V();
    ASSERT_EQ(getU32(profile), 4u);   // each file from the database and from its catalogue
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 4; ++i)
        names.push_back(CatalogueRecord(MyLib::RECORD_VIDEO, profile + 4 + i * kVideoRecordSize).name());
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(names[2], names[3]);
    EXPECT_NE(names[0], names[2]);
    for (const auto& n : names)
        EXPECT_TRUE(fs::exists(n)) << n;
    EXPECT_EQ(getU32(loader.m_F_p_GetIndexTable_V()), 8u);
    // The audio file named like the second video file comes through the database as well.
    EXPECT_EQ(getU32(loader.m_F_p_GetProfileTable_A()), 2u);
}

} // namespace
} // namespace dud::test
