#pragma once
// A page of a recorder's setup sheets: it reads and edits the recorder object's documents in
// place, looks its texts up in the recorder object's language table and never owns the recorder
// object. The object name is the page's class name, so tests find a page by it.

#include <devices/PropertySheet.h>

class CEnvObj;
class CWndNvrEmbedded;

namespace dud::devices {

class VESSAMON_EXPORT RecorderPage : public PropertyPage {
public:
    RecorderPage(CWndNvrEmbedded* pNvrEmbedded, const char* className);
    ~RecorderPage() override;

protected:
    CWndNvrEmbedded* m_pNvrEmbedded = nullptr; // not owned
    CEnvObj* m_pEnvObj = nullptr;              // the recorder object's; not owned
};

} // namespace dud::devices
