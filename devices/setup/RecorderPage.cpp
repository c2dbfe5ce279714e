#include "RecorderPage.h"

#include <devices/CWndNvrEmbedded.h>

namespace dud::devices {

RecorderPage::RecorderPage(CWndNvrEmbedded* pNvrEmbedded, const char* className)
    : m_pNvrEmbedded(pNvrEmbedded), m_pEnvObj(pNvrEmbedded ? pNvrEmbedded->m_F_p_GetEnv() : nullptr) {
    setObjectName(QString::fromLatin1(className));
}

RecorderPage::~RecorderPage() = default;

} // namespace dud::devices
