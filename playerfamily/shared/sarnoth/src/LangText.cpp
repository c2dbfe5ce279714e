/*
 * Maps language document names to numeric ids and back, loads a language document from the Qt
 * resources, and finds numbered texts in language files. A text lookup first settles the file
 * name, from the argument or the registry, then turns it into a path and reads the text there.
 * When that gives nothing, the same lookup runs once more on the English file.
 */
#include <sarnoth/LangText.h>

#include <oskavel/MyFunc.h>
#include <oskavel/MyReg.h>
#include <sarnoth/CMyRegKey.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace {

// The position is the id: entry i has id 10000 + i, so lang_polish.xml at index 4 is 10004.
// Reordering the list would change the meaning of existing ids.
constexpr std::array<const char*, 13> kLangXmlNames = {
    "lang_english.xml",    "lang_traditional_chinese.xml", "lang_simplified_chinese.xml",
    "lang_portuguese.xml", "lang_polish.xml",              "lang_greece.xml",
    "lang_spanish.xml",    "lang_german.xml",              "lang_czech.xml",
    "lang_korean.xml",     "lang_russian.xml",             "lang_thai.xml",
    "lang_slovak.xml"};
constexpr unsigned kFirstLangId = 10000;

std::string lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// Searches for the known name inside the lowercased text, so a full path matches too; null and
// unknown names give the first id.
unsigned gLib_F_n_XmlNameToID(const char* fileName) {
    const std::string name = lower(fileName ? fileName : "");
    for (size_t i = 0; i < kLangXmlNames.size(); ++i)
        if (name.find(kLangXmlNames[i]) != std::string::npos)
            return kFirstLangId + static_cast<unsigned>(i);
    return kFirstLangId;
}

const char* gLib_F_s_XmlIDToName(unsigned id) {
    if (id < kFirstLangId || id >= kFirstLangId + kLangXmlNames.size())
        return kLangXmlNames[0];
    return kLangXmlNames[id - kFirstLangId];
}

bool gLib_F_b_GetLangXml(unsigned id, MyLib::CXmlObj* doc) {
    if (!doc)
        return false;
    QFile file(QStringLiteral(":/sarnoth/lang/%1.xml").arg(id & 0xFFFF));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return false;
    // Two zero bytes end the text for either width.
    bytes.append(2, '\0');
    // UTF-16 text: the size less 4 leaves out the mark and the two added zeros, so 10 bytes hold 3
    // characters.
    if (bytes.startsWith("\xFF\xFE")) {
        // Qt resources are not aligned for char16_t: copy out.
        std::u16string text((bytes.size() - 4) / 2, u'\0');
        std::memcpy(text.data(), bytes.constData() + 2, text.size() * 2);
        doc->m_F_b_LoadXML(text.c_str());
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc->m_F_b_LoadXML(MyLib::g_F_s_UTF8ToANSI(bytes.constData() + 3).c_str());
    } else {
        doc->m_F_b_LoadXML(bytes.constData());
    }
    return true;
}

namespace MyLib {

const char* const kLangEngDll = "Lang_Eng.dll";

std::string g_F_s_SafeLangDllName(const std::string& name) {
    const std::string l = lower(name);
    // Separators and ".." are refused so that the name stays a plain file name inside the chosen
    // folder.
    if (l.find(".dll") == std::string::npos || l.find('/') != std::string::npos ||
        l.find('\\') != std::string::npos || l.find("..") != std::string::npos)
        return kLangEngDll;
    return l;
}

std::string g_F_s_GetLangDllName(const char*) {
    const std::string chosen = CMyRegKey().m_F_s_ReadSZ("Parameter\\Lang", "Current", "");
    return chosen.empty() ? kLangEngDll : g_F_s_SafeLangDllName(chosen);
}

namespace {
std::string pathOf(const std::string& dll, const char* folder) {
    // The folder is joined as it stands, so it must end with its separator.
    if (folder && *folder)
        return std::string(folder) + dll;
    INI ini;
    g_S_GetINI(dll.c_str(), &ini);
    return ini.m_strFile;
}
} // namespace

int g_F_n_LoadString(int id, char* buffer, int size, const char* dll, const char* folder) {
    const std::string given = lower(dll ? dll : "");
    const std::string name = given.find(".dll") == std::string::npos ? g_F_s_GetLangDllName()
                                                                     : g_F_s_SafeLangDllName(given);
    // Zero means no text was found, which leads to the English file; other results return at once.
    const int n = g_F_n_LoadDllString(id, buffer, size, pathOf(name, folder).c_str());
    if (n != 0)
        return n;
    return g_F_n_LoadDllString(id, buffer, size, pathOf(kLangEngDll, folder).c_str());
}

int g_F_n_LoadString(int id, std::string& out, const char* dll, const char* folder) {
    // Texts reach the string through this buffer, so its 500 bytes limit their length.
    char buffer[500] = {};
    const int n = g_F_n_LoadString(id, buffer, sizeof buffer, dll, folder);
    out = n > 0 ? buffer : "";
    return n;
}

} // namespace MyLib
