#include "recorders/ConfigRepair.h"

#include <gtest/gtest.h>

namespace dud::test {
namespace {

// Recorder 0 is embedded (cameras 0 and 1 on, 3 off), recorder 1 a PC recorder (camera 0 on).
const char* const kSystem =
    "<root><NVR>"
    "<N000 Type=\"1\" Div00=\"000:003\"><C000 Enable=\"1\" LowBitrate=\"1\"/><C001 Enable=\"1\" LowBitrate=\"0\"/>"
    "<C003 Enable=\"0\"/><C004 Enable=\"2\" LowBitrate=\"1\"/></N000>"
    "<N001 Type=\"0\"><C000 Enable=\"1\" LowBitrate=\"1\"/></N001>"
    "</NVR><Group>"
    "<G000 Count=\"9\" Div00=\"000:001,000:000,001:000\" Div01=\"000:003,000:001,001:000,009:009,000:000\">"
    "<M NVR=\"0\" Cam=\"3\"/><M NVR=\"0\" Cam=\"1\" LowBitrate=\"x\"/><M NVR=\"1\" Cam=\"0\" LowBitrate=\"x\"/>"
    "<M NVR=\"0\" Cam=\"4\" LowBitrate=\"x\"/><M/><M NVR=\"7\" Cam=\"7\"/></G000>"
    "</Group><Division><D000 Count=\"1\" Div01=\"000:003,bad\"><M NVR=\"0\" Cam=\"3\"/></D000><D001 Div02=\"\"/></Division>"
    "</root>";

// The XPath expression's value on the document text, as a string (counts too).
std::string eval(const std::string& xml, const char* query)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    return pugi::xpath_query(query).evaluate_string(doc);
}

struct RepairCase {
    const char* xpath;
    const char* expected;
};

class RepairConfig : public ::testing::TestWithParam<RepairCase> {
protected:
    static std::string after()
    {
        CXmlObj system;
        EXPECT_TRUE(system.m_F_b_LoadXML(kSystem));
        EXPECT_TRUE(console::repairConfig(system));
        return system.m_F_s_GetXML();
    }
};

TEST_P(RepairConfig, RewritesMembersCountsAndTileOrders)
{
    static const std::string repaired = after();
    EXPECT_EQ(eval(repaired, GetParam().xpath), GetParam().expected) << GetParam().xpath;
}

INSTANTIATE_TEST_SUITE_P(Passes, RepairConfig, ::testing::Values(
    // Members of switched-off or unknown cameras go; the member without NVR/Cam is judged by N000/C000.
    RepairCase{"count(/root/Group/G000/M)", "4"},
    RepairCase{"string(/root/Group/G000/@Count)", "4"},
    RepairCase{"count(/root/Group/G000/M[@Cam='3'])", "0"},
    RepairCase{"count(/root/Group/G000/M[not(@NVR)])", "1"},
    // LowBitrate follows the embedded recorder's camera with Enable 1 only.
    RepairCase{"string(/root/Group/G000/M[@NVR='0' and @Cam='1']/@LowBitrate)", "0"},
    RepairCase{"string(/root/Group/G000/M[not(@NVR)]/@LowBitrate)", "1"},
    RepairCase{"string(/root/Group/G000/M[@NVR='1']/@LowBitrate)", "x"},
    RepairCase{"string(/root/Group/G000/M[@Cam='4']/@LowBitrate)", "x"},
    // Tile orders: at most the layout's tiles; switched-off cameras become -01:-01.
    RepairCase{"string(/root/Group/G000/@Div00)", "000:001"},
    RepairCase{"string(/root/Group/G000/@Div01)", "-01:-01,000:001,001:000,-01:-01"},
    RepairCase{"string(/root/NVR/N000/@Div00)", "-01:-01"},
    RepairCase{"string(/root/Division/D000/@Div01)", "-01:-01,-01:-01"},   // an unreadable entry is an empty tile
    RepairCase{"string(/root/Division/D000/@Count)", "0"},
    RepairCase{"string(/root/Division/D001/@Div02)", ""},
    RepairCase{"string(/root/Division/D001/@Count)", "0"}));

TEST(RepairConfigClosed, ChangesNothingWhenTheConfigurationIsNotOpen)
{
    CXmlObj system;
    EXPECT_FALSE(console::repairConfig(system));
    CXmlObj map;
    ASSERT_TRUE(map.m_F_b_LoadXML("<root><Map><M000 CamCount=\"1\"><C000 NVR=\"0\" Cam=\"0\"/></M000></Map></root>"));
    const std::string before = map.m_F_s_GetXML();
    EXPECT_FALSE(console::pruneMapNodes(map, system));
    EXPECT_EQ(map.m_F_s_GetXML(), before);
}

TEST(PruneMapNodes, RemovesCamerasThatAreNotOnAndAdjustsEveryCount)
{
    CXmlObj system;
    ASSERT_TRUE(system.m_F_b_LoadXML(kSystem));
    CXmlObj map;
    ASSERT_TRUE(map.m_F_b_LoadXML(
        "<root><Map CamCount=\"0\"><M000 CamCount=\"3\"><C000 NVR=\"0\" Cam=\"3\"/><C001 NVR=\"0\" Cam=\"1\"/>"
        "<C002/><P000 CamCount=\"2\"><C000 NVR=\"1\" Cam=\"0\"/><C001 NVR=\"0\" Cam=\"3\"/></P000></M000></Map></root>"));
    ASSERT_TRUE(console::pruneMapNodes(map, system));
    const std::string pruned = map.m_F_s_GetXML();
    EXPECT_EQ(eval(pruned, "string(/root/Map/M000/@CamCount)"), "1");
    EXPECT_EQ(eval(pruned, "count(/root/Map/M000/*[starts-with(name(),'C')])"), "1");
    EXPECT_EQ(eval(pruned, "string(/root/Map/M000/C001/@Cam)"), "1");
    // P000 holds no "C" in its key: kept, with its own count lowered.
    EXPECT_EQ(eval(pruned, "string(/root/Map/M000/P000/@CamCount)"), "1");
    EXPECT_EQ(eval(pruned, "string(/root/Map/M000/P000/C000/@CamCount)"), "0");
    EXPECT_EQ(eval(pruned, "string(/root/Map/@CamCount)"), "0");
}

} // namespace
} // namespace dud::test
