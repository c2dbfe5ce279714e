#pragma once
// A page of a recorder's setup sheets: it reads and edits the recorder object's documents in
// place, looks its texts up in the recorder object's language table and never owns the recorder
// object. The object name is the page's class name, so tests find a page by it.

#include <devices/PropertySheet.h>

class CEnvObj;
class CWndNvrEmbedded;
class CXmlObj;

namespace dud::devices {

class VESSAMON_EXPORT RecorderPage : public PropertyPage {
public:
    RecorderPage(CWndNvrEmbedded* pNvrEmbedded, const char* className);
    ~RecorderPage() override;

protected:
    // The recorder object's document that `get` returns when it is open; null without a recorder
    // object or when the document is closed.
    CXmlObj* openDocument(CXmlObj* (CWndNvrEmbedded::*get)()) const;

    CWndNvrEmbedded* m_pNvrEmbedded = nullptr; // not owned
    CEnvObj* m_pEnvObj = nullptr;              // the recorder object's; not owned
};

} // namespace dud::devices
