#include <common/CXmlObj.h>

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CXmlObj loaded(const std::string& xml) {
    CXmlObj x;
    EXPECT_TRUE(x.m_F_b_LoadXML(xml)) << xml;
    return x;
}

std::string tempFile(const std::string& name) { return dud::test::tempDir() + "/" + name; }

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// UTF-16 with a byte-order mark, from ASCII-only text plus one non-ASCII code unit per "@".
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        const char16_t u = c == '@' ? u'\u00E9' : char16_t(c);
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

} // namespace

TEST(CXmlObj, NewDocumentIsRootAndClosedObjectsGiveDefaults) {
    CXmlObj x;
    EXPECT_FALSE(x.m_F_b_IsOpen());
    EXPECT_EQ(x.m_F_p_GetDOC(), nullptr);
    std::string out;
    EXPECT_EQ(x.m_F_n_GetValue("/root", "a", out, "d"), 0);
    EXPECT_EQ(out, "d");
    EXPECT_EQ(x.m_F_n_GetValueInt("/root", "a", 7), 7);
    EXPECT_EQ(x.m_F_n_GetText("/root/A", out, "t"), 0);
    EXPECT_EQ(out, "t");
    EXPECT_FALSE(x.m_F_b_SetValue("", "a", "1"));
    EXPECT_EQ(x.m_F_n_SetText("A", "x"), 0);
    EXPECT_FALSE(x.m_F_b_AddNods("", "A"));
    EXPECT_EQ(x.m_F_n_SelectChildNodes("A"), 0);
    EXPECT_EQ(x.m_S_SelectNodesByKey("/root"), nullptr);
    EXPECT_EQ(x.m_F_s_GetXML(), "");
    EXPECT_EQ(x.m_F_n_GetXML_Length(), 0);
    EXPECT_FALSE(x.m_F_b_Save(tempFile("closed.xml")));

    ASSERT_TRUE(x.m_F_b_LoadXML("<root></root>"));
    EXPECT_TRUE(x.m_F_b_IsOpen());
    EXPECT_EQ(x.m_F_s_GetXML(), "<root/>");
    EXPECT_EQ(x.m_F_n_GetXML_Length(), 7);

    // Closing keeps the document but every path operation behaves as closed.
    ASSERT_TRUE(x.m_F_b_SetValue("", "a", "1"));
    EXPECT_TRUE(x.m_F_b_Close());
    EXPECT_NE(x.m_F_p_GetDOC(), nullptr);
    EXPECT_EQ(x.m_F_s_GetValue("/root", "a", "gone"), "gone");
}

TEST(CXmlObj, PathsDropTheFirstSegmentAfterALeadingSlash) {
    CXmlObj x = loaded("<root><NVR><N001 Name='a'/></NVR></root>");
    struct Case { const char* path; const char* value; };
    const Case cases[] = {{"/root/NVR/N001", "a"}, {"NVR/N001", "a"}, {"/other/NVR/N001", "a"},
                          {"root/NVR/N001", "none"},   // relative to the root element
                          {"/root/NVR/N001/", "none"}, {"NVR//N001", "a"}, {"NVR/N002", "none"}};
    for (const Case& c : cases)
        EXPECT_EQ(x.m_F_s_GetValue(c.path, "Name", "none"), c.value) << c.path;

    // An empty path writes to the root element; reads need a path, "/root" names the root itself.
    ASSERT_TRUE(x.m_F_b_SetValue("", "Ver", "3"));
    EXPECT_EQ(x.m_F_s_GetValue("", "Ver", "d"), "d");
    EXPECT_EQ(x.m_F_s_GetValue("/root", "Ver", "d"), "3");
    EXPECT_EQ(x.m_F_n_GetValueInt("/root", "Ver", 0), 3);

    // The first match in document order: the first A has no B, the second has.
    CXmlObj y = loaded("<root><A/><A><B v='2'/></A></root>");
    EXPECT_EQ(y.m_F_s_GetValue("A/B", "v", "none"), "2");
}

