/*
 * Checks how a recorder's settings travel between a RecorderEntry and the attributes of its
 * element under /root/NVR. The tests build small documents in memory, then write an entry and look
 * at the raw attributes, or read one back and compare the structs. Reading takes a set of caller's
 * defaults, which fill in for attributes that are absent, while an attribute that is present but
 * damaged follows rules of its own. The password is the one field whose stored text differs in
 * form from its value, since it is enciphered on the way in.
 */
#include <consoleshared/RecorderEntry.h>

#include <consoleshared/CWinAES_DUD.h>

#include <common/CXmlObj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dud::consoleshared;

namespace {

// The text goes in unescaped, so it must already be well-formed XML. EXPECT_TRUE does not stop the
// test: after a failed load the document is still returned and later checks fail as well.
CXmlObj documentWith(const std::string& recorders) {
    CXmlObj doc;
    EXPECT_TRUE(doc.m_F_b_LoadXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><NVR>" + recorders +
                                  "</NVR></root>"));
    return doc;
}

// The attribute names of the element `key`, in document order.
std::vector<std::string> attributeOrder(const CXmlObj& doc, const std::string& key) {
    std::vector<std::string> names;
    for (const pugi::xml_attribute& a : doc.m_F_o_GetElement(recorderEntryPath(key)).attributes())
        names.push_back(a.name());
    return names;
}

// Gives each field a value that differs from a fresh entry's, so a field lost in writing or
// reading shows up in the comparison.
RecorderEntry fullEntry() {
    RecorderEntry e;
    // The characters &, < and > must be escaped in an attribute and come back unescaped.
    e.name = "Gate & <Yard>";
    e.type = 1;
    e.dstType = 2;
    e.ip = "10.0.0.7";
    e.kirv = "4711";
    // Only the KIRV text is stored and the number is derived from it on reading, so the two must
    // agree here or the round trip could not compare equal.
    e.kirvNumber = 4711;
    e.streamType = 2;
    e.httpPort = RecorderPort::of(8080);
    e.rtspPort = RecorderPort::of(1554);
    e.playbackPort = RecorderPort::of(9866);
    e.user = "operator";
    // Holds a two-byte UTF-8 character and quotes, so both the cipher and the XML writer meet more
    // than plain ASCII.
    e.password = "p\xC3\xA4ss \"word\"";
    e.model = "M-16";
    e.defaultModel = "M-16E";
    e.mac = "00:1A:2B:3C:4D:5E";
    e.camCount = 16;
    e.remark = "north side";
    return e;
}

// Stands as the callback in RecorderEntryDefaults that picks a user name from the recorder type
// when UID is absent.
std::string typeUser(int32_t type) { return type == 1 ? "admin" : "pcuser"; }

} // namespace

TEST(RecorderEntry, EveryFieldRoundTripsWithThePasswordStoredEnciphered) {
    CXmlObj doc = documentWith("<N003 Div00=\"000:001\"><C000 Name=\"Cam\"/></N003>");
    const RecorderEntry written = fullEntry();
    ASSERT_TRUE(writeRecorderEntry(doc, recorderKey(3), written));

    // Whatever the caller's defaults, stored values read back as written.
    const RecorderEntryDefaults anyDefaults[] = {{}, {-1, 1, 0, 0, 0, typeUser}};
    for (const RecorderEntryDefaults& defaults : anyDefaults)
        EXPECT_EQ(readRecorderEntry(doc, "N003", defaults), written);

    const std::string stored = doc.m_F_s_GetValue("/root/NVR/N003", "PWD", "");
    // Enciphering again and comparing works only because the same password gives the same stored
    // text each time.
    EXPECT_EQ(stored, CWinAES_DUD::s_F_s_Encrypt(written.password));
    // Searches for the plain ASCII part alone: a leaked password could have its quotes escaped,
    // and a search for the full text would then miss it.
    EXPECT_EQ(doc.m_F_s_GetXML().find("word"), std::string::npos);
    EXPECT_EQ(doc.m_F_s_GetValue("/root/NVR/N003", "HttpPort", ""), "8080");
    EXPECT_EQ(doc.m_F_s_GetValue("/root/NVR/N003", "StreamType", ""), "2");
    // The attribute already there keeps its place; the cameras stay.
    EXPECT_EQ(attributeOrder(doc, "N003"),
              (std::vector<std::string>{"Div00", "Name", "Type", "DstType", "IP", "KIRV", "StreamType", "HttpPort",
                                        "RtspPort", "PlayBackPort", "UID", "PWD", "Model", "DstModel", "MAC",
                                        "CamCount", "Remark"}));
    EXPECT_EQ(doc.m_F_s_GetValue("/root/NVR/N003/C000", "Name", ""), "Cam");
}

