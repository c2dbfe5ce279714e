/*
 * Checks reading and writing of XML attributes and texts by path, with each test loading its own
 * small document from a string. Reads return the length of the text found and fall back to a
 * default, either into a string or into a sized buffer. Several checks depend on the calls before
 * them, because loading replaces the document and even a read can add elements to it.
 */
#include <oskavel/CXmlObj.h>

#include <common/CXmlObj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using XmlObj = MyLib::CXmlObj;

namespace {
// Paths leave out the root element, so "A/B" is the B inside A. Attribute e exists but is empty,
// which reads and writes treat differently from a missing one.
const char* kDoc = "<root><A><B x=\"abcdef\" e=\"\"/></A><T>text</T></root>";
}

TEST(MyLibXmlObj, LoadXmlReplacesTheDocumentAndASyntaxErrorLeavesItClosed) {
    XmlObj xml;
    ASSERT_TRUE(xml.m_F_b_LoadXML(kDoc));
    ASSERT_TRUE(xml.m_F_b_LoadXML("<root><C y=\"2\"/></root>"));
    std::string value;
    EXPECT_EQ(xml.m_F_n_GetValue("C", "y", value, ""), 1);
    EXPECT_EQ(value, "2");
    EXPECT_EQ(xml.m_F_n_GetValue("A/B", "x", value, "none"), 0);   // gone with the first text
    EXPECT_EQ(value, "none");

    EXPECT_FALSE(xml.m_F_b_LoadXML("<root><unclosed></root>"));
    EXPECT_FALSE(xml.m_F_b_IsOpen());
    EXPECT_FALSE(xml.m_F_b_LoadXML(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(xml.m_F_b_IsOpen());

    ASSERT_TRUE(xml.m_F_b_LoadXML(u"<root><W s=\"\u00e4\u4e2d\"/></root>"));
    // The UTF-16 text comes back as UTF-8 and the result counts bytes: 2 for the first character
    // and 3 for the second.
    EXPECT_EQ(xml.m_F_n_GetValue("W", "s", value, ""), 5);
    EXPECT_EQ(value, "\xC3\xA4\xE4\xB8\xAD");
}

TEST(MyLibXmlObj, BufferReadsTruncateAndLeaveTheBufferAloneForEmptyTexts) {
    XmlObj xml;
    ASSERT_TRUE(xml.m_F_b_LoadXML(kDoc));
    struct Case {
        const char* path;
        const char* attr;
        int size;
        const char* defaultText;
        int result;
        const char* buffer;
    };
    // The size includes the closing zero, so size 4 leaves room for "abc" and the result is 3. A
    // default that gets copied counts with its own length, 4 for "dflt".
    for (const Case& c : {Case {"A/B", "x", 4, "", 3, "abc"}, Case {"A/B", "x", 100, "", 6, "abcdef"},
                          Case {"A/B", "e", 100, "", 0, "untouched"},
                          Case {"A/B", "missing", 100, "dflt", 4, "dflt"},
                          Case {"A/B", "missing", 100, nullptr, 0, "untouched"},
                          Case {"A/B", "x", 0, "", 0, "untouched"}}) {
        SCOPED_TRACE(std::string(c.attr) + " size " + std::to_string(c.size));
        char buffer[100];
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(xml.m_F_n_GetValue(c.path, c.attr, buffer, c.size, c.defaultText), c.result);
        EXPECT_STREQ(buffer, c.buffer);
    }
    char small[5] = "xxxx";
    EXPECT_EQ(xml.m_F_n_GetValue("A/B", "x", nullptr, 4, ""), 0);
    EXPECT_EQ(xml.m_F_n_GetText("T", small, 3, ""), 2);
    EXPECT_STREQ(small, "te");
}

TEST(MyLibXmlObj, ReadingAnAttributeCreatesTheMissingPath) {
    XmlObj xml;
    ASSERT_TRUE(xml.m_F_b_LoadXML("<root/>"));
    std::string value;
    EXPECT_EQ(xml.m_F_n_GetValue("New/Deep", "a", value, "d"), 0);
    EXPECT_EQ(value, "d");
    // The read above returned only the default, yet it left the elements of its path in the
    // document.
    EXPECT_NE(xml.m_F_r_Doc().m_F_s_GetXML().find("<Deep"), std::string::npos);
}

TEST(MyLibXmlObj, SetValueOnlyChangesAttributesThatExistSetAttributeCreates) {
    XmlObj xml;
    ASSERT_TRUE(xml.m_F_b_LoadXML(kDoc));
    EXPECT_FALSE(xml.m_F_b_SetValue("A/B", "y", "1"));
    std::string value;
    EXPECT_EQ(xml.m_F_n_GetValue("A/B", "y", value, "absent"), 0);
    EXPECT_EQ(value, "absent");
    EXPECT_TRUE(xml.m_F_b_SetValue("A/B", "x", "new"));
    EXPECT_EQ(xml.m_F_n_GetValue("A/B", "x", value, ""), 3);
    EXPECT_EQ(value, "new");
    // An empty attribute still exists, so SetValue may fill it.
    EXPECT_TRUE(xml.m_F_b_SetValue("A/B", "e", "filled"));
    EXPECT_FALSE(xml.m_F_b_SetValue("", "x", "v"));
    EXPECT_FALSE(xml.m_F_b_SetValue("A/B", "", "v"));

    EXPECT_TRUE(xml.m_F_b_SetAttribute("A/C", "n", -42L));
    EXPECT_EQ(xml.m_F_n_GetValue("A/C", "n", value, ""), 3);
    EXPECT_EQ(value, "-42");
    // An empty path means the root element here, while SetValue refuses it.
    EXPECT_TRUE(xml.m_F_b_SetAttribute("", "top", "r"));
    EXPECT_NE(xml.m_F_r_Doc().m_F_s_GetXML().find("top=\"r\""), std::string::npos);
    EXPECT_FALSE(xml.m_F_b_SetAttribute("A", "", "v"));
}