TEST(CXmlObj, WhichOperationsCreateMissingElements) {
    CXmlObj x = loaded("<root/>");
    std::string out;
    EXPECT_EQ(x.m_F_n_GetValue("/root/A/B", "a", out, "x"), 0);
    EXPECT_EQ(out, "x");
    EXPECT_EQ(x.m_F_s_GetXML(), "<root/>");   // an attribute read creates nothing

    EXPECT_EQ(x.m_F_n_GetText("/root/A/B", out, "x"), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(x.m_F_s_GetXML(), "<root><A><B/></A></root>");   // a text read creates the path

    ASSERT_TRUE(x.m_F_b_SetValue("C/D", "n", 42));
    EXPECT_EQ(x.m_F_s_GetValue("C/D", "n", ""), "42");
    ASSERT_TRUE(x.m_F_b_SetValue("C/D", "n", "over"));
    EXPECT_EQ(x.m_F_s_GetValue("C/D", "n", ""), "over");

    ASSERT_TRUE(x.m_F_b_AddNods("/root/NVR", "N001"));
    ASSERT_TRUE(x.m_F_b_AddNods("/root/NVR", "N001"));
    ASSERT_TRUE(x.m_F_b_AddNods("", "Top"));
    std::vector<std::string> keys;
    EXPECT_EQ(x.m_F_n_GetChildKey("NVR", keys), 1);
    EXPECT_EQ(x.m_F_n_SelectChildNodes("/root/Camera"), 0);   // created, no children
    EXPECT_EQ(x.m_F_s_GetXML(),
              "<root><A><B/></A><C><D n=\"over\"/></C><NVR><N001/></NVR><Top/><Camera/></root>");

    // Empty required arguments fail without touching the document.
    const std::string before = x.m_F_s_GetXML();
    EXPECT_EQ(x.m_F_n_GetText("", out, "d"), 0);
    EXPECT_EQ(x.m_F_n_SetText("", "t"), 0);
    EXPECT_FALSE(x.m_F_b_SetValue("A", "", "v"));
    EXPECT_FALSE(x.m_F_b_AddNods("A", ""));
    EXPECT_FALSE(x.m_F_b_RemoveNods("", "A"));
    EXPECT_FALSE(x.m_F_b_RenameNods("", "A", "B"));
    EXPECT_EQ(x.m_F_n_GetChildKey("", keys), 0);
    EXPECT_EQ(x.m_F_n_SelectChildNodes(""), 0);
    EXPECT_EQ(x.m_F_s_GetXML(), before);
}

TEST(CXmlObj, TextReplacesEveryChildAndCollectsNestedText) {
    CXmlObj x = loaded("<root><E a='1'>one<F>two</F><!--c--></E></root>");
    std::string out;
    EXPECT_EQ(x.m_F_n_GetText("E", out, ""), 6);
    EXPECT_EQ(out, "onetwo");
    EXPECT_EQ(x.m_F_n_SetText("E", "new <&> text"), 1);
    EXPECT_EQ(x.m_F_s_GetXML(), "<root><E a=\"1\">new &lt;&amp;&gt; text</E></root>");
    EXPECT_EQ(x.m_F_n_GetText("E", out, ""), 12);
    EXPECT_EQ(out, "new <&> text");
}

TEST(CXmlObj, IntegerConversion) {
    CXmlObj x = loaded("<root/>");
    struct Case { const char* value; int32_t viaObject; int32_t viaNode; };
    const Case cases[] = {
        {"", 9, 0},           {"abc", 0, 0},          {"  42abc", 42, 42},    {"-7", -7, -7},
        {"+3", 3, 3},         {"99999999999", INT_MAX, INT_MAX},     {"-99999999999", INT_MIN, INT_MIN},
        {"- 1", 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(x.m_F_b_SetValue("V", "n", c.value));
        EXPECT_EQ(x.m_F_n_GetValueInt("V", "n", 9), c.viaObject) << c.value;
        auto list = x.m_S_SelectNodesByKey("/root/V");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(CXmlObj::s_F_n_GetNodeValInt(list->m_F_p_GetItem(0), "n", 9), c.viaNode) << c.value;
    }
    EXPECT_EQ(x.m_F_n_GetValueInt("V", "missing", 9), 9);
    EXPECT_EQ(CXmlObj::s_F_n_GetNodeValInt(pugi::xml_node(), "n", 9), 9);
    std::string out;
    CXmlObj::s_S_GetNodeVal(pugi::xml_node(), "n", out, "d");
    EXPECT_EQ(out, "d");
}

TEST(CXmlObj, RenameMovesTheElementToTheEndWithAttributesAndLeadingElements) {
    CXmlObj x = loaded("<root><Camera><Cam000/><Cam001 IP='1.2.3.4' Port='80'><S a='1'/><T/></Cam001>"
                       "<Cam002/></Camera></root>");
    ASSERT_TRUE(x.m_F_b_RenameNods("/root/Camera", "Cam001", "Switch"));
    EXPECT_EQ(x.m_F_s_GetXML(), "<root><Camera><Cam000/><Cam002/><Switch IP=\"1.2.3.4\" Port=\"80\">"
                                "<S a=\"1\"/><T/></Switch></Camera></root>");

    // Swapping two siblings through "Switch", as the callers do.
    ASSERT_TRUE(x.m_F_b_RenameNods("/root/Camera", "Cam000", "Tmp"));
    ASSERT_TRUE(x.m_F_b_RenameNods("/root/Camera", "Cam002", "Cam000"));
    ASSERT_TRUE(x.m_F_b_RenameNods("/root/Camera", "Tmp", "Cam002"));
    std::vector<std::string> keys;
    x.m_F_n_GetChildKey("Camera", keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"Switch", "Cam000", "Cam002"}));

    // A first child that is text stops the move: the new element gets the attributes only.
    CXmlObj y = loaded("<root><P><Old k='v'>text<Child/></Old></P></root>");
    ASSERT_TRUE(y.m_F_b_RenameNods("P", "Old", "New"));
    EXPECT_EQ(y.m_F_s_GetXML(), "<root><P><New k=\"v\"/></P></root>");

    // A missing old name still makes the new child; a missing parent fails; equal names keep it.
    ASSERT_TRUE(y.m_F_b_RenameNods("P", "Absent", "Made"));
    EXPECT_FALSE(y.m_F_b_RenameNods("Q", "New", "X"));
    ASSERT_TRUE(y.m_F_b_RenameNods("P", "New", "New"));
    EXPECT_EQ(y.m_F_s_GetXML(), "<root><P><New k=\"v\"/><Made/></P></root>");

    EXPECT_TRUE(y.m_F_b_RemoveNods("P", "New"));
    EXPECT_FALSE(y.m_F_b_RemoveNods("P", "New"));
    EXPECT_FALSE(y.m_F_b_RemoveNods("P", ".."));   // only a child is removed
    EXPECT_EQ(y.m_F_s_GetXML(), "<root><P><Made/></P></root>");
}

