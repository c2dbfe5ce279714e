#pragma once
// One request to a recorder run off the GUI thread. A recorder or camera request may take up to a
// minute; the GUI thread meanwhile keeps painting and stamping the console's heartbeat behind a
// modal busy state (dud::consoleshared::BusyState: wait cursor, no user input), while the caller's
// code still reads in order. Each call copies the recorder's connection record and uses an HTTP
// client of its own on the worker, so nothing of the recorder object is touched off its thread.
// Paths are given without the leading "/"; values inserted into them must already be
// percent-encoded (CHTTP::s_F_s_EncodeQueryValue). GUI thread (or a thread without a QApplication).

#include <devices/VessamonExport.h>

#include <common/CXmlObj.h>

#include <cstdint>
#include <string>

class CMemManage;
class CWndNvrBase;
struct stDef_NvrInit;

namespace dud::devices {

class VESSAMON_EXPORT RecorderRequest {
public:
    // The recorder whose record the requests use; it must outlive the calls.
    explicit RecorderRequest(const CWndNvrBase& nvr);

    // GET of a document with the recorder object's cut rule ("<root>" to "</root>"), loaded aside:
    // true when it loaded into `target`; otherwise `target` is as it was.
    bool getDocument(const std::string& path, CXmlObj* target, int32_t timeoutMs) const;
    // GET of raw bytes into `target`: the body's length, or CHTTP's negative result (-1 bad input
    // or no address, -2 no connection, -3 a failed reply, -4 refused login).
    int32_t getData(const std::string& path, CMemManage* target, int32_t timeoutMs) const;
    // POST of `body`: the reply's HTTP status (0 when it has none), or a negative result as above.
    int32_t post(const std::string& path, const std::string& body, int32_t timeoutMs) const;

private:
    const CWndNvrBase& m_rNvr;
};

} // namespace dud::devices
