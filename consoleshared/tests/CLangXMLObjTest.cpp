#include <consoleshared/CLangXMLObj.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(CLangXMLObj, KeysGiveTheFileTextOrTheDefault) {
    CLangXMLObj lang;
    std::string out;
    EXPECT_EQ(lang.m_F_n_GetLangStr("NVRManagement", out, "NVR Management"), 14);   // no file
    EXPECT_EQ(out, "NVR Management");

    ASSERT_TRUE(lang.m_xmlLang.m_F_b_LoadXML(
        "<lang><NVRManagement str='Gestion des NVR'/><NoStr other='x'/><Empty str=''/>"
        "<Page><Title str='Titre \xC3\xA9'/></Page></lang>"));
    struct Case { const char* key; const char* text; };
    const Case cases[] = {
        {"NVRManagement", "Gestion des NVR"}, {"Missing", "default"}, {"NoStr", "default"},
        {"Empty", ""}, {"Page/Title", "Titre \xC3\xA9"}, {"Bad key", "default"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lang.m_F_n_GetLangStr(c.key, out, "default"), int32_t(std::strlen(c.text))) << c.key;
        EXPECT_EQ(out, c.text) << c.key;
    }
}

TEST(CLangXMLObj, BufferFormCopiesWithTerminatorAndCutsWholeCharacters) {
    CLangXMLObj lang;
    ASSERT_TRUE(lang.m_xmlLang.m_F_b_LoadXML("<root><Yes str='Oui'/><Name str='ab\xC3\xA9'/></root>"));
    struct Case { const char* key; int32_t size; const char* def; int32_t result; const char* buffer; };
    const Case cases[] = {
        {"Yes", 8, "Yes", 3, "Oui"},     {"Yes", 4, nullptr, 3, "Oui"},
        {"Missing", 8, "Def", 3, "Def"}, {"Missing", 8, nullptr, 0, "#######"},
        {"Missing", 8, "", 0, "#######"}, {"Yes", 0, "x", 0, "#######"},
        {"Yes", -1, "x", 0, "#######"},  {"Yes", 3, nullptr, 2, "Ou"},
        {"Name", 4, nullptr, 2, "ab"},   {"Name", 5, nullptr, 4, "ab\xC3\xA9"},
    };
    for (const Case& c : cases) {
        char buffer[8];
        std::memset(buffer, '#', 7);
        buffer[7] = '\0';
        EXPECT_EQ(lang.m_F_n_GetLangStr(c.key, buffer, c.size, c.def), c.result) << c.key << c.size;
        EXPECT_STREQ(buffer, c.buffer) << c.key << c.size;
    }
    EXPECT_EQ(lang.m_F_n_GetLangStr("Yes", nullptr, 8, "x"), 0);
}

// The one rule of both programs for system.xml's "Language": a plain file name of the language
// folder, else English; never the folder itself, a path out of it or a Windows path.
TEST(LanguageFileName, APlainFileNameOrEnglish) {
    const struct {
        std::string name;
        std::string file;
    } cases[] = {
        {"lang_de.xml", "lang_de.xml"},
        {"lang_eng.xml", "lang_eng.xml"},
        {"lang_xx.xml", "lang_xx.xml"},       // no such file: the program falls back when it loads
        {"lang..de.xml", "lang..de.xml"},     // dots inside a name lead nowhere
        {"", "lang_eng.xml"},                 // the folder itself
        {".", "lang_eng.xml"},
        {"..", "lang_eng.xml"},
        {"../Language/lang_de.xml", "lang_eng.xml"},
        {"/etc/passwd", "lang_eng.xml"},
        {"sub/", "lang_eng.xml"},
        {"..\\lang_de.xml", "lang_eng.xml"},  // a Windows path
        {"x\\lang_de.xml", "lang_eng.xml"},
        {std::string("lang_de.xml\0/x", 14), "lang_eng.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dud::consoleshared::languageFileName(c.name), c.file) << '"' << c.name << '"';
}
