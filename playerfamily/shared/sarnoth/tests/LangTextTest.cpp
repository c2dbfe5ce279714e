/*
 * Checks the two sources of interface text: the built-in XML language documents, chosen by ids
 * 10000 to 10012, and the numbered text files, chosen by file name or by a stored setting. The XML
 * tests load a document into a CXmlObj, or into the one inside a CLangXMLObj, and then compare its
 * structure or look up single texts. The numbered-text test writes its own small files to a
 * temporary folder. It also changes the "Current" language setting step by step, so the order of
 * its checks matters.
 */
#include <sarnoth/CLangXMLObj.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/LangText.h>

#include <common/CXmlObj.h>
#include <oskavel/MyReg.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <utility>

#include "BuildPaths.h"

using namespace MyLib;

namespace {
// A missing file gives an empty list rather than an error; the caller's check of the size catches
// that.
std::vector<std::string> keyList() {
    std::ifstream in(SARNOTH_KEYS);
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            keys.push_back(line);
    return keys;
}
} // namespace

TEST(LangText, NamesAndIdsMapBothWays) {
    struct Case {
        const char* name;
        unsigned id;
    };
    // Folder and letter case do not matter, and an unknown or null name falls back to English,
    // 10000. When two names occur, the result here is Czech, 10008, although Thai stands first.
    for (const Case& c : {Case {"C:\\Player\\LANG_GERMAN.XML", 10007}, Case {"lang_english.xml", 10000},
                          Case {"nothing.xml", 10000}, Case {"lang_slovak.xml", 10012},
                          Case {"lang_thai.xml+lang_czech.xml", 10008}, Case {nullptr, 10000}})
        EXPECT_EQ(gLib_F_n_XmlNameToID(c.name), c.id) << (c.name ? c.name : "null");
    EXPECT_STREQ(gLib_F_s_XmlIDToName(10009), "lang_korean.xml");
    // 9999 and 10013 lie just outside the valid range on either side and also fall back to
    // English.
    EXPECT_STREQ(gLib_F_s_XmlIDToName(9999), "lang_english.xml");
    EXPECT_STREQ(gLib_F_s_XmlIDToName(10013), "lang_english.xml");
    for (unsigned id = 10000; id <= 10012; ++id)
        EXPECT_EQ(gLib_F_n_XmlNameToID(gLib_F_s_XmlIDToName(id)), id);
}

TEST(LangText, EveryDocumentHoldsTheKeysInOrderWithTheKoreanDifference) {
    const std::vector<std::string> keys = keyList();
    // Fixes the layout checked below: 3 leading elements + 721 keys + 3 dialog texts + 4 folder
    // and save refusals = 731. Adding a key moves each later index, so these numbers have to
    // change together.
    ASSERT_EQ(keys.size(), 721u);
    for (unsigned id = 10000; id <= 10012; ++id) {
        SCOPED_TRACE(id);
        MyLib::CXmlObj doc;
        ASSERT_TRUE(gLib_F_b_GetLangXml(id, &doc));
        ASSERT_TRUE(doc.m_F_b_IsOpen());
        const auto dom = doc.m_F_r_Doc().m_F_p_GetDOC();
        const pugi::xml_node root = dom->document_element();
        EXPECT_STREQ(root.name(), "root");
        std::vector<std::string> names;
        for (pugi::xml_node n : root.children())
            names.push_back(n.name());
        // The keys of the list, the three texts the search dialogs ask for, then the folder
        // chooser's three refusals and the save field's.
        ASSERT_EQ(names.size(), 731u);
        EXPECT_EQ(names[0], "Font");
        EXPECT_EQ(names[1], "LanguageName");
        EXPECT_EQ(names[2], "LanguageNameEng");
        for (size_t i = 0; i < keys.size(); ++i) {
            // The Korean document has "Display" at this one position, so a lookup of the listed
            // key there finds nothing. Index i counts from 0 and skips the three leading elements,
            // hence names[i + 3]: key 467 is element 470.
            const std::string expected = id == 10009 && i == 467 ? "Display" : keys[i];
            ASSERT_EQ(names[i + 3], expected) << "key " << i + 1;
            ASSERT_FALSE(std::string(root.child(names[i + 3].c_str()).attribute("str").value()).empty());
        }
        EXPECT_EQ(names[724], "NoSavePath");
        EXPECT_EQ(names[725], "Continue");
        EXPECT_EQ(names[726], "NoSelReg");
        EXPECT_EQ(names[727], "FolderNotFound");
        EXPECT_EQ(names[728], "FolderNotMade");
        EXPECT_EQ(names[729], "FolderIsFile");
        EXPECT_EQ(names[730], "FolderNotFullPath");
        // The last seven elements are not in the key list, so the loop above has not checked that
        // they have a text.
        for (size_t i = 724; i < names.size(); ++i)
            EXPECT_FALSE(std::string(root.child(names[i].c_str()).attribute("str").value()).empty()) << names[i];
    }
    MyLib::CXmlObj doc;
    // An id past the last language and a null target are both reported as failure; unlike the name
    // functions, loading does not fall back to English.
    EXPECT_FALSE(gLib_F_b_GetLangXml(10013, &doc));
    EXPECT_FALSE(gLib_F_b_GetLangXml(10000, nullptr));
}

