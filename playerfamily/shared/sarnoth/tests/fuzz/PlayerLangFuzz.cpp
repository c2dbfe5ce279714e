// The player family's language texts over arbitrary bytes: a language file ("Lang_*.dll", lines
// "id<TAB>text", which a backup medium brings along) read by id, and a language document (the
// root's children with their "str") looked up by key.
//
// Input: byte 0 even: the rest is a language file; odd: a language document.
#include <sarnoth/CLangXMLObj.h>
#include <sarnoth/LangText.h>
#include <testsupport/ScratchFolder.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const dud::test::ScratchFolder scratch("PlayerLangFuzz");
    static const std::string folder = scratch.path() + "/";
    if (size < 1)
        return 0;
    const bool document = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!document) {
        dud::test::ScratchFolder::write(folder + "lang_fuzz.dll", data + 1, size - 1);
        for (int id : {0, 1, 100, 1000, 65535, -1}) {
            char buffer[64];
            std::memset(buffer, 0x55, sizeof buffer);
            const int n = MyLib::g_F_n_LoadString(id, buffer, sizeof buffer, "lang_fuzz.dll", folder.c_str());
            if (n < 0 || n >= int(sizeof buffer))
                std::abort();
            std::string out;
            MyLib::g_F_n_LoadString(id, out, "lang_fuzz.dll", folder.c_str());
        }
        return 0;
    }
    MyLib::CLangXMLObj lang;
    lang.m_F_r_Xml().m_F_b_LoadXML(text.c_str());
    for (const char* key : {"IDS_PLAY", "Yes", "", "a/b", "root"}) {
        std::string out;
        lang.m_F_n_GetLangStr(key, out, "default");
        char buffer[16];
        if (lang.m_F_n_GetLangStr(key, buffer, sizeof buffer, "default") >= int(sizeof buffer))
            std::abort();
    }
    return 0;
}
