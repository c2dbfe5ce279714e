#pragma once
// Helpers of the recorder object tests: the pieces of a recorded request and a recorder object
// bound to a fake recorder.

#include <devices/CWndNvrBase.h>

#include <memory>
#include <string>

namespace dud::test {

constexpr const char* kNvrUser = "admin";
constexpr const char* kNvrPassword = "s3cret";

inline std::string requestLine(const std::string& raw) {
    return raw.substr(0, raw.find("\r\n"));
}

inline std::string requestBody(const std::string& raw) {
    const size_t at = raw.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : raw.substr(at + 4);
}

// A record for a fake recorder on 127.0.0.1:`port` with the test account.
inline stDef_NvrInit fakeNvrInit(uint16_t port, int32_t id = 0) {
    stDef_NvrInit init;
    init.m_nID = id;
    init.m_sIP = "127.0.0.1";
    init.m_sUser = kNvrUser;
    init.m_sPassword = kNvrPassword;
    init.m_nHttpPort = port;
    return init;
}

struct NvrRelease {
    void operator()(CWndNvrBase* nvr) const { CWndNvrBase::s_S_ReleaseNvrObject(&nvr); }
};
using NvrPtr = std::unique_ptr<CWndNvrBase, NvrRelease>;

inline NvrPtr makeNvr(int32_t type, QWidget* parent = nullptr, CEnvObj* env = nullptr) {
    return NvrPtr(CWndNvrBase::s_F_p_CreateNvrObject(type, parent, env));
}

} // namespace dud::test