TEST(LangText, EnglishTextsOfTheKeysThePlayerAsksFor) {
    CLangXMLObj lang;
    ASSERT_TRUE(gLib_F_b_GetLangXml(10000, &lang.m_F_r_Xml()));
    struct Case {
        const char* key;
        const char* text;
    };
    for (const Case& c : {Case {"Motion_Alarm", "Motion Alarm"}, Case {"HDD_Err_Alarm", "HDD Error Alarm"},
                          Case {"SMART_Event", "HDD S.M.A.R.T"}, Case {"IVS", "Intelligent Video Analysis"},
                          Case {"SelOverMaxPlayHours", "Selected over %d hours"},
                          Case {"SelOverPlayerMaxCam", "Select over %d camera!"},
                          Case {"ResetDIVDefault", "Reset Division Default"},
                          Case {"ErrStartEndTm", "Error Start Time or End Time!"},
                          Case {"LanguageName", "English"}}) {
        std::string out;
        // The empty default makes a missing key fail the comparison. A "%d" in a text comes back
        // unexpanded, left for the caller to fill in.
        lang.m_F_n_GetLangStr(c.key, out, "");
        EXPECT_EQ(out, c.text) << c.key;
    }
}

TEST(LangText, OtherLanguagesTranslateAndTheKoreanDocumentLacksDisplayCount) {
    struct Case {
        unsigned id;
        const char* key;
        const char* text;
    };
    for (const Case& c : {Case {10007, "FullScreen", "Vollbild"}, Case {10001, "LanguageNameEng", "Traditional Chinese"},
                          Case {10010, "MotionSearch", "Поиск движения"}, Case {10009, "LanguageName", "한국어"},
                          Case {10006, "SelOverMaxPlayHours", "Seleccionadas más de %d horas"}}) {
        CLangXMLObj lang;
        ASSERT_TRUE(gLib_F_b_GetLangXml(c.id, &lang.m_F_r_Xml()));
        std::string out;
        lang.m_F_n_GetLangStr(c.key, out, "");
        EXPECT_EQ(out, c.text) << c.id << " " << c.key;
    }
    CLangXMLObj korean;
    ASSERT_TRUE(gLib_F_b_GetLangXml(10009, &korean.m_F_r_Xml()));
    std::string out;
    // A missing element gives the caller's default, not the English text.
    korean.m_F_n_GetLangStr("DisplayCount", out, "caller default");
    EXPECT_EQ(out, "caller default");
}

