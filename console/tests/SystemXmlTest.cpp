// The system.xml helpers: record numbers, saved tile orders, the editing cycle, an unreadable
// file kept aside, and a save that fails.

#include "ConsoleFixture.h"

#include <console/SystemXml.h>

#include <testsupport/ModalAnswerer.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

using namespace dud::test;
using dud::console::TileCamera;

namespace {

// A table row for newRecordNumber: the element names already present, the limit the new number has
// to stay below, and the number expected, which is -1 when none is free.
struct NumberCase {
    const char* name;
    std::vector<std::string> elements;
    int limit;
    int expected;
};

class NewRecordNumber : public ::testing::TestWithParam<NumberCase> {};

// The rule is the largest number plus one while that stays below the limit, then the smallest free
// number, then -1. With U000, U001, U003 and U009 and a limit of 10, the next would be 10, so the
// gap at 2 is taken.
TEST_P(NewRecordNumber, FollowsTheOneRule) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(dud::console::newRecordNumber(c.elements, c.limit), c.expected);
}

// "OtherNamesIgnored" fixes which names count: D004 leads to 5, while "X12345", with a letter but
// five digits, is passed over. In "GapAfterTheLimit" N015 would lead to 16, which is not below 16,
// so the free 0 is used.
const NumberCase kNumberCases[] = {
    {"NoneGivesZero", {}, 16, 0},
    {"LargestPlusOne", {"N000", "N003"}, 16, 4},
    {"AnyLetter", {"G007", "G001"}, 32, 8},
    {"GapAfterTheLimit", {"N001", "N015"}, 16, 0},
    {"SmallestFreeBelowTheLimit", {"U000", "U001", "U003", "U009"}, 10, 2},
    {"Full", {"U000", "U001"}, 2, -1},
    {"OtherNamesIgnored", {"Name", "#text", "X12345", "D004"}, 100, 5},
    {"OnlyOtherNames", {"Connect", "Display"}, 10, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, NewRecordNumber, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NewRecordNumberInDocument, ReadsTheChildrenOfTheParent) {
    CXmlObj xml;
    ASSERT_TRUE(xml.m_F_b_LoadXML("<root><Division><D000/><D001/><D005/></Division></root>"));
    // 5 + 1 = 6: the gap at 2 to 4 is left alone while the next number is still below the limit.
    EXPECT_EQ(dud::console::newRecordNumber(xml, "/root/Division", 100), 6);
    // The document has no Group element, and a missing parent counts as one without children.
    EXPECT_EQ(dud::console::newRecordNumber(xml, "/root/Group", 32), 0);
}

TEST(TileOrder, NamesAndFormats) {
    // Names exist for indexes 0 to 6 only; either side of that range gives an empty string.
    EXPECT_EQ(dud::console::divAttributeName(0), "Div00");
    EXPECT_EQ(dud::console::divAttributeName(6), "Div06");
    EXPECT_EQ(dud::console::divAttributeName(7), "");
    EXPECT_EQ(dud::console::divAttributeName(-1), "");
    // A default TileCamera is an empty tile, and it is written as "-01:-01" so that the later
    // tiles keep their positions.
    const std::vector<TileCamera> six = {{0, 1}, {0, 2}, {}, {}, {}, {}};
    EXPECT_EQ(dud::console::formatTileOrder(six), "000:001,000:002,-01:-01,-01:-01,-01:-01,-01:-01");
    // 15 and 63 are the largest values written. A 16 in the first place or a 64 in the second
    // turns the whole tile into an empty one.
    EXPECT_EQ(dud::console::formatTileOrder({{15, 63}, {16, 0}, {3, 64}}), "015:063,-01:-01,-01:-01");
}

// Here `tiles` is the number of tiles in the layout, and `saved` is the expected return value,
// which tells whether the text held an order at all.
struct ParseCase {
    const char* name;
    const char* text;
    int tiles;
    bool saved;
    std::vector<TileCamera> expected;
};

class TileOrderParse : public ::testing::TestWithParam<ParseCase> {};

// The result always has as many entries as the layout has tiles: short texts are filled up with
// empty tiles and surplus ones are cut off.
TEST_P(TileOrderParse, GivesExactlyTheLayoutsTiles) {
    const ParseCase& c = GetParam();
    std::vector<TileCamera> tiles;
    EXPECT_EQ(dud::console::parseTileOrder(c.text, c.tiles, tiles), c.saved);
    EXPECT_EQ(tiles, c.expected);
}

const TileCamera E{};
// In "Garbage" each part fails on its own, by a missing number, a value out of range or the
// trailing "x", and becomes an empty tile, yet the text still counts as a saved order. Only
// "Empty" returns false, and even then the list is filled.
const ParseCase kParseCases[] = {
    {"Empty", "", 4, false, {E, E, E, E}},
    {"Whole", "000:001,000:002,-01:-01,003:063", 4, true, {{0, 1}, {0, 2}, E, {3, 63}}},
    {"ShortList", "001:002", 4, true, {{1, 2}, E, E, E}},
    {"LongList", "001:002,001:003,001:004", 1, true, {{1, 2}}},
    {"Garbage", "abc,2:,:3,016:000,001:064,1:2x", 6, true, {E, E, E, E, E, E}},
    {"TrailingComma", "001:003,001:000,-01:-01,-01:-01,", 4, true, {{1, 3}, {1, 0}, E, E}},
};
INSTANTIATE_TEST_SUITE_P(Table, TileOrderParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The live document changes only through commitEdit. Until then edits stay in the working copy,
// which the test shows by reading the live name before and after.
TEST(EditingCycle, OkTakesTheWorkingCopyBackCancelDropsIt) {
    CXmlObj live;
    ASSERT_TRUE(live.m_F_b_LoadXML("<root><NVR><N000 Name=\"a\"/></NVR></root>"));
    CXmlObj working;
    ASSERT_TRUE(dud::console::beginEdit(live, working));
    working.m_F_b_SetValue("/root/NVR/N000", "Name", "b");
    EXPECT_EQ(live.m_F_s_GetValue("/root/NVR/N000", "Name", ""), "a") << "the dialog works on a copy";
    ASSERT_TRUE(dud::console::commitEdit(working, live));
    EXPECT_EQ(live.m_F_s_GetValue("/root/NVR/N000", "Name", ""), "b");

    CXmlObj second;
    ASSERT_TRUE(dud::console::beginEdit(live, second));
    second.m_F_b_SetValue("/root/NVR/N000", "Name", "c");
    // Cancelling closes the working copy, so the commit that follows has nothing to take back; it
    // returns false and leaves the live name at "b".
    dud::console::cancelEdit(second);
    EXPECT_FALSE(second.m_F_b_IsOpen());
    EXPECT_FALSE(dud::console::commitEdit(second, live));
    EXPECT_EQ(live.m_F_s_GetValue("/root/NVR/N000", "Name", ""), "b");

    // Never loaded, so there is no document to copy and beginEdit must refuse.
    CXmlObj closed;
    EXPECT_FALSE(dud::console::beginEdit(closed, second));
}

// These tests work on the real file in the configuration folder and share it, so each one starts
// by clearing away what an earlier one left.
class SystemXmlFile : public ::testing::Test {
protected:
    // Each test starts without a system.xml or a kept copy of one.
    void SetUp() override {
        const QDir dir(QString::fromStdString(folder));
        for (const QString& name : dir.entryList({"system.xml", "system.xml.unreadable-*"}, QDir::Files))
            QFile::remove(dir.filePath(name));
    }
    // File names are appended to this directly, without a separator in between.
    std::string folder = CAppEnv::s_objEnv.m_F_s_GetConfigFolder();
    // A fixed time makes the kept copy's name predictable: 2 January 2026, 03:04:05 becomes
    // "20260102-030405".
    QDateTime when{QDate(2026, 1, 2), QTime(3, 4, 5)};
};

TEST_F(SystemXmlFile, AnUnreadableFileIsKeptBesideIt) {
    // The closing tag lacks its ">", so the text does not parse.
    const std::string broken = "<root><System Language=\"lang_de.xml\"></root";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next call reads it.
    std::ofstream(systemXmlFile()) << broken;
    std::string kept;
    ASSERT_TRUE(dud::console::keepUnreadableSystemXml(folder, when, kept));
    EXPECT_EQ(kept, folder + "system.xml.unreadable-20260102-030405");
    EXPECT_EQ(readText(kept), broken);
    EXPECT_EQ(readText(systemXmlFile()), broken) << "the file itself is left for the next save";
}

TEST_F(SystemXmlFile, AReadableOrMissingFileIsNotKept) {
    // Starts with a value so that the check below proves it is emptied when nothing was kept.
    std::string kept = "x";
    EXPECT_FALSE(dud::console::keepUnreadableSystemXml(folder, when, kept));
    EXPECT_EQ(kept, "");
    std::ofstream(systemXmlFile()) << "<root/>";
    EXPECT_FALSE(dud::console::keepUnreadableSystemXml(folder, when, kept));
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).entryList({"system.xml.unreadable-*"}).isEmpty());
}

