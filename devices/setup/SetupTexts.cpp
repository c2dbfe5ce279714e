#include "SetupTexts.h"

#include <devices/CWndNvrBase.h>

namespace dud::devices {

QString setupText(const CWndNvrBase* nvr, const char* key, const char* defaultText) {
    std::string text = defaultText;
    // Without a loaded table the lookup leaves the default in place.
    if (nvr)
        nvr->m_F_n_LoadString(key, text, defaultText);
    return QString::fromStdString(text);
}

QString setupLabel(const CWndNvrBase* nvr, const char* key, const char* defaultText) {
    return setupText(nvr, key, defaultText) + QStringLiteral(" : ");
}

} // namespace dud::devices
