#pragma once
// The language texts of the player family: the thirteen built-in language documents (ids 10000
// to 10012, English first) and the numbered texts of the language files ("Lang_*.dll", UTF-8
// lines "id<TAB>text" in the program folder). A language file name from settings or a medium is
// used only when it is a bare file name holding ".dll"; anything else means English.

#include <oskavel/CXmlObj.h>
#include <sarnoth/SarnothExport.h>

#include <string>

extern "C" {
// 10000 + the position of the first table file name that the lower-cased name contains; 10000
// when none (or for null).
SARNOTH_EXPORT unsigned gLib_F_n_XmlNameToID(const char* fileName);
// The table's file name for 10000..10012, else "lang_english.xml".
SARNOTH_EXPORT const char* gLib_F_s_XmlIDToName(unsigned id);
// Loads the built-in document `id` into `doc`: true when it was found and read (whatever the
// parse gave: m_F_b_IsOpen tells), false when it is missing or empty or doc is null.
SARNOTH_EXPORT bool gLib_F_b_GetLangXml(unsigned id, MyLib::CXmlObj* doc);
}

namespace MyLib {

// The English language file, the default and the fall-back.
SARNOTH_EXPORT extern const char* const kLangEngDll;

// `name` lower-cased when it is a bare file name holding ".dll", else kLangEngDll.
SARNOTH_EXPORT std::string g_F_s_SafeLangDllName(const std::string& name);
// The language file chosen in the settings ("Parameter\Lang", "Current"); kLangEngDll when unset.
SARNOTH_EXPORT std::string g_F_s_GetLangDllName(const char* unused = nullptr);
// Text `id` of `dll` (the settings' choice when it holds no ".dll") in `folder` (the program
// folder when empty) into the buffer; once more from kLangEngDll when that gives nothing. The
// bytes copied; 0 when neither file has it.
SARNOTH_EXPORT int g_F_n_LoadString(int id, char* buffer, int size, const char* dll, const char* folder);
// The same through a 500-byte buffer; out is "" when the text was not found.
SARNOTH_EXPORT int g_F_n_LoadString(int id, std::string& out, const char* dll, const char* folder);

} // namespace MyLib