TEST_F(SystemXmlFile, AFailedSaveIsToldAndTheDocumentKeepsTheChange) {
    installFixture("");
    {
        // The lock lives only in this block and is released before saveSystemXml is called.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_SetValue("/root/System", "Language", "lang_de.xml");
    }
    // A folder under the file's name makes the save fail whatever rights the user running the test
    // has.
    std::filesystem::create_directory(systemXmlFile());
    // Has to be in place before the save, because the message box is modal and the call would
    // otherwise wait for an operator.
    ModalAnswerer answerer;
    answerer.expectBox("Error",
                       QString::fromStdString("The configuration could not be saved to " + systemXmlFile() +
                                              ": a folder of that name is in the way.\n"
                                              "The changes are kept until the console ends."),
                       QMessageBox::Ok);
    EXPECT_FALSE(dud::console::saveSystemXml(nullptr));
    // Nothing left pending proves that the expected box really appeared.
    EXPECT_EQ(answerer.pending(), 0);
    // The failed save must not roll back the document in memory: the new language is still there.
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    EXPECT_EQ(CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_s_GetValue("/root/System", "Language", ""), "lang_de.xml");
}

TEST_F(SystemXmlFile, ASaveWritesTheWholeDocument) {
    installFixture("autologin.xml");
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_SetValue("/root/System", "AutoConnet", 0);
    }
    ASSERT_TRUE(dud::console::saveSystemXml(nullptr));
    const CXmlObj saved = savedXml();
    // The changed value is checked together with an untouched one from another branch, which shows
    // that the rest of the document was written as well.
    EXPECT_EQ(saved.m_F_s_GetValue("/root/System", "AutoConnet", ""), "0");
    EXPECT_EQ(saved.m_F_s_GetValue("/root/NVR/N000", "IP", ""), "127.0.0.1");
}