TEST(CXmlObj, ChildKeysAndSelections) {
    CXmlObj x = loaded("<root><L>t<A v='1'/><!--c--><B/><A v='3'/></L><IPC/><X><IPC/></X></root>");
    std::vector<std::string> keys{"kept"};
    EXPECT_EQ(x.m_F_n_GetChildKey("L", keys), 6);
    EXPECT_EQ(keys, (std::vector<std::string>{"kept", "#text", "A", "#comment", "B", "A"}));
    EXPECT_EQ(x.m_F_n_GetChildKey("Missing", keys), 6);

    ASSERT_EQ(x.m_F_n_SelectChildNodes("L"), 3);
    std::string value, name;
    struct Case { int32_t index; int32_t result; const char* value; const char* name; };
    const Case cases[] = {{0, 1, "1", "A"}, {1, 0, "", "B"}, {2, 1, "3", "A"}, {3, 0, "", "-"},
                          {-1, 0, "", "-"}};
    for (const Case& c : cases) {
        name = "-";
        value = "junk";
        EXPECT_EQ(x.m_F_n_GetSelectedChildItemAttr(c.index, "v", value, name), c.result) << c.index;
        EXPECT_EQ(value, c.value) << c.index;
        EXPECT_EQ(name, c.name) << c.index;
    }

    // A removed element drops out of the selection instead of being read after it was freed.
    ASSERT_TRUE(x.m_F_b_RemoveNods("L", "A"));
    EXPECT_EQ(x.m_F_n_GetSelectedChildItemAttr(0, "v", value, name), 0);
    EXPECT_EQ(x.m_F_n_GetSelectedChildItemAttr(2, "v", value, name), 1);
    EXPECT_EQ(value, "3");

    // Node lists select from the document node and keep their document after a reload.
    auto list = x.m_S_SelectNodesByKey("/root//IPC");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_F_n_GetLength(), 2u);
    EXPECT_EQ(x.m_S_SelectNodesByKey("/root/IPC")->m_F_n_GetLength(), 1u);
    EXPECT_EQ(x.m_S_SelectNodesByKey("IPC")->m_F_n_GetLength(), 0u);
    EXPECT_EQ(x.m_S_SelectNodesByKey("/root/[")->m_F_n_GetLength(), 0u);   // not a valid selection
    ASSERT_TRUE(x.m_F_b_LoadXML("<root/>"));
    EXPECT_STREQ(list->m_F_p_GetItem(1).name(), "IPC");
    EXPECT_FALSE(list->m_F_p_GetItem(2));
}