TEST(RecorderEntry, WritesTheFieldsTheCallerNamesInItsOrder) {
    CXmlObj doc = documentWith("");
    RecorderEntry found;
    found.name = "Found";
    found.type = 1;
    found.ip = "192.168.1.9";
    found.httpPort = RecorderPort::of(80);
    found.rtspPort = RecorderPort::of(554);
    found.kirv = "0";
    found.user = "admin";
    found.password = "s3cret!";
    // CamCount and PlayBackPort are listed though never set above, and are written all the same.
    // HttpPort, RtspPort and UID are set but not listed, so they get no attribute.
    constexpr RecorderField order[] = {RecorderField::Name,     RecorderField::CamCount,     RecorderField::Type,
                                       RecorderField::IP,       RecorderField::PlayBackPort, RecorderField::KIRV,
                                       RecorderField::PWD};
    ASSERT_TRUE(writeRecorderEntry(doc, "N000", found, order));
    EXPECT_EQ(attributeOrder(doc, "N000"),
              (std::vector<std::string>{"Name", "CamCount", "Type", "IP", "PlayBackPort", "KIRV", "PWD"}));
    // The fallback "missing" tells an attribute written empty from one that is not there.
    EXPECT_EQ(doc.m_F_s_GetValue("/root/NVR/N000", "PlayBackPort", "missing"), "");
    EXPECT_EQ(doc.m_F_s_GetValue("/root/NVR/N000", "KIRV", "missing"), "0");
    EXPECT_EQ(doc.m_F_s_GetValue("/root/NVR/N000", "CamCount", "missing"), "0");
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(doc.m_F_s_GetValue("/root/NVR/N000", "PWD", "")), "s3cret!");

    // Nothing was loaded into this document, so there is no tree to write into and the write
    // reports false.
    CXmlObj closed;
    EXPECT_FALSE(writeRecorderEntry(closed, "N000", found));
}

TEST(RecorderEntry, MissingAttributesTakeTheCallersDefaults) {
    struct Case {
        const char* caller;
        RecorderEntryDefaults defaults;
        int32_t type, streamType, http, rtsp, playback;
        const char* user;
    };
    // The values run type, stream type, HTTP, RTSP and playback port, then the user callback. With
    // typeUser the default type 0 gives "pcuser"; with no callback the user stays empty.
    const Case cases[] = {
        {"recorder lists", {0, 0, 0, 0, 0, nullptr}, 0, 0, 0, 0, 0, ""},
        {"setting dialog", {0, 0, 80, 554, 8866, typeUser}, 0, 0, 80, 554, 8866, "pcuser"},
        {"device layer", {-1, 1, 80, 554, 8866, nullptr}, -1, 1, 80, 554, 8866, ""},
        {"recorder pane", {0, 0, 0, 554, 8866, nullptr}, 0, 0, 0, 554, 8866, ""},
    };
    CXmlObj doc = documentWith("<N000/><N001 Type=\"1\"/>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        // An entry without attributes, and no entry at all.
        for (const char* key : {"N000", "N005"}) {
            const RecorderEntry e = readRecorderEntry(doc, key, c.defaults);
            EXPECT_EQ(e.type, c.type);
            EXPECT_EQ(e.streamType, c.streamType);
            // An absent port equals RecorderPort::of(default), text included. A port attribute
            // that is present but empty differs: it keeps its empty text beside the default
            // number.
            EXPECT_EQ(e.httpPort, RecorderPort::of(c.http));
            EXPECT_EQ(e.rtspPort, RecorderPort::of(c.rtsp));
            EXPECT_EQ(e.playbackPort, RecorderPort::of(c.playback));
            EXPECT_EQ(e.user, c.user);
            EXPECT_EQ(e.name, "");
            EXPECT_EQ(e.dstType, 0);
            EXPECT_EQ(e.kirv, "");
            EXPECT_EQ(e.kirvNumber, 0);
            EXPECT_EQ(e.password, "");
            EXPECT_EQ(e.camCount, 0);
        }
    }
    // The user's default follows the stored type.
    EXPECT_EQ(readRecorderEntry(doc, "N001", {0, 0, 80, 554, 8866, typeUser}).user, "admin");
    // A document that was never loaded reads just like one without the entry.
    CXmlObj notLoaded;
    EXPECT_EQ(readRecorderEntry(notLoaded, "N000", {}), readRecorderEntry(doc, "N005", {}));
}