// The services the console starts connect to whatever its fixtures name: loopback only.
TEST(Fixtures, NameRecordersOnlyOnLoopback) {
    int addresses = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtureDir())) {
        CXmlObj xml;
        ASSERT_TRUE(xml.m_F_b_LoadXML(fixtureText(entry.path().filename().string()))) << entry.path();
        const auto doc = xml.m_F_p_GetDOC();
        // Takes the IP and Host attributes anywhere, plus all attributes on or below a KIRV
        // element, whatever they are called. New address attributes with other names elsewhere
        // have to be added here.
        for (const pugi::xpath_node& n : doc->select_nodes("//@IP | //@Host | //KIRV//@*")) {
            const std::string value = n.attribute().value();
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. An empty value names no host and passes.
            EXPECT_TRUE(value.empty() || value.rfind("127.", 0) == 0) << entry.path() << ": " << value;
            ++addresses;
        }
        // Such a recorder gets its address by a lookup and not from its own attributes, so the
        // address check above could not vouch for it.
        for (const pugi::xpath_node& n : doc->select_nodes("//NVR/*[@DstType='2']"))
            ADD_FAILURE() << entry.path() << ": " << n.node().name() << " is looked up through KIRV";
    }
    // If an attribute were renamed the query would match nothing and the loop would pass without
    // having checked a thing.
    EXPECT_GT(addresses, 0) << "the check saw no address at all";
}

} // namespace