TEST(CXmlObj, InvalidNamesFailAndLeaveTheDocumentUnchanged) {
    CXmlObj x = loaded("<root><A/></root>");
    const std::string before = x.m_F_s_GetXML();
    std::string out;
    EXPECT_FALSE(x.m_F_b_SetValue("A", "1bad", "v"));
    EXPECT_FALSE(x.m_F_b_SetValue("A", "a b", "v"));
    EXPECT_FALSE(x.m_F_b_SetValue("New/x y", "a", "v"));
    EXPECT_FALSE(x.m_F_b_SetValue("A[", "a", "v"));
    EXPECT_FALSE(x.m_F_b_AddNods("New", "<x>"));
    EXPECT_FALSE(x.m_F_b_AddNods("New\xC3", "x"));   // not UTF-8
    EXPECT_FALSE(x.m_F_b_RenameNods("/root", "A", "9"));
    EXPECT_EQ(x.m_F_n_SetText("New/-x", "t"), 0);
    EXPECT_EQ(x.m_F_n_GetText("New/ x", out, "d"), 0);
    EXPECT_EQ(out, "d");
    EXPECT_EQ(x.m_F_n_SelectChildNodes("New/@a"), 0);
    EXPECT_EQ(x.m_F_s_GetXML(), before);

    // Names outside ASCII are names all the same.
    EXPECT_TRUE(x.m_F_b_SetValue("Kamera\xC3\xA9", "n\xC3\xA4me", "\xE6\x97\xA5"));
    EXPECT_EQ(x.m_F_s_GetValue("/root/Kamera\xC3\xA9", "n\xC3\xA4me", ""), "\xE6\x97\xA5");
}

TEST(CXmlObj, CopiesShareTheDocumentButNotTheOpenFlag) {
    CXmlObj a = loaded("<root/>");
    CXmlObj b(a);
    ASSERT_TRUE(b.m_F_b_SetValue("X", "v", "1"));
    EXPECT_EQ(a.m_F_s_GetValue("X", "v", ""), "1");
    b.m_F_b_Close();
    EXPECT_TRUE(a.m_F_b_IsOpen());
    CXmlObj c;
    c = a;
    ASSERT_TRUE(a.m_F_b_LoadXML("<root/>"));   // a gets a new document; c keeps the old one
    EXPECT_EQ(c.m_F_s_GetValue("X", "v", ""), "1");
    EXPECT_EQ(a.m_F_s_GetValue("X", "v", "none"), "none");
}