TEST(RecorderEntry, DamagedValuesReadAsTheSystemReadsDecimalsAndBadCipherTextAsNoPassword) {
    struct Case {
        const char* attributes;
        RecorderEntry (*expected)();
    };
    // The stream type defaults to 1, not 0, so a value that fell back to the default can be told
    // from text that read as 0.
    const RecorderEntryDefaults defaults {0, 1, 80, 554, 8866, nullptr};
    // Shared by the three password cases: UID is still read when PWD is rejected, and the rest
    // take their defaults. It captures nothing, so it converts to the plain function pointer in
    // Case.
    constexpr auto kOnlyUser = [] {
        RecorderEntry e;
        e.streamType = 1;
        e.httpPort = RecorderPort::of(80);
        e.rtspPort = RecorderPort::of(554);
        e.playbackPort = RecorderPort::of(8866);
        e.user = "u";
        return e;
    };
    // The last password has an even number of digits, all hexadecimal, so the length and digit
    // checks alone would let it through.
    const Case cases[] = {
        // Empty ports keep their empty text (written back as they stood) and read as the default.
        {R"(HttpPort="" RtspPort="" PlayBackPort="")",
         [] {
             RecorderEntry e;
             e.streamType = 1;
             e.httpPort = {"", 80};
             e.rtspPort = {"", 554};
             e.playbackPort = {"", 8866};
             return e;
         }},
        // Text that is not a number reads as 0 and keeps its text; leading digits count.
        {R"(Type="x" StreamType="9z" HttpPort=" 81x" RtspPort="port" KIRV="12ab" CamCount="-3")",
         [] {
             RecorderEntry e;
             e.type = 0;
             e.streamType = 9;
             // The leading space is skipped and reading stops at the x, which gives 81, while the
             // text keeps both. RtspPort="port" gives 0, not the default 554, because the
             // attribute is not empty.
             e.httpPort = {" 81x", 81};
             e.rtspPort = {"port", 0};
             e.playbackPort = RecorderPort::of(8866);
             e.kirv = "12ab";
             e.kirvNumber = 12;
             // The minus sign counts and the negative value is not raised to 0.
             e.camCount = -3;
             return e;
         }},
        // A password that is not a valid stored form: odd length, not hexadecimal, a cut cipher text.
        {R"(PWD="ABC" UID="u")", kOnlyUser},
        {R"(PWD="secret!!" UID="u")", kOnlyUser},
        {R"(PWD="B4030F7D6204D9FCB9B7CB60EF67D5" UID="u")", kOnlyUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const CXmlObj doc = documentWith(std::string("<N002 ") + c.attributes + "/>");
        EXPECT_EQ(readRecorderEntry(doc, "N002", defaults), c.expected());
    }
}

// Numbers are padded with zeros to three digits: 7 gives N007, and 123 needs no padding. The path
// is built from the key, not from the number.
TEST(RecorderEntry, KeysAndPathsOfRecorderNumbers) {
    const std::pair<int32_t, const char*> cases[] = {{0, "N000"}, {7, "N007"}, {15, "N015"}, {123, "N123"}};
    for (const auto& [number, key] : cases) {
        EXPECT_EQ(recorderKey(number), key);
        EXPECT_EQ(recorderEntryPath(key), std::string("/root/NVR/") + key);
    }
}
