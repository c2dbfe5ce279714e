/*
 * Gives setup pages their link to the recorder object and hands out its documents, testing on
 * every call that the document is open, so callers must handle null each time.
 */
#include "RecorderPage.h"

#include <devices/CWndNvrEmbedded.h>

#include <common/CXmlObj.h>

namespace dud::devices {

RecorderPage::RecorderPage(CWndNvrEmbedded* pNvrEmbedded, const char* className)
    : m_pNvrEmbedded(pNvrEmbedded), m_pEnvObj(pNvrEmbedded ? pNvrEmbedded->m_F_p_GetEnv() : nullptr) {
    setObjectName(QString::fromLatin1(className));
}

RecorderPage::~RecorderPage() = default;

CXmlObj* RecorderPage::openDocument(CXmlObj* (CWndNvrEmbedded::*get)()) const {
    CXmlObj* doc = m_pNvrEmbedded ? (m_pNvrEmbedded->*get)() : nullptr;
    return doc && doc->m_F_b_IsOpen() ? doc : nullptr;
}

} // namespace dud::devices