TEST(CXmlObj, MalformedTextsAndUnreadableFilesGiveFalseAndAClosedObject) {
    const std::string bad[] = {"<a>", "<a/><b/>", "<a/>text", "", "<!-- c -->", "<1a/>",
                               "<a x='1>", "<a></b>", std::string("<a>\0</a>", 8)};
    for (const std::string& text : bad) {
        CXmlObj x = loaded("<root a='1'/>");
        EXPECT_FALSE(x.m_F_b_LoadXML(text)) << text;
        EXPECT_FALSE(x.m_F_b_IsOpen());
        EXPECT_EQ(x.m_F_s_GetValue("/root", "a", "d"), "d");
        EXPECT_EQ(x.m_F_s_GetXML(), "");
    }
    CXmlObj x;
    EXPECT_FALSE(x.m_F_b_LoadXMLFile(tempFile("missing.xml")));
    EXPECT_FALSE(x.m_F_b_LoadXMLFile(dud::test::tempDir()));
    EXPECT_FALSE(x.m_F_b_LoadXMLFile("http://127.0.0.1:1/system.xml"));
    EXPECT_FALSE(x.m_F_b_LoadXMLFile(""));
    writeBytes(tempFile("bad.xml"), "<root><A></root>");
    EXPECT_FALSE(x.m_F_b_LoadXMLFile(tempFile("bad.xml")));
    EXPECT_FALSE(x.m_F_b_IsOpen());
}

// Only a regular file is read. A folder's reported size once became an allocation of 2^63 bytes and
// a FIFO nobody writes held the load for ever; each is refused before it is read, with the line every
// failed load gives, and the object is left closed. Should a load wait on the FIFO anyway, a writer
// is opened after a long while to free it, so the test ends either way.
TEST(CXmlObj, OnlyARegularFileLoadsAndALinkToOneStillDoes) {
    const std::string dir = tempFile("kinds");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
    const std::string fifo = dir + "/fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeBytes(dir + "/good.xml", "<root><A v='1'/></root>");
    ASSERT_EQ(::symlink("good.xml", (dir + "/link.xml").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (dir + "/link-folder.xml").c_str()), 0);
    ASSERT_EQ(::symlink("fifo.xml", (dir + "/link-fifo.xml").c_str()), 0);

    for (const std::string& path : {dir + "/folder", dir + "/link-folder.xml", fifo, dir + "/link-fifo.xml",
                                    std::string("/dev/null"), std::string("/dev/zero")}) {
        CXmlObj x = loaded("<root a='1'/>");
        testing::internal::CaptureStderr();
        auto load = std::async(std::launch::async, [&x, &path] { return x.m_F_b_LoadXMLFile(path); });
        const bool finished = load.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!finished) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        const bool result = load.get();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(finished) << path << ": the load waited";
        EXPECT_FALSE(result) << path;
        EXPECT_FALSE(x.m_F_b_IsOpen()) << path;
        EXPECT_EQ(x.m_F_s_GetValue("/root", "a", "d"), "d") << path;
        EXPECT_EQ(err, "CXmlObj: cannot load " + path + ": not a regular file\n") << path;
    }

    CXmlObj linked;
    ASSERT_TRUE(linked.m_F_b_LoadXMLFile(dir + "/link.xml"));
    EXPECT_EQ(linked.m_F_n_GetValueInt("/root/A", "v", 0), 1);
}

