// The motion-window commands, the list reply's model, the parse of motion-data parts and the
// trigger table.
#include "camerapages/MotionProtocol.h"
#include "MotionTestSupport.h"

#include <common/CXmlObj.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <memory>
#include <random>

using namespace dud::devices;

namespace {

// ---- command paths -----------------------------------------------------------------------------

TEST(MotionCommands, PathsKeepTheirTextsAndTheCaseOfTheirGroups) {
    // The group is spelled "motion" in the list command but "Motion" in add and remove, while the
    // template stays lower case. The literals are compared whole, so even a change of case or a
    // reordered parameter fails here.
    EXPECT_EQ(motionListPath(0), "cgi-bin/config.cgi?action=list&group=motion&camera=0");
    EXPECT_EQ(motionAddPath(12), "cgi-bin/config.cgi?action=add&group=Motion&template=motion&camera=12");
    EXPECT_EQ(motionRemovePath(9, 3), "cgi-bin/config.cgi?action=remove&group=Motion.M9&camera=3");
    EXPECT_EQ(motionDataPath(63), "cgi-bin/motiondata.cgi?camera=63");
    EXPECT_EQ(motionCommandTimeoutMs(MotionFamily::Zolv), 5000);
    EXPECT_EQ(motionCommandTimeoutMs(MotionFamily::Dynacolor), 50000);
    EXPECT_EQ(motionWindowType(MotionFamily::Zolv, true), "include");
    EXPECT_EQ(motionWindowType(MotionFamily::Zolv, false), "exclude");
    // The DYNACOLOR family gets an empty type even for an including window. The update command
    // still sends the parameter with nothing after the equals sign, as the fourth update case
    // below shows.
    EXPECT_EQ(motionWindowType(MotionFamily::Dynacolor, true), "");
}

TEST(MotionCommands, RemoveAddressesTheWindowByItsIndexNotItsRow) {
    CXmlObj reply;
    ASSERT_TRUE(reply.m_F_b_LoadXML(dud::test::motionFixture()));
    const MotionWindowList list = MotionWindowList::read(reply, 0);
    // This has to be an ASSERT, because the next line indexes the second window and would read
    // past the vector if the fixture held fewer.
    ASSERT_EQ(list.windows.size(), 2u);
    // The second entry sits in row 1 but carries index 9, so the path must name M9. Building it
    // from the row would address M1, which is a different window.
    EXPECT_EQ(motionRemovePath(list.windows[1].index, 0), "cgi-bin/config.cgi?action=remove&group=Motion.M9&camera=0");
}

// The cases fill `update` by position, in the order index, left, top, right, bottom, name,
// sensitivity, object size, window type. The last four are strings, so swapping any of those
// fields in MotionWindow would still compile and silently change what the cases mean.
struct UpdateCase {
    const char* what;
    MotionWindow update;
    int32_t camera;
    const char* path;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the same namespace as
// the struct. Without it a failure would print the raw bytes of the parameter.
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.what; }

class MotionUpdatePath : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(MotionUpdatePath, EveryValueIsPercentEncodedInTheCommandsOrder) {
    EXPECT_EQ(motionUpdatePath(GetParam().update, GetParam().camera), GetParam().path);
}

// Encoding works byte by byte on the values, not on the keys. The name "x&Motion.M1.Left=0"
// becomes "x%26Motion.M1.Left%3D0", so it stays one value of window 2, "50%" becomes "50%25", and
// the two UTF-8 bytes of the umlaut become %C3%BC. A minus sign passes unchanged. The tests are
// named by index because the descriptions contain blanks, which GoogleTest does not accept in test
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotionUpdatePath,
    ::testing::Values(
        UpdateCase{"plain", {3, 10, 20, 110, 80, "Gate", "7", "5", "include"}, 0,
                   "cgi-bin/config.cgi?action=update&Motion.M3.Left=10&Motion.M3.Top=20&Motion.M3.Right=110"
                   "&Motion.M3.Bottom=80&Motion.M3.Name=Gate&Motion.M3.Sensitivity=7&Motion.M3.ObjectSize=5"
                   "&Motion.M3.WindowType=include&camera=0"},
        UpdateCase{"a blank becomes %20", {9, 0, 0, 1, 1, "Car park", "3", "12", "exclude"}, 2,
                   "cgi-bin/config.cgi?action=update&Motion.M9.Left=0&Motion.M9.Top=0&Motion.M9.Right=1"
                   "&Motion.M9.Bottom=1&Motion.M9.Name=Car%20park&Motion.M9.Sensitivity=3"
                   "&Motion.M9.ObjectSize=12&Motion.M9.WindowType=exclude&camera=2"},
        UpdateCase{"separators in a name cannot move another window",
                   {2, 0, 0, 4, 4, "x&Motion.M1.Left=0", "50%", "1", "include"}, 0,
                   "cgi-bin/config.cgi?action=update&Motion.M2.Left=0&Motion.M2.Top=0&Motion.M2.Right=4"
                   "&Motion.M2.Bottom=4&Motion.M2.Name=x%26Motion.M1.Left%3D0&Motion.M2.Sensitivity=50%25"
                   "&Motion.M2.ObjectSize=1&Motion.M2.WindowType=include&camera=0"},
        UpdateCase{"empty values and the empty type of the DYNACOLOR family",
                   {3, 1, 2, 3, 4, "", "", "", ""}, 0,
                   "cgi-bin/config.cgi?action=update&Motion.M3.Left=1&Motion.M3.Top=2&Motion.M3.Right=3"
                   "&Motion.M3.Bottom=4&Motion.M3.Name=&Motion.M3.Sensitivity=&Motion.M3.ObjectSize="
                   "&Motion.M3.WindowType=&camera=0"},
        UpdateCase{"UTF-8 and a negative edge", {0, -5, 0, 10, 10, "T\xC3\xBCr", "1", "1", "include"}, 1,
                   "cgi-bin/config.cgi?action=update&Motion.M0.Left=-5&Motion.M0.Top=0&Motion.M0.Right=10"
                   "&Motion.M0.Bottom=10&Motion.M0.Name=T%C3%BCr&Motion.M0.Sensitivity=1"
                   "&Motion.M0.ObjectSize=1&Motion.M0.WindowType=include&camera=1"}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return "Case" + std::to_string(info.index); });