// The search dialogs read these keys while a language document is open; a document without them
// shows the built-in English text in every language.
TEST(LangText, EveryDocumentHasTheSearchDialogTexts) {
    struct Case {
        unsigned id;
        const char* noSavePath;
        const char* continueText;
        const char* noSelReg;
    };
    const Case cases[] = {
        {10000, "No availble record space!", "Continue", "Please select detect region!!"},
        {10001, "沒有可用的錄影空間!", "繼續", "請選擇偵測區域!!"},
        {10002, "没有可用的录像空间!", "继续", "请选择侦测区域!!"},
        {10003, "Sem espaço de gravação disponível!", "Continuar", "Selecione a região de detecção!!"},
        {10004, "Brak dostępnego miejsca na nagrania!", "Kontynuuj", "Wybierz obszar detekcji!!"},
        {10005, "Δεν υπάρχει διαθέσιμος χώρος εγγραφής!", "Συνέχεια", "Επιλέξτε περιοχή ανίχνευσης!!"},
        {10006, "¡No hay espacio de grabación disponible!", "Continuar", "¡Seleccione la región de detección!"},
        {10007, "Kein Aufnahmespeicher verfügbar!", "Fortsetzen", "Bitte Erkennungsbereich auswählen!!"},
        {10008, "Není k dispozici místo pro záznam!", "Pokračovat", "Vyberte oblast detekce!!"},
        {10009, "사용 가능한 녹화 공간이 없습니다!", "계속", "감지 영역을 선택하세요!!"},
        {10010, "Нет свободного места для записи!", "Продолжить", "Выберите область обнаружения!!"},
        {10011, "ไม่มีพื้นที่บันทึกที่ใช้ได้!", "ดำเนินการต่อ", "กรุณาเลือกพื้นที่ตรวจจับ!!"},
        {10012, "Nie je k dispozícii miesto na záznam!", "Pokračovať", "Vyberte oblasť detekcie!!"},
    };
    // One row for each id from 10000 to 10012; a new language needs a row here as well.
    ASSERT_EQ(std::size(cases), 13u);
    for (const Case& c : cases) {
        CLangXMLObj lang;
        ASSERT_TRUE(gLib_F_b_GetLangXml(c.id, &lang.m_F_r_Xml())) << c.id;
        for (const auto& [key, text] : {std::pair {"NoSavePath", c.noSavePath}, std::pair {"Continue", c.continueText},
                                         std::pair {"NoSelReg", c.noSelReg}}) {
            std::string out;
            // "missing" equals none of the expected texts, so an absent element cannot pass
            // unnoticed.
            lang.m_F_n_GetLangStr(key, out, "missing");
            EXPECT_EQ(out, text) << c.id << " " << key;
        }
    }
}

TEST(LangText, NumberedTextsFallBackToEnglishOnce) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // Each line holds a number, a tab and the text. The unnamed streams close at the end of their
    // statements, so both files are complete before the first load.
    std::ofstream(folder + "Lang_Eng.dll") << "2101\tPlay\n2102\tStop\n";
    std::ofstream(folder + "lang_ger.dll") << "2101\tAbspielen\n";
    std::string out;
    // The result is the length of the text, 9 for "Abspielen". The file on disk is lower case, so
    // the requested name has to be matched without regard to case.
    EXPECT_EQ(g_F_n_LoadString(2101, out, "Lang_Ger.DLL", folder.c_str()), 9);
    EXPECT_EQ(out, "Abspielen");
    EXPECT_EQ(g_F_n_LoadString(2102, out, "lang_ger.dll", folder.c_str()), 4);   // English
    EXPECT_EQ(out, "Stop");
    // In neither file: the result is 0 and the "Stop" left from the previous call is cleared.
    EXPECT_EQ(g_F_n_LoadString(2103, out, "lang_ger.dll", folder.c_str()), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(g_F_n_LoadString(2101, out, "../lang_ger.dll", folder.c_str()), 4);   // not a bare name
    EXPECT_EQ(out, "Play");

    // Without ".dll" the settings' choice is taken.
    EXPECT_EQ(g_F_s_GetLangDllName(), "Lang_Eng.dll");
    CMyRegKey().m_S_WriteSZ("Parameter\\Lang", "Current", "LANG_GER.dll");
    EXPECT_EQ(g_F_s_GetLangDllName(), "lang_ger.dll");
    // "german" does not end in ".dll", so the stored lang_ger.dll is used.
    EXPECT_EQ(g_F_n_LoadString(2101, out, "german", folder.c_str()), 9);
    EXPECT_EQ(out, "Abspielen");
    // A stored value with a path in it is ignored, and the default name comes back.
    CMyRegKey().m_S_WriteSZ("Parameter\\Lang", "Current", "/etc/passwd.dll");
    EXPECT_EQ(g_F_s_GetLangDllName(), "Lang_Eng.dll");
    char buffer[3];
    // "x" leads to the setting, which now yields the English file. Of "Play", two characters and
    // the terminator fit into three bytes, and the result counts the characters copied, not the
    // full length.
    EXPECT_EQ(g_F_n_LoadString(2101, buffer, sizeof buffer, "x", folder.c_str()), 2);
    EXPECT_STREQ(buffer, "Pl");
}
