#include "RecorderRequest.h"

#include <devices/CWndNvrBase.h>

#include <consoleshared/BusyState.h>

namespace dud::devices {

namespace {
constexpr char kThreadName[] = "nvr-request";
}

RecorderRequest::RecorderRequest(const CWndNvrBase& nvr) : m_rNvr(nvr) {}

bool RecorderRequest::getDocument(const std::string& path, CXmlObj* target, int32_t timeoutMs) const {
    if (!target)
        return false;
    const stDef_NvrInit record = m_rNvr.m_F_r_GetNvrInit();
    CXmlObj loaded;
    bool ok = false;
    consoleshared::BusyState::run(kThreadName, [&] {
        ok = CWndNvrBase::s_F_b_GetDocument(record, path, &loaded, timeoutMs);
    });
    if (ok)
        *target = loaded;
    return ok;
}

int32_t RecorderRequest::getData(const std::string& path, CMemManage* target, int32_t timeoutMs) const {
    const stDef_NvrInit record = m_rNvr.m_F_r_GetNvrInit();
    int32_t result = -1;
    consoleshared::BusyState::run(kThreadName, [&] { result = CWndNvrBase::s_F_n_GetData(record, path, target, timeoutMs); });
    return result;
}

int32_t RecorderRequest::post(const std::string& path, const std::string& body, int32_t timeoutMs) const {
    const stDef_NvrInit record = m_rNvr.m_F_r_GetNvrInit();
    int32_t status = -1;
    consoleshared::BusyState::run(kThreadName, [&] {
        status = CWndNvrBase::s_F_n_PostStatus(record, path, body, timeoutMs);
    });
    return status;
}

} // namespace dud::devices