// ---- the list reply ----------------------------------------------------------------------------

TEST(MotionWindowList, ReadsTheCamerasValuesAndEntriesByPosition) {
    CXmlObj reply;
    ASSERT_TRUE(reply.m_F_b_LoadXML(dud::test::motionFixture()));
    const MotionWindowList list = MotionWindowList::read(reply, 0);
    EXPECT_EQ(list.maxMotionWnd, 4);
    EXPECT_EQ(list.motionDataCount, 2);
    EXPECT_EQ(list.motionWndW, 352);
    EXPECT_EQ(list.motionWndH, 240);
    // The limits of object size and sensitivity are kept as text, unlike the counts and the
    // picture size, which are numbers.
    EXPECT_EQ(list.objectSizeMin, "1");
    EXPECT_EQ(list.objectSizeMax, "100");
    EXPECT_EQ(list.sensitivityMin, "0");
    EXPECT_EQ(list.sensitivityMax, "10");
    EXPECT_TRUE(list.showsPicture());
    ASSERT_EQ(list.windows.size(), 2u);
    const MotionWindow& second = list.windows[1];
    // The index comes from the entry's own data. Its position in the vector is 1, so the two must
    // not be used for one another.
    EXPECT_EQ(second.index, 9);
    EXPECT_EQ(second.name, "Car park");
    EXPECT_EQ(second.windowType, "exclude");
    EXPECT_EQ(second.left, 200);
    EXPECT_EQ(second.top, 100);
    EXPECT_EQ(second.right, 340);
    EXPECT_EQ(second.bottom, 230);
    EXPECT_EQ(second.objectSize, "12");
    EXPECT_EQ(second.sensitivity, "3");
    // Camera 2 is another element; camera 1 has none.
    EXPECT_EQ(MotionWindowList::read(reply, 2).windows.at(0).name, "Door");
    // A camera without an element gives a list of zeros instead of an error, and that list also
    // reports no picture.
    EXPECT_EQ(MotionWindowList::read(reply, 1).maxMotionWnd, 0);
    EXPECT_FALSE(MotionWindowList::read(reply, 1).showsPicture());
}