TEST(CXmlObj, FilesInUtf8AndUtf16LoadAndSaveKeepsTheDeclaredEncoding) {
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"plain.xml", "<root><L str='caf\xC3\xA9'/></root>"},
        {"bom8.xml", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><L str='caf\xC3\xA9'/></root>"},
        {"le.xml", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><root><L str='caf@'/></root>", false)},
        {"be.xml", utf16("<root>\n  <L str='caf@'/>\n</root>", true)},
    };
    for (const Case& c : cases) {
        writeBytes(tempFile(c.name), c.bytes);
        CXmlObj x;
        ASSERT_TRUE(x.m_F_b_LoadXMLFile(tempFile(c.name))) << c.name;
        EXPECT_EQ(x.m_F_s_GetValue("/root/L", "str", ""), "caf\xC3\xA9") << c.name;
    }

    // Saved with an empty path to where it came from, in the encoding its declaration names.
    CXmlObj x;
    ASSERT_TRUE(x.m_F_b_LoadXMLFile("file://" + tempFile("le.xml")));
    ASSERT_TRUE(x.m_F_b_SetValue("/root/L", "n", "1"));
    ASSERT_TRUE(x.m_F_b_Save(""));
    EXPECT_EQ(readBytes(tempFile("le.xml")),
              utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><root><L str=\"caf@\" n=\"1\"/></root>", false));

    // A relative path is kept as the absolute one: a later change of folder does not move the save.
    const std::string folder = dud::test::tempDir() + "/rel";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    writeBytes(folder + "/a:b.xml", "<root/>");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    CXmlObj rel;
    const bool relLoaded = rel.m_F_b_LoadXMLFile("a:b.xml");
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_TRUE(relLoaded);
    ASSERT_TRUE(rel.m_F_b_SetValue("", "k", "1"));
    ASSERT_TRUE(rel.m_F_b_Save(""));
    EXPECT_EQ(readBytes(folder + "/a:b.xml"), "<root k=\"1\"/>");

    CXmlObj y = loaded("<root><A v='\xC3\xA9'/></root>");
    EXPECT_FALSE(y.m_F_b_Save(""));   // loaded from text: no place of its own
    const std::string path = tempFile("out.xml");
    EXPECT_FALSE(std::ifstream(path).good());
    ASSERT_TRUE(y.m_F_b_Save(path));
    EXPECT_EQ(readBytes(path), "<root><A v=\"\xC3\xA9\"/></root>");
    EXPECT_FALSE(y.m_F_b_Save(tempFile("no/such/folder/out.xml")));

    // A target that cannot be written is left as it was.
    ::chmod(dud::test::tempDir().c_str(), 0500);
    ASSERT_TRUE(y.m_F_b_SetValue("A", "v", "changed"));
    const bool saved = y.m_F_b_Save(path);
    ::chmod(dud::test::tempDir().c_str(), 0700);
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(readBytes(path), "<root><A v=\"\xC3\xA9\"/></root>");
    }
}

