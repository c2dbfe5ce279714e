// The recorder list's row texts, with kind numbers in and out of their name tables.
#include "../src/RecorderRows.h"

#include <common/CXmlObj.h>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using emap::internal::recorderRow;

TEST(RecorderRowsTest, ReadsEveryColumnFromSystemXml) {
    CXmlObj system;
    ASSERT_TRUE(system.m_F_b_LoadXML(
        R"(<root><NVR><N004 Name="Lobby" CamCount="16" Type="1" IP="10.0.0.4" HttpPort="8080" DstType="2" MAC="00:11"
           RtspPort="554" StreamType="2" PlayBackPort="9000" KIRV="7" Remark="east"/></NVR></root>)"));
    // Thirteen columns, starting with the recorder's key. Most are the attribute's text as it
    // stands; Type, DstType and StreamType are numbers turned into names, so DstType 2 shows as
    // "KIRV ID" and StreamType 2 as "UDP".
    EXPECT_EQ(recorderRow(system, "N004"),
              (std::vector<std::string>{"N004", "Lobby", "16", "Keldrax", "10.0.0.4", "8080", "KIRV ID", "00:11", "554",
                                        "UDP", "9000", "7", "east"}));
}

TEST(RecorderRowsTest, KindsOutsideTheirTablesShowTheRawNumber) {
    struct Case {
        const char* attributes;
        const char* type;
        const char* dstType;
        const char* streamType;
    };
    // The second row has the first number past the end of each table: 2 for Type, 3 for the other
    // two. The third goes below zero, which must not index a table either.
    const Case cases[] = {
        {"", "Norvex HD", "IP", "HTTP"},   // absent numbers read 0 and name entry 0
        {R"(Type="2" DstType="3" StreamType="3")", "2", "3", "3"},
        {R"(Type="-1" DstType="-1" StreamType="-7")", "-1", "-1", "-7"},
    };
    for (const Case& c : cases) {
        CXmlObj system;
        ASSERT_TRUE(system.m_F_b_LoadXML(std::string("<root><NVR><N000 ") + c.attributes + "/></NVR></root>"));
        const std::vector<std::string> row = recorderRow(system, "N000");
        // Checked with ASSERT before columns 3, 6 and 9, the three kinds, are read by position.
        ASSERT_EQ(row.size(), 13u);
        EXPECT_EQ(row[3], c.type) << c.attributes;
        EXPECT_EQ(row[6], c.dstType) << c.attributes;
        EXPECT_EQ(row[9], c.streamType) << c.attributes;
    }
}

} // namespace
} // namespace dud::test