TEST(MotionWindowList, MissingValuesReadAsZeroOrEmptyAndCountsAreClamped) {
    struct Case {
        const char* cam;
        int32_t max, count, w, h;
        bool picture;
    };
    // The second row shows the upper limits: 100 windows become 64, 2000 entries become 1000, and
    // a picture of 5000 by 9999 becomes 4096 by 4096. In the third row the negative numbers become
    // 0. A picture is shown only when width and height are both above 0, which is why the last two
    // rows each set one side to 0.
    const Case cases[] = {
        {R"(<Cam000 MotionDataCount="1"><MotionData000/></Cam000>)", 0, 1, 0, 0, false},
        {R"(<Cam000 MaxMotionWnd="100" MotionDataCount="2000" MotionWndW="5000" MotionWndH="9999"/>)", 64, 1000,
         4096, 4096, true},
        {R"(<Cam000 MaxMotionWnd="-3" MotionDataCount="-1" MotionWndW="-8" MotionWndH="10"/>)", 0, 0, 0, 10, false},
        {R"(<Cam000 MaxMotionWnd="2" MotionWndW="0" MotionWndH="10"/>)", 2, 0, 0, 10, false},
        {R"(<Cam000 MaxMotionWnd="2" MotionWndW="10" MotionWndH="0"/>)", 2, 0, 10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cam);
        CXmlObj reply;
        ASSERT_TRUE(reply.m_F_b_LoadXML(std::string("<root>") + c.cam + "</root>"));
        const MotionWindowList list = MotionWindowList::read(reply, 0);
        EXPECT_EQ(list.maxMotionWnd, c.max);
        EXPECT_EQ(list.motionDataCount, c.count);
        // The vector follows the clamped count, not the elements found. The second row has no
        // entry elements at all and still yields 1000 windows with default values.
        EXPECT_EQ(list.windows.size(), size_t(c.count));
        EXPECT_EQ(list.motionWndW, c.w);
        EXPECT_EQ(list.motionWndH, c.h);
        EXPECT_EQ(list.showsPicture(), c.picture);
    }
    // An entry without values, and entries the count names but the reply lacks.
    CXmlObj reply;
    // The count says 2, but there is one element and it has no attributes. Both windows must come
    // out alike, with numbers at 0 and texts empty.
    ASSERT_TRUE(reply.m_F_b_LoadXML(R"(<root><Cam000 MotionDataCount="2"><MotionData000/></Cam000></root>)"));
    for (const MotionWindow& e : MotionWindowList::read(reply, 0).windows) {
        EXPECT_EQ(e.index, 0);
        EXPECT_EQ(e.right, 0);
        EXPECT_EQ(e.name, "");
        EXPECT_EQ(e.sensitivity, "");
    }
    // A closed document and a camera of -1 read as the empty list.
    EXPECT_EQ(MotionWindowList::read(CXmlObj(), 0).windows.size(), 0u);
    // The document still holds camera 0 with a count of 2, so a result of 0 proves that -1 is not
    // taken for camera 0.
    EXPECT_EQ(MotionWindowList::read(reply, -1).motionDataCount, 0);
}

// ---- motion-data parts -------------------------------------------------------------------------

struct PartCase {
    const char* what;
    // This is a std::string and not a char pointer because one case contains a zero byte in the
    // middle. That case passes its length explicitly, since construction from a plain literal
    // would stop at the zero.
    std::string text;
    std::vector<std::pair<int32_t, bool>> reports;
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.what; }

// Turns the reports into pairs, which GoogleTest can compare and print without an equality
// operator on MotionReport. The order of the reports is kept, so the tests check it too.
std::vector<std::pair<int32_t, bool>> parsed(std::string_view text) {
    std::vector<std::pair<int32_t, bool>> out;
    for (const MotionReport& r : parseMotionPart(text))
        out.emplace_back(r.position, r.motion);
    return out;
}

class MotionPart : public ::testing::TestWithParam<PartCase> {};

TEST_P(MotionPart, ReportsFollowGroupThenMotionThenTheLineEnd) {
    EXPECT_EQ(parsed(GetParam().text), GetParam().reports) << GetParam().what;
}

// A text of exactly `length` characters that ends with "group=7&motion=1".
std::string endingAt(size_t length) {
    // The report has 16 characters, so `length` must be at least 16; below that the unsigned
    // subtraction would wrap to a huge count.
    const std::string report = "group=7&motion=1";
    return std::string(length - report.size(), 'x') + report;
}

// The parser looks for a group, then for a motion after it, then skips to the line end before it
// looks again. That is why a second report on one line is lost and why "motion=1 group=2" gives
// nothing. A number too large for 32 bits stops at 2147483647. In the last case the final digit is
// the 1024th character, so "motion=" is left without digits and reads as 0, which gives {7,
// false}.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotionPart,
    ::testing::Values(
        PartCase{"one report", "group=2&motion=1\r\n", {{2, true}}},
        PartCase{"two reports in one part", "group=1&motion=1\r\ngroup=3&motion=0\r\n", {{1, true}, {3, false}}},
        PartCase{"a value of 2 is no motion", "group=2&motion=2\r\n", {{2, false}}},
        PartCase{"part headers before the reports",
                 "Content-Type: text/plain\r\n\r\ngroup=5 motion=1\r\n", {{5, true}}},
        PartCase{"blanks and a sign before the numbers", "group= 6\tmotion= +1\r\ngroup=-1 motion=1\r\n",
                 {{6, true}, {-1, true}}},
        PartCase{"no digits read as 0", "group=x motion=y\r\n", {{0, false}}},
        PartCase{"a group far beyond any window", "group=99999999999 motion=1\r\n", {{2147483647, true}}},
        PartCase{"a group without motion ends the parse", "group=1 motion=1\r\ngroup=2\r\n", {{1, true}}},
        PartCase{"motion before its group does not count", "motion=1 group=2\r\n", {}},
        PartCase{"a second report on the same line is passed over", "group=1 motion=1 group=2 motion=1\r\n",
                 {{1, true}}},
        PartCase{"no line end after the first report", "group=1 motion=1 group=2 motion=0", {{1, true}}},
        PartCase{"truncated text", "group=1&moti", {}},
        PartCase{"the text ends at a zero byte", std::string("group=1 motion=1\r\n\0group=2 motion=1\r\n", 38),
                 {{1, true}}},
        PartCase{"no report at all", "Content-Type: text/plain\r\n\r\n", {}},
        PartCase{"1023 characters are examined", endingAt(1023), {{7, true}}},
        PartCase{"the 1024th is not", endingAt(1024), {{7, false}}}),
    [](const ::testing::TestParamInfo<PartCase>& info) { return "Case" + std::to_string(info.index); });

