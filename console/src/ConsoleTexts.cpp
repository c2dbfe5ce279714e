/*
 * Finds display texts by trying the environment's language document, then one English document
 * shared by the whole process, then the caller's default.
 */
#include "ConsoleTexts.h"

#include <consoleshared/CEnvObj.h>

#include <common/CXmlObj.h>

namespace dud::console {

namespace {

CXmlObj& english() {
    static CXmlObj doc;
    return doc;
}

// The non-empty text of `key` in `doc`.
bool lookUp(const CXmlObj& doc, const std::string& key, std::string& out) {
    // An entry with empty text counts as missing, so the next source is tried.
    return doc.m_F_b_IsOpen() && doc.m_F_n_GetValue("/root/" + key, "str", out, "") > 0;
}

} // namespace

void ConsoleTexts::setEnglish(const std::string& path) {
    // A failed load closes the document too, so texts of an earlier file do not linger.
    if (path.empty() || !english().m_F_b_LoadXMLFile(path))
        english().m_F_b_Close();
}

QString ConsoleTexts::text(const std::string& key, const char* defaultText) {
    std::string out;
    if (lookUp(CAppEnv::s_objEnv.m_F_p_GetLangXml()->m_xmlLang, key, out) || lookUp(english(), key, out))
        return QString::fromStdString(out);
    return QString::fromUtf8(defaultText);
}

} // namespace dud::console
