// The LAN search's reader of a recorder's answer over an arbitrary datagram: any datagram gives
// no recorder or one with a name, an address and ports in range.
#include "recorders/CSearchDlg.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<stDef_SearchResult> r = dud::console::parseSearchReply(datagram);
    if (r && (r->m_sName.isEmpty() || r->m_nHttpPort < 0 || r->m_nHttpPort > 65535 || r->m_nRtspPort < 0 ||
              r->m_nRtspPort > 65535))
        std::abort();
    return 0;
}
