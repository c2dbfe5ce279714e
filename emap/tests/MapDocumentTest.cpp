// The Map.xml walk and writes on fixture texts.
#include <emap/MapDocument.h>

#include <common/CXmlObj.h>

#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace dud::test {
namespace {

using emap::walkMap;
using emap::writeNode;

// The one recorder that every walk in these tests looks names up in. A camera node with NVR="2"
// and Cam="13" resolves through N002 and C013 to "Gate", and Cam="1" to "Yard"; a number not
// listed here, such as 99, stands for a camera that is gone.
const char* kSystem = R"(<root><NVR><N002><C013 Name="Gate"/><C001 Name="Yard"/></N002></NVR></root>)";

// Each node's hItem points at an entry of items, so the two must be kept together. The items are
// held by unique_ptr so that their addresses stay the same while the vector grows and when the
// whole struct is moved out of walk().
struct Walked {
    std::vector<stDef_Position> nodes;
    std::vector<std::unique_ptr<QTreeWidgetItem>> items;
};

// Runs walkMap over a text and keeps a copy of each visited node, so the results outlive the local
// documents. With open false the document is never loaded at all. The load result is not checked
// on purpose: broken texts have to reach walkMap too.
Walked walk(const std::string& mapText, bool open = true) {
    CXmlObj map, system;
    if (open)
        map.m_F_b_LoadXML(mapText);
    system.m_F_b_LoadXML(kSystem);
    Walked out;
    // The item is set before the node is copied, so the stored copy carries it as well. The
    // returned pointer is what the tests then expect as hParentItem in the node's children.
    walkMap(map, &system, "/root", nullptr, [&](stDef_Position& node) {
        out.items.push_back(std::make_unique<QTreeWidgetItem>());
        node.hItem = out.items.back().get();
        out.nodes.push_back(node);
        return node.hItem;
    });
    return out;
}

TEST(MapDocumentTest, WalksDepthFirstInDocumentOrderWithParents) {
    // P001 stands before P000 here, and a place stands before the camera beside it, so a walk that
    // sorted by key or took cameras first would give another order.
    const Walked w = walk(R"(<root><Map Name="Site" Type="0" Layer="0">
        <P001 Name="A" Type="1" Layer="1"><P000 Name="B" Type="2" Layer="2"><C002 Type="3" NVR="2" Cam="1"/></P000>
        <C000 Type="3" NVR="2" Cam="13"/></P001><P000 Name="Z" Type="1" Layer="1"/></Map></root>)");
    const std::vector<std::string> paths = {"/root/Map", "/root/Map/P001", "/root/Map/P001/P000",
                                            "/root/Map/P001/P000/C002", "/root/Map/P001/C000", "/root/Map/P000"};
    // Each number is the position in paths of the node's parent, -1 for none. Entry 3 is 2, so
    // C002 must hang under entry 2, /root/Map/P001/P000; entry 4 is 1, as the walk has come back
    // up to P001 by then.
    const std::vector<int> parents = {-1, 0, 1, 2, 1, 0};
    ASSERT_EQ(w.nodes.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(w.nodes[i].sPath, paths[i]);
        EXPECT_EQ(w.nodes[i].hParentItem, parents[i] < 0 ? nullptr : w.nodes[size_t(parents[i])].hItem) << i;
    }
    EXPECT_EQ(w.nodes[1].nIndex, 1);
    // The name follows the Cam attribute and not the element's key: C002 has Cam="1", which is
    // C001 "Yard" in kSystem.
    EXPECT_EQ(w.nodes[3].sName, "Yard") << "camera names come from system.xml";
    EXPECT_EQ(w.nodes[4].sName, "Gate");
    EXPECT_EQ(w.nodes[2].sName, "B");
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A file nesting places 10,000 deep: the levels down to the limit are read, each once and with
// its parent, one line says the rest was left out, and nothing below it is visited.
TEST(MapDocumentTest, ADeepFileIsReadDownToTheLimitAndSaysSo) {
    constexpr int kLevels = 10'000;
    const std::string text = "<root><Map Name=\"Site\" Type=\"0\" Layer=\"0\">" +
                             repeated("<P000 Name=\"In\" Type=\"2\" Layer=\"3\">", kLevels) +
                             repeated("</P000>", kLevels) + "</Map></root>";
    // The capture has to start before the walk and be fetched right after it, so that it holds the
    // walk's diagnostics and nothing else.
    testing::internal::CaptureStderr();
    const Walked w = walk(text);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    // The root map takes up one of the levels, so kMaxMapDepth nodes are the map and kMaxMapDepth
    // - 1 places. This is an ASSERT because back() below needs a node.
    ASSERT_EQ(w.nodes.size(), size_t(emap::kMaxMapDepth)) << "the root map and the places down to the limit";
    std::string path = "/root/Map";
    // Every level has a single child, so node i is the child of node i - 1 and its path is one
    // "/P000" longer: node 2 is /root/Map/P000/P000.
    for (size_t i = 0; i < w.nodes.size(); ++i) {
        EXPECT_EQ(w.nodes[i].sPath, path) << i;
        EXPECT_EQ(w.nodes[i].hParentItem, i == 0 ? nullptr : w.nodes[i - 1].hItem) << i;
        path += "/P000";
    }
    EXPECT_EQ(w.nodes.back().sName, "In");
    EXPECT_NE(diagnostics.find("deeper than " + std::to_string(emap::kMaxMapDepth) + " levels"), std::string::npos)
        << diagnostics;
    // Searches again from one character past the first hit, which the check above has shown to
    // exist; finding nothing means there is no second line.
    EXPECT_EQ(diagnostics.find("deeper than", diagnostics.find("deeper than") + 1), std::string::npos) << "said once";
}

// Five levels: the map, three nested places and a camera in the innermost. The limit must leave
// room for this much, and stderr must stay empty.
TEST(MapDocumentTest, TheDialogsDeepestNodesAreReadWithoutADiagnostic) {
    testing::internal::CaptureStderr();
    const Walked w = walk(R"(<root><Map Type="0" Layer="0"><P000 Type="1" Layer="1"><P000 Type="2" Layer="2">
        <P000 Type="2" Layer="3"><C000 Type="3" NVR="2" Cam="13"/></P000></P000></P000></Map></root>)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(w.nodes.size(), 5u);
    EXPECT_EQ(w.nodes.back().sPath, "/root/Map/P000/P000/P000/C000");
    EXPECT_EQ(w.nodes.back().sName, "Gate");
}

// Every element is read once: 10,000 places side by side are all visited, and a key repeated
// 1,000 times is visited as its first element each time without walking its children again.
TEST(MapDocumentTest, EveryElementIsWalkedOnce) {
    // All 10,000 places share the key P001, so equal paths must not make the walk drop siblings.
    // The root makes it 10,001 nodes, and the check below starts after it because it has no
    // parent.
    const Walked wide = walk("<root><Map Type=\"0\">" + repeated("<P001 Type=\"1\"/>", 10'000) + "</Map></root>");
    ASSERT_EQ(wide.nodes.size(), 10'001u);
    EXPECT_TRUE(std::all_of(wide.nodes.begin() + 1, wide.nodes.end(),
                            [&](const stDef_Position& n) { return n.hParentItem == wide.nodes[0].hItem; }));

    const Walked twice = walk(R"(<root><Map Type="0"><P001 Name="first" Type="1"><C000 Type="3"/></P001>)" +
                              repeated(R"(<P001 Name="again" Type="1"><C000 Type="3"/></P001>)", 1000) +
                              "</Map></root>");
    // Node 0 is the map, 1 the first place, 2 its camera, and 3 to 1002 are the repeats. Each
    // repeat has a C000 of its own in the text; walking those would give 2003 nodes.
    ASSERT_EQ(twice.nodes.size(), 1u + 1u + 1u + 1000u) << "the map, the first place, its camera, the repeats";
    EXPECT_EQ(twice.nodes[2].sPath, "/root/Map/P001/C000");
    for (size_t i = 3; i < twice.nodes.size(); ++i) {
        EXPECT_EQ(twice.nodes[i].sPath, "/root/Map/P001");
        EXPECT_EQ(twice.nodes[i].sName, "first") << "the path names the first element";
    }
}

// One bare or odd element, read against the defaults of every attribute.
struct ReadCase {
    // Goes into the text as the only child of a root map, so the walk gives exactly two nodes and
    // the one under test is the second.
    const char* element;
    // Only the values read from the element are compared. The path, the item and the parent are
    // left out, so the builders below need not set them.
    stDef_Position expected;
};

class MapDocumentReadTest : public ::testing::TestWithParam<ReadCase> {};

// Builds an expected node. Fields not set here or by the caller keep the defaults of
// stDef_Position, so the comparison also demands that an attribute missing from the element reads
// as that default.
stDef_Position node(int index, int type, int layer, std::string name = {}) {
    stDef_Position p;
    p.nIndex = index;
    p.nType = type;
    p.nLayer = layer;
    p.sName = std::move(name);
    return p;
}

TEST_P(MapDocumentReadTest, ReadsWithDefaults) {
    const ReadCase& c = GetParam();
    const Walked w = walk(std::string("<root><Map Name=\"M\" Type=\"0\" Layer=\"0\">") + c.element + "</Map></root>");
    ASSERT_EQ(w.nodes.size(), 2u);
    const stDef_Position& got = w.nodes[1];
    const stDef_Position& e = c.expected;
    EXPECT_EQ(got.nIndex, e.nIndex);
    EXPECT_EQ(got.nType, e.nType);
    EXPECT_EQ(got.nLayer, e.nLayer);
    EXPECT_EQ(got.sName, e.sName);
    EXPECT_EQ(got.nX, e.nX);
    EXPECT_EQ(got.nY, e.nY);
    EXPECT_EQ(got.nRotate, e.nRotate);
    EXPECT_EQ(got.nNVR, e.nNVR);
    EXPECT_EQ(got.nCam, e.nCam);
    EXPECT_EQ(got.nLowBitrate, e.nLowBitrate);
    EXPECT_EQ(got.nPlaceCount, e.nPlaceCount);
    EXPECT_EQ(got.nCamCount, e.nCamCount);
    EXPECT_EQ(got.sMapPath, e.sMapPath);
    EXPECT_EQ(got.sRemark, e.sRemark);
}

// A camera without a "Type" or "Layer" attribute is expected as type 3 and layer -1. The name is
// the one looked up in the system document, empty when the camera is gone.
stDef_Position camera(int index, int nvr, int cam, std::string name) {
    stDef_Position p = node(index, 3, -1, std::move(name));
    p.nNVR = nvr;
    p.nCam = cam;
    return p;
}

// A place with its position, counts, picture and remark all filled in. It serves as the expected
// result of a read and as the source of writes; the write tests must set sPath themselves, since
// that is where writeNode puts the node.
stDef_Position full() {
    stDef_Position p = node(3, 1, 1, "Hall");
    p.nX = 12;
    p.nY = 34;
    p.nPlaceCount = 2;
    p.nCamCount = 5;
    p.sMapPath = "/maps/hall.jpg";
    p.sRemark = "r";
    return p;
}

// Type -2 and layer 9 are expected back just as they stand in the file: the walk neither clamps
// nor rejects them. Index 16 comes from the key P016.
stDef_Position odd() {
    stDef_Position p = node(16, -2, 9, "Odd");
    p.nX = 0;        // "x1" does not parse
    p.nY = -7;
    p.nLowBitrate = 0;
    return p;
}

// The names are matched to the cases by position alone, so a new case needs its name at the same
// place in this table; an index past its end would read outside the array.
std::string caseName(const ::testing::TestParamInfo<ReadCase>& info) {
    static const char* names[] = {"NoType", "CameraOwnName", "GoneCamera", "FullPlace", "OddValues", "OddName"};
    return names[info.index];
}

// The last case reuses odd() with index 0: the key "Garden" ends in "den", which holds no number.
// Its empty PositionX must read as 0, just like the unparsable "x1".
INSTANTIATE_TEST_SUITE_P(
    Elements, MapDocumentReadTest,
    ::testing::Values(
        ReadCase{"<C005/>", camera(5, -1, -1, "")},                                   // no "Type": a camera
        ReadCase{R"(<C007 NVR="2" Cam="13" Name="Mine"/>)", camera(7, 2, 13, "Gate")},  // own Name never read
        ReadCase{R"(<C064 Type="3" NVR="2" Cam="99"/>)", camera(64, 2, 99, "")},      // gone camera: empty name
        ReadCase{R"(<P003 Name="Hall" Type="1" Layer="1" PositionX="12" PositionY="34" PlaceCount="2"
                 CamCount="5" MapPath="/maps/hall.jpg" Remark="r"/>)", full()},
        ReadCase{R"(<P016 Name="Odd" Type="-2" Layer="9" PositionX="x1" PositionY="-7" LowBitrate="0"/>)", odd()},
        ReadCase{R"(<Garden Name="Odd" Type="-2" Layer="9" PositionX="" PositionY="-7" LowBitrate="0"/>)",
                 [] { stDef_Position p = odd(); p.nIndex = 0; return p; }()}),
    caseName);

TEST(MapDocumentTest, MissingOrUnreadableFileGivesTheOneRootMap) {
    // A document never loaded, one cut off in mid-element and one with an empty root must all end
    // in the same made-up root map. The results are built in place in the list and taken by
    // reference, as a Walked holds unique_ptrs and cannot be copied.
    for (const Walked& w : {walk("", false), walk("<root><Map"), walk("<root><!-- nothing --></root>")}) {
        ASSERT_EQ(w.nodes.size(), 1u);
        EXPECT_EQ(w.nodes[0].sPath, "/root/Map");
        EXPECT_EQ(w.nodes[0].sName, "Map");
        EXPECT_EQ(w.nodes[0].nType, 0);
        EXPECT_EQ(w.nodes[0].nLayer, 0);
        EXPECT_EQ(w.nodes[0].nIndex, 0);
        EXPECT_EQ(w.nodes[0].hParentItem, nullptr);
    }
}

// The digits are read as decimal despite leading zeros: "016" is 16, where an octal reading would
// give 14. In "P-12" the minus sign is one of the last three characters, so the result can be
// negative.
TEST(MapDocumentTest, KeyIndexTakesTheLastThreeCharacters) {
    EXPECT_EQ(emap::keyIndex("P016"), 16);
    EXPECT_EQ(emap::keyIndex("C064"), 64);
    EXPECT_EQ(emap::keyIndex("Map"), 0);
    EXPECT_EQ(emap::keyIndex("X1a"), 0) << "the number stops at the first non-digit";
    EXPECT_EQ(emap::keyIndex("P12x"), 12);
    EXPECT_EQ(emap::keyIndex(""), 0);
    EXPECT_EQ(emap::keyIndex("P-12"), -12);
}

// The attribute names of the element at path, in document order.
std::vector<std::string> attributes(CXmlObj& map, const char* path) {
    // A path that is not in the document gives pugixml's null node, which has no attributes, so
    // the list comes back empty and the comparison fails without a crash.
    std::vector<std::string> names;
    for (pugi::xml_attribute a : map.m_F_p_GetDOC()->first_element_by_path(path).attributes())
        names.emplace_back(a.name());
    return names;
}

TEST(MapDocumentTest, WritesTheRootMapOfAnEmptyFileAndNothingElse) {
    CXmlObj map;
    ASSERT_TRUE(map.m_F_b_LoadXML("<root></root>"));
    // The node is the made-up root from a walk over an equally empty text, and it is written into
    // a separate document with no Map element, so writeNode has to create one.
    Walked w = walk("<root></root>");
    ASSERT_EQ(w.nodes.size(), 1u);
    ASSERT_TRUE(writeNode(map, w.nodes[0]));
    EXPECT_EQ(attributes(map, "/root/Map"),
              (std::vector<std::string>{"Name", "Type", "Layer", "PlaceCount", "CamCount", "Remark"}));
    EXPECT_EQ(map.m_F_s_GetValue("/root/Map", "Name", "?"), "Map");
    // The "?" would come back for a missing attribute; getting "" shows that an empty remark is
    // still written out.
    EXPECT_EQ(map.m_F_s_GetValue("/root/Map", "Remark", "?"), "");
}

TEST(MapDocumentTest, HandWrittenRootAttributesSurviveAWrite) {
    CXmlObj map;
    // The file and the node disagree on PositionX, MapPath and Name. Only Name may change, since a
    // root map's position and picture are not written. Attributes already there keep their places,
    // and the new ones follow after Type.
    ASSERT_TRUE(map.m_F_b_LoadXML(R"(<root><Map PositionX="77" Name="Old" MapPath="x.bmp" Type="0"/></root>)"));
    stDef_Position root = node(0, 0, 0, "Site");
    root.sPath = "/root/Map";
    root.nX = 5;
    root.sMapPath = "new.bmp";
    ASSERT_TRUE(writeNode(map, root));
    EXPECT_EQ(map.m_F_s_GetValue("/root/Map", "PositionX", ""), "77");
    EXPECT_EQ(map.m_F_s_GetValue("/root/Map", "MapPath", ""), "x.bmp");
    EXPECT_EQ(map.m_F_s_GetValue("/root/Map", "Name", ""), "Site");
    EXPECT_EQ(attributes(map, "/root/Map"), (std::vector<std::string>{"PositionX", "Name", "MapPath", "Type", "Layer",
                                                                      "PlaceCount", "CamCount", "Remark"}));
}

TEST(MapDocumentTest, WritesPlacesAndCamerasInTheirAttributeOrder) {
    CXmlObj map;
    // P000 and C001 exist with one attribute each, which must stay first while the others are
    // appended in the writer's order; C002 does not exist yet.
    ASSERT_TRUE(map.m_F_b_LoadXML(R"(<root><Map Name="M" Type="0" Layer="0"><P000 Type="1"><C001 CamCount="0"/></P000></Map></root>)"));
    stDef_Position place = full();
    // The node's index is 3 but its path ends in P000: the path alone decides which element is
    // written.
    place.sPath = "/root/Map/P000";
    stDef_Position cam = camera(1, 2, 13, "Gate");
    cam.sPath = "/root/Map/P000/C001";
    cam.nRotate = 135;
    stDef_Position added = camera(2, 3, 4, "");
    added.sPath = "/root/Map/P000/C002";
    ASSERT_TRUE(writeNode(map, place));
    ASSERT_TRUE(writeNode(map, cam));
    ASSERT_TRUE(writeNode(map, added));
    EXPECT_EQ(attributes(map, "/root/Map/P000"),
              (std::vector<std::string>{"Type", "Name", "Layer", "PlaceCount", "CamCount", "PositionX", "PositionY",
                                        "MapPath", "Remark"}));
    EXPECT_EQ(attributes(map, "/root/Map/P000/C001"),
              (std::vector<std::string>{"CamCount", "Type", "PositionX", "PositionY", "NVR", "Cam", "RotateAngle",
                                        "LowBitrate", "Remark"}))
        << "the pruning pass's count stays in place";
    EXPECT_EQ(map.m_F_s_GetValue("/root/Map/P000/C001", "Name", "none"), "none") << "cameras carry no name";
    EXPECT_EQ(map.m_F_n_GetValueInt("/root/Map/P000/C001", "RotateAngle", -1), 135);
    // The added camera is a new last child, and the written document reads back the same.
    const Walked again = walk(map.m_F_s_GetXML());
    ASSERT_EQ(again.nodes.size(), 4u);
    EXPECT_EQ(again.nodes[3].sPath, "/root/Map/P000/C002");
    EXPECT_EQ(again.nodes[3].nNVR, 3);
    EXPECT_EQ(again.nodes[1].sMapPath, "/maps/hall.jpg");
}

// The document was never loaded, so there is no root to write under; writeNode must report this
// through its result.
TEST(MapDocumentTest, WriteFailsOnAClosedDocument) {
    CXmlObj map;
    stDef_Position cam = camera(1, 2, 13, "");
    cam.sPath = "/root/Map/P000/C001";
    EXPECT_FALSE(writeNode(map, cam));
}

// A plain prefix test is not enough: "/root/Map/P0011/C000" begins with "/root/Map/P001" but goes
// on with a 1, not a slash. A place is not below itself, and a slash with nothing after it does
// not count either.
TEST(MapDocumentTest, BelowMeansThePathFollowedByASlash) {
    struct Case {
        const char* path;
        const char* place;
        bool below;
    };
    const Case cases[] = {
        {"/root/Map/P001/C000", "/root/Map/P001", true},
        {"/root/Map/P001/P002/C003", "/root/Map/P001", true},
        {"/root/Map/P001", "/root/Map/P001", false},
        {"/root/Map/P011", "/root/Map/P001", false},
        {"/root/Map/P0011/C000", "/root/Map/P001", false},
        {"/root/Map/P001/", "/root/Map/P001", false},
        {"/root/Map/P002", "/root/Map", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emap::isBelow(c.path, c.place), c.below) << c.path << " below " << c.place;
}

// The confirmed setting dialog's write: a new place and its new camera, given cameras first.
class MapDocumentSaveTest : public ::testing::Test {
protected:
    // The document starts without even a Map element, so a save has to create all three nodes. The
    // place's path ends in P003 to agree with the index 3 that full() gives.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("Map.xml").toStdString();
        root = node(0, 0, 0, "Map");
        root.sPath = "/root/Map";
        place = full();
        place.sPath = "/root/Map/P003";
        cam = camera(0, 2, 13, "Gate");
        cam.sPath = "/root/Map/P003/C000";
        cam.nRotate = 30;
        ASSERT_TRUE(map.m_F_b_LoadXML("<root></root>"));
    }
    // The camera comes before both of its ancestors, so saveMap cannot simply write in the order
    // given. The pointers refer to the fixture's own members and are valid for the length of one
    // test.
    std::vector<const stDef_Position*> nodes() const { return {&cam, &root, &place}; }

    QTemporaryDir dir;
    std::string file;
    CXmlObj map;
    stDef_Position root, place, cam;
};

TEST_F(MapDocumentSaveTest, WritesPlacesBeforeCamerasAndSaves) {
    // Starts non-empty to show that a successful save clears the text of an earlier failure.
    std::string error = "stale";
    ASSERT_TRUE(emap::saveMap(map, nodes(), file, error));
    EXPECT_EQ(error, "");
    CXmlObj saved;
    // Loads the file from disk into a fresh object, so the checks below see what was really saved
    // and not the document in memory.
    ASSERT_TRUE(saved.m_F_b_LoadXMLFile(file));
    const Walked w = walk(saved.m_F_s_GetXML());
    ASSERT_EQ(w.nodes.size(), 3u);
    EXPECT_EQ(w.nodes[1].sPath, "/root/Map/P003");
    EXPECT_EQ(w.nodes[1].sMapPath, "/maps/hall.jpg");
    EXPECT_EQ(w.nodes[2].sPath, "/root/Map/P003/C000");
    EXPECT_EQ(w.nodes[2].nRotate, 30);
    EXPECT_EQ(w.nodes[2].sName, "Gate");
}

TEST_F(MapDocumentSaveTest, AFolderWhereTheFileGoesIsReportedWithTheFileName) {
    // A folder with the target's own name makes the write fail without touching permissions, which
    // would not stop a test run as root.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Map.xml"));
    std::string error;
    EXPECT_FALSE(emap::saveMap(map, nodes(), file, error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find("cannot be written: "), std::string::npos) << error;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(file)).isDir()) << "nothing replaced the folder";
    // Once the folder is gone the same edits save.
    ASSERT_TRUE(QDir(dir.path()).rmdir("Map.xml"));
    EXPECT_TRUE(emap::saveMap(map, nodes(), file, error)) << error;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
}

TEST_F(MapDocumentSaveTest, AClosedDocumentIsNotSaved) {
    // Never loaded, while the nodes and the file name are good: the failure must come from the
    // document, and no file may appear.
    CXmlObj closed;
    std::string error;
    EXPECT_FALSE(emap::saveMap(closed, nodes(), file, error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

// Half-open: range(0, 16) gives 0 to 15. from must not exceed to, as a negative difference would
// turn into a huge size.
std::vector<int32_t> range(int32_t from, int32_t to) {
    std::vector<int32_t> out(size_t(to - from));
    std::iota(out.begin(), out.end(), from);
    return out;
}

std::vector<int32_t> without(std::vector<int32_t> v, int32_t gone) {
    v.erase(std::remove(v.begin(), v.end(), gone), v.end());
    return v;
}

// The new index is one above the largest, leaving gaps alone, as long as that is below 16;
// otherwise it is the lowest free one, and -1 when all sixteen are taken. With {0, 1, 15} the next
// would be 16, so the answer is 2.
TEST(MapDocumentTest, NewPlaceIndexes) {
    struct Case {
        const char* name;
        std::vector<int32_t> siblings;
        int32_t index;
    };
    const std::vector<Case> cases = {
        {"first place", {}, 0},
        {"above the largest", {0, 4}, 5},
        {"gap left alone", {2}, 3},
        {"largest is 15, first free", {0, 1, 15}, 2},
        {"sixteen places: full", range(0, 16), -1},
        {"one removed from a full parent", without(range(0, 16), 3), 3},
        {"removed the largest", without(range(0, 16), 15), 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emap::newPlaceIndex(c.siblings), c.index) << c.name;
}

// The same rule with 64 indexes, applied for several cameras at once; fewer than wanted come back
// when the room runs out. For {0, 2, 3, 5, 63} nothing is left above 63, so the search restarts at
// the lowest free index, 1, and goes on upwards past the used ones to 4 and 6. With {0, 1, 62} it
// takes 63 first and then restarts at 2.
TEST(MapDocumentTest, NewCameraIndexes) {
    struct Case {
        const char* name;
        std::vector<int32_t> used;
        size_t wanted;
        std::vector<int32_t> indexes;
    };
    const std::vector<Case> cases = {
        {"first cameras", {}, 3, {0, 1, 2}},
        {"above the largest", {5, 1}, 2, {6, 7}},
        {"63 placed take one more", range(0, 63), 3, {63}},
        {"64 placed take none", range(0, 64), 1, {}},
        {"63 in use: lowest free, then free above it", {0, 2, 3, 5, 63}, 3, {1, 4, 6}},
        {"62 in use then past the end", {0, 1, 62}, 3, {63, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emap::newCameraIndexes(c.used, c.wanted), c.indexes) << c.name;
}

} // namespace
} // namespace dud::test