// Non-ASCII element and attribute names and values survive any number of load, change, save
// cycles, whether the document comes as text (always ours, UTF-8) or from a file in the encoding
// its declaration names; the file keeps that encoding.
TEST(CXmlObj, NonAsciiTextSurvivesLoadChangeSaveCyclesWhateverTheDeclaration) {
    struct Case { const char* name; const char* declaration; std::string (*encode)(const std::string& utf8); };
    const Case cases[] = {
        {"utf8", "UTF-8", [](const std::string& s) { return s; }},
        {"utf16", "UTF-16",
         [](const std::string& s) {
             const std::u16string u = QString::fromStdString(s).toStdU16String();
             std::string out = "\xFF\xFE";
             for (char16_t c : u)
                 out += std::string {char(c & 0xFF), char(c >> 8)};
             return out;
         }},
        {"latin1", "ISO-8859-1", [](const std::string& s) { return QString::fromStdString(s).toLatin1().toStdString(); }},
    };
    const std::string cafe = "Caf\xC3\xA9";   // UTF-8
    for (const Case& c : cases) {
        const std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + c.declaration +
                                "\"?><root><" + cafe + " Nom\xC3\xA9=\"" + cafe + "\">" + cafe + "</" + cafe + "></root>";
        const std::string path = tempFile(std::string("cycle_") + c.name + ".xml");

        // As text (the environment object loads system.xml this way), then saved to a file.
        CXmlObj text = loaded(doc);
        EXPECT_EQ(text.m_F_s_GetValue(cafe, "Nom\xC3\xA9", ""), cafe) << c.name;
        ASSERT_TRUE(text.m_F_b_SetValue(cafe, "n", "0"));
        ASSERT_TRUE(text.m_F_b_Save(path)) << c.name;
        EXPECT_EQ(readBytes(path).substr(0, 4), c.encode("<?xm").substr(0, 4)) << c.name;

        for (int cycle = 1; cycle <= 3; ++cycle) {
            CXmlObj file;
            ASSERT_TRUE(file.m_F_b_LoadXMLFile(path)) << c.name << " " << cycle;
            // Through the text again, as the environment object does with the file it read.
            CXmlObj again = loaded(file.m_F_s_GetXML());
            for (CXmlObj* x : {&file, &again}) {
                EXPECT_EQ(x->m_F_s_GetValue(cafe, "Nom\xC3\xA9", ""), cafe) << c.name << " " << cycle;
                EXPECT_EQ(x->m_F_n_GetValueInt(cafe, "n", -1), cycle - 1) << c.name << " " << cycle;
                std::string body;
                x->m_F_n_GetText(cafe, body, "");
                EXPECT_EQ(body, cafe) << c.name << " " << cycle;
            }
            ASSERT_TRUE(again.m_F_b_SetValue(cafe, "n", cycle));
            ASSERT_TRUE(again.m_F_b_Save(path));
        }
        // The file is in its declared encoding, byte for byte.
        EXPECT_EQ(readBytes(path),
                  c.encode(std::string("<?xml version=\"1.0\" encoding=\"") + c.declaration + "\"?><root><" +
                           cafe + " Nom\xC3\xA9=\"" + cafe + "\" n=\"3\">" + cafe + "</" + cafe + "></root>"))
            << c.name;
    }
}

TEST(CXmlObj, RandomAndTruncatedBytesNeverCrashTheLoader) {
    const std::string good =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE root><root a=\"1\"><NVR><N001 IP=\"1.2.3.4\" "
        "Pwd=\"AB12\">text<![CDATA[x<y]]></N001><!-- c --></NVR><?pi x?><E>&amp;&#233;&lt;</E></root>";
    std::mt19937 rng(20261214);
    std::vector<std::string> inputs;
    for (size_t n = 0; n <= good.size(); ++n)
        inputs.push_back(good.substr(0, n));
    for (int i = 0; i < 400; ++i) {
        std::string s = good;
        for (int k = 0; k < 1 + i % 8; ++k)
            s[rng() % s.size()] = char(rng());
        inputs.push_back(s);
        std::string noise(rng() % 64, '\0');
        for (char& c : noise)
            c = char(rng());
        inputs.push_back(noise);
        inputs.push_back(utf16("<root><A b='@'/></root>", i % 2).substr(0, rng() % 48));
    }
    inputs.push_back(std::string(100000, '<'));
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<NVR>";
    inputs.push_back("<root>" + deep + "x");   // unclosed, far too deep for any stack
    for (int i = 0; i < 100000; ++i)
        deep += "</NVR>";
    inputs.push_back("<root>" + deep + "</root>");
    int parsed = 0;
    for (const std::string& in : inputs) {
        CXmlObj x;
        if (!x.m_F_b_LoadXML(in)) {
            EXPECT_FALSE(x.m_F_b_IsOpen());
            continue;
        }
        ++parsed;
        std::string out;
        x.m_F_n_GetValue("/root/NVR/N001", "IP", out, "");
        x.m_F_n_GetText("NVR/N001", out, "");
        x.m_F_n_GetText("NVR", out, "");
        x.m_F_n_SelectChildNodes("NVR");
        CXmlObj again;
        EXPECT_TRUE(again.m_F_b_LoadXML(x.m_F_s_GetXML())) << x.m_F_s_GetXML();
    }
    EXPECT_GT(parsed, 0);
}
