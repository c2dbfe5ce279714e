// The path snapshot: what a caller's record points to, copied once and kept unchanged.

#include <drumlet/PathSnapshot.h>

#include <gtest/gtest.h>

#include <optional>

namespace dud::test {
namespace {

using drumlet::PathSnapshot;

std::optional<std::string> textOf(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

struct SnapshotCase {
    const char* name;
    std::vector<std::string> folders;
    bool withFolders;
    const char* dbPath;
    const char* dbPrefix;
};

class PathSnapshotCopy : public testing::TestWithParam<SnapshotCase> {};

// The copy answers as the record did when it was made, and not as the record does afterwards.
TEST_P(PathSnapshotCopy, KeepsWhatTheRecordNamedThen) {
    const SnapshotCase& c = GetParam();
    std::vector<std::string> folders = c.folders;
    std::string db = c.dbPath ? c.dbPath : "", prefix = c.dbPrefix ? c.dbPrefix : "";
    MyDef::st_PB_PathInfo record {c.withFolders ? &folders : nullptr, c.dbPath ? db.c_str() : nullptr,
                                  c.dbPrefix ? prefix.c_str() : nullptr};
    const auto snapshot = PathSnapshot::copyOf(&record);
    ASSERT_NE(snapshot, nullptr);

    // The owner rewrites its record as a window does when another folder is picked.
    folders.assign(3, "/elsewhere");
    db.assign(300, 'x');
    prefix.assign(300, 'y');
    record.pDbPath = db.c_str();
    record.pDbPrefix = prefix.c_str();

    const MyDef::st_PB_PathInfo* copy = snapshot->record();
    ASSERT_NE(copy->pFolders, nullptr);
    EXPECT_NE(copy->pFolders, &folders);
    EXPECT_EQ(*copy->pFolders, c.withFolders ? c.folders : std::vector<std::string> {});
    EXPECT_EQ(snapshot->folders(), *copy->pFolders);
    EXPECT_EQ(textOf(copy->pDbPath), textOf(c.dbPath));
    EXPECT_EQ(textOf(copy->pDbPrefix), textOf(c.dbPrefix));
}

INSTANTIATE_TEST_SUITE_P(
    Records, PathSnapshotCopy,
    testing::Values(SnapshotCase {"Backup", {"/media/b/ch0", "/media/b/ch1"}, true, "/media/b/file.db", "/media/b"},
                    SnapshotCase {"PlainFolder", {"/rec"}, true, "/rec/file.db", ""},
                    SnapshotCase {"NoDatabase", {"/rec"}, true, nullptr, nullptr},
                    SnapshotCase {"NoFolderList", {}, false, "/rec/file.db", nullptr},
                    SnapshotCase {"EmptyRoots", {}, true, "", ""}),
    [](const testing::TestParamInfo<SnapshotCase>& info) { return std::string(info.param.name); });

TEST(PathSnapshot, ANullRecordGivesNoSnapshot) { EXPECT_EQ(PathSnapshot::copyOf(nullptr), nullptr); }

// A holder keeps its snapshot whole after the one it came from is replaced and dropped.
TEST(PathSnapshot, AHolderKeepsItsSnapshotAfterTheOwnerReplacesIt) {
    auto current = PathSnapshot::make({"/first"}, "/first/file.db", std::nullopt);
    const auto held = current;
    current = PathSnapshot::make({"/second"}, std::nullopt, std::nullopt);
    EXPECT_EQ(held->folders(), std::vector<std::string> {"/first"});
    EXPECT_STREQ(held->record()->pDbPath, "/first/file.db");
    EXPECT_EQ(held->record()->pDbPrefix, nullptr);
    EXPECT_EQ(current->record()->pDbPath, nullptr);
}

} // namespace
} // namespace dud::test