TEST(MotionPartRandom, OnlyTheFirst1023BytesUpToAZeroCount) {
    // The seed is fixed, so a failing round comes back with the same bytes on the next run.
    std::mt19937 random(36);
    const char* pieces[] = {"group=", "motion=", "\r\n", "1", "2", "-", " ", "63", "\0"};
    for (int round = 0; round < 2000; ++round) {
        // An exactly sized heap block, so a read past it is caught by the sanitizer.
        auto block = std::make_unique<char[]>(kMotionPartBytes);
        // The loop header has no increment; `i` advances in the inner loop. It ends because every
        // piece adds at least one byte.
        for (int i = 0; i < kMotionPartBytes;) {
            // About one piece in three is a random byte and the others come from the table, so
            // that groups, motions and line ends meet often enough to form reports.
            const std::string piece = random() % 3 == 0 ? std::string(1, char(random() % 256))
                                                        : std::string(pieces[random() % 9]);
            // The table's "\0" turns into an empty string when it is built from a char pointer, so
            // a single zero byte is put in its place. The check below cuts the last piece at the
            // end of the block.
            for (char c : piece.empty() ? std::string(1, '\0') : piece)
                if (i < kMotionPartBytes)
                    block[size_t(i++)] = c;
        }
        // The view refers to the block without copying it, so the later write to the last byte is
        // visible through it. The reports must therefore be taken before that write.
        const std::string_view whole(block.get(), kMotionPartBytes);
        const auto reports = parsed(whole);
        // What lies after the examined text changes nothing.
        block[kMotionPartBytes - 1] = char(random() % 256);
        EXPECT_EQ(parsed(whole), reports);
        // strnlen gives the position of the first zero byte, or the limit if there is none.
        // Parsing just that prefix from a separate string must give the same reports as the whole
        // block.
        const size_t examined = ::strnlen(block.get(), kMotionPartBytes - 1);
        EXPECT_EQ(parsed(std::string(block.get(), examined)), reports);
    }
}

// ---- trigger flags -----------------------------------------------------------------------------

TEST(MotionTriggers, FlagsInsideTheCountChangeAndKeepTheirValueUntilReset) {
    MotionTriggers flags;
    EXPECT_EQ(flags.count(), 0);
    flags.set(0, true); // before any size: ignored
    EXPECT_FALSE(flags.isSet(0));
    flags.reset(4);
    // With a count of 4 the valid positions are 0 to 3. Group 2 is stored, while 7 and -1 are
    // dropped without disturbing the others.
    flags.apply(parseMotionPart("group=2&motion=1\r\ngroup=7&motion=1\r\ngroup=-1&motion=1\r\n"));
    EXPECT_TRUE(flags.isSet(2));
    EXPECT_FALSE(flags.isSet(7));
    EXPECT_FALSE(flags.isSet(-1));
    // A part that does not mention group 2 leaves it set; a later report clears it.
    flags.apply(parseMotionPart("group=1&motion=1\r\ngroup=3&motion=0\r\n"));
    EXPECT_TRUE(flags.isSet(1));
    EXPECT_TRUE(flags.isSet(2));
    EXPECT_FALSE(flags.isSet(3));
    flags.apply(parseMotionPart("group=2&motion=0\r\n"));
    EXPECT_FALSE(flags.isSet(2));
    // A reset clears every flag; a larger one never brings back a write beyond the old count.
    flags.reset(8);
    EXPECT_FALSE(flags.isSet(1));
    EXPECT_FALSE(flags.isSet(7));
    flags.reset(100);
    // The count is cut from 100 to kMaxMotionWindows, which still has room for position 63 in the
    // next step.
    EXPECT_EQ(flags.count(), kMaxMotionWindows);
    flags.set(63, true);
    EXPECT_TRUE(flags.isSet(63));
    // A negative count is taken as 0. The flag at 63, set just before, can then no longer be read
    // as set.
    flags.reset(-2);
    EXPECT_EQ(flags.count(), 0);
    EXPECT_FALSE(flags.isSet(63));
}

} // namespace
