/*
 * Runs HTTP GETs with Basic authorisation, in the caller's thread or on one worker, and holds the
 * client's set-up, shutdown, address lookup and Base64. Both GETs go through runGet, which
 * connects, sends one request, reads the head, sizes the buffer from the declared length and
 * receives the body into it. Workers read the stored host, user and password without a lock, so
 * m_S_Init replaces these only after m_S_Release has joined the threads. The connection and
 * credential helpers also serve the posts.
 */
#include <wendrop/CHTTP.h>

#include "HttpShared.h"

#include <common/CHTTP.h>
#include <oskavel/MyReg.h>
#include <platform/CancelToken.h>
#include <platform/HttpReplyHead.h>
#include <platform/HttpSocket.h>

#include <algorithm>
#include <cstring>

using dud::platform::ExchangeClock;
using dud::platform::HttpSocket;
using dud::platform::ReplyLength;
using dud::platform::replyBodyOffset;
using dud::platform::replyContentLength;
using dud::platform::replyStatusCode;
using namespace dud::wendrop::internal;

namespace dud::wendrop::internal {

std::string credential(const std::string& user, const std::string& password) {
    std::string out;
    MyLib::CHTTP::s_S_Base64Encode((user + ":" + password).c_str(), out);
    return out;
}

// The slash is added here, so callers pass the URL without a leading one. Host and URL go in
// unescaped, which is why callers check them with safeInHead first.
std::string getRequest(const std::string& url, const std::string& host, const std::string& cred) {
    return "GET /" + url + " HTTP/1.1\r\nAccept: image/jpeg,*/*\r\nConnection: Keep-Alive\r\nHost:" + host +
           "\r\nAuthorization: Basic " + cred + "\r\n\r\n";
}

bool openConnection(HttpSocket& socket, const std::string& host, int port, int timeoutMs) {
    const uint32_t address = static_cast<uint32_t>(MyLib::CHTTP::GetIPAddress(host.c_str()));
    // The range check comes before the cast: 65536 would otherwise wrap to port 0.
    if (address == 0xFFFFFFFFu || port < 0 || port > 65535 ||
        !socket.connect(address, static_cast<uint16_t>(port), timeoutMs)) {
        socket.close();
        return false;
    }
    return true;
}

int failedStatus(int status) { return status == 401 ? -4 : -3; }

} // namespace dud::wendrop::internal

namespace {

struct GetTarget {
    std::string host, user, password, url;
    int port;
    int timeoutMs;
};

// Tells the ends apart so that getThread can choose between calling the callback with a length,
// with an error, or not at all.
enum class GetEnd { Body, NoConnection, Failed, NoHeadEnd };

// One GET exchange into `out`: each wait bounded by the time-out, the whole exchange by the
// exchange clock's deadline. `declared` gets the body room the reply asks for.
GetEnd runGet(const GetTarget& t, MyLib::CMemManage& out, size_t headLimit, uint64_t maxBody, int stopFd,
              long& result, unsigned& declared) {
    const ExchangeClock clock = ExchangeClock::forTimeout(t.timeoutMs);
    HttpSocket socket(stopFd);
    if (!openConnection(socket, t.host, t.port, t.timeoutMs)) {
        result = -2;
        return GetEnd::NoConnection;
    }
    const std::string request = getRequest(t.url, t.host, credential(t.user, t.password));
    if (socket.waitWritable(clock.waitMs()) != HttpSocket::Wait::Ready ||
        !socket.sendAll(request.data(), request.size(), clock.waitMs())) {
        result = -3;
        return GetEnd::Failed;
    }
    const std::string head = socket.readHead(headLimit, t.timeoutMs, clock.deadlineMs());
    // Without one complete line there is no status to read.
    if (head.find("\r\n") == std::string::npos) {
        result = -3;
        return GetEnd::Failed;
    }
    const int status = replyStatusCode(head);
    if (status != 200) {
        result = failedStatus(status);
        return GetEnd::Failed;
    }
    const size_t bodyStart = replyBodyOffset(head);
    // The direct GET returns this 0 as it is, while getThread reports the same end as -3.
    if (bodyStart == std::string::npos) {
        result = 0;
        return GetEnd::NoHeadEnd;
    }
    const ReplyLength length = replyContentLength(std::string_view(head).substr(0, bodyStart));
    // The second limit keeps the length plus its 5 spare bytes within 32 bits, as `expected` is
    // unsigned.
    if (length.kind == ReplyLength::Kind::Invalid || length.bytes > maxBody ||
        length.bytes + 5 > 0xFFFFFFFFull) {
        result = -3;
        return GetEnd::Failed;
    }
    const unsigned expected =
        length.kind == ReplyLength::Kind::Valid ? unsigned(length.bytes) : MyLib::CHTTP::kUndeclaredBodyBytes;
    declared = expected;
    if (!out.m_F_p_MemAlloc(expected + 5)) {
        result = -3;
        return GetEnd::Failed;
    }
    out.m_S_ZeroMem();
    // Reading the head may already have taken in body bytes. With a body start of 200, a head
    // buffer of 300 bytes and a declared length of 1000, 100 bytes are copied and receiving goes
    // on from offset 100; with a declared length of 50, only 50 are copied and the rest is
    // dropped.
    const size_t inHead = std::min<size_t>(expected, head.size() - bodyStart);
    std::memcpy(out.m_F_p_GetMemPoint(), head.data() + bodyStart, inHead);
    result = static_cast<long>(socket.receiveUpTo(out.m_F_s_GetString(), inHead, expected, clock));
    return GetEnd::Body;
}

// The password needs no check, as it reaches the wire only in Base64, whose alphabet has no CR or
// LF.
bool safeTarget(const std::string& host, const std::string& user, const std::string& url) {
    return safeInHead(host) && safeInHead(user) && safeInHead(url);
}

} // namespace

namespace MyLib {

const char CHTTP::kSsdpSearch[] = "M-SEARCH * HTTP/1.1\r\nST:UPnP:rootdevice\r\nMX: 3\r\nMan:\"ssdp:discover\"\r\n"
                                  "HOST: 239.255.255.250:1900\r\n\r\n";
static_assert(sizeof(CHTTP::kSsdpSearch) - 1 == CHTTP::kSsdpSearchLength);

CHTTP::CHTTP()
    : m_pStopGet(std::make_unique<dud::platform::CancelToken>()),
      m_pStopPost(std::make_unique<dud::platform::CancelToken>()) {
    DWORD cap = 0;
    // A missing or zero setting keeps the 64 MiB default.
    if (g_F_RegGetKeyValue("SOFTWARE\\VUVARI\\Wendrop", kRegDword, "MaxBodyBytes", reinterpret_cast<BYTE*>(&cap),
                           DWORD(sizeof cap)) == kErrorSuccess &&
        cap > 0)
        m_nMaxBodyBytes = cap;
}

CHTTP::~CHTTP() { m_S_Release(); }

bool CHTTP::m_S_Init(const char* host, const char* user, const char* password, int port) {
    // Repeating the same target returns before the release, so it does not disturb a running
    // worker.
    if (text(host) == m_strHost && text(user) == m_strUser && text(password) == m_strPassword && port == m_nPort)
        return true;
    m_S_Release();
    m_strHost = text(host);
    m_strUser = text(user);
    m_strPassword = text(password);
    m_nPort = port;
    return true;
}

bool CHTTP::m_S_Release() {
    {
        // Taking the lock waits for a callback in progress, and none starts afterwards. The
        // callback itself must therefore not call m_S_Release or m_S_SetCallback: it runs with
        // this lock held.
        std::lock_guard lock(m_csCallback);
        m_pCallback = nullptr;
    }
    if (m_thGet.joinable()) {
        m_pStopGet->cancel();
        m_thGet.join();
        // A token left cancelled would stop the next GET at once.
        m_pStopGet->rearm();
    }
    m_F_n_StopPostThread();
    closeStream();
    m_nMode = 0;
    // Freed only after the join, since the GET worker writes into this buffer.
    m_objReply.m_S_DelMem();
    m_strBoundary.clear();
    return true;
}

long CHTTP::m_F_n_HTTPGetDataDirect(const char* host, const char* user, const char* password, int port,
                                    const char* url, CMemManage* out, int timeoutMs) {
    const GetTarget t {text(host), text(user), text(password), text(url), port, timeoutMs};
    // Only a negative port is refused here; 70000 passes and comes back as -2 from openConnection.
    if (t.host.empty() || t.url.empty() || port < 0 || !out || !safeTarget(t.host, t.user, t.url))
        return -1;
    long result = 0;
    unsigned declared = 0;
    runGet(t, *out, kDirectHeadLimit, m_nMaxBodyBytes, -1, result, declared);
    return result;
}

void CHTTP::m_S_SetCallback(FinishedCallback callback) {
    std::lock_guard lock(m_csCallback);
    m_pCallback = callback;
}

void CHTTP::OnFinished(int result) {
    std::lock_guard lock(m_csCallback);
    if (m_pCallback)
        m_pCallback(result, m_nUserValue2, m_nUserValue1);
}

unsigned long CHTTP::m_F_n_HTTPGetData(const char* url, int timeoutMs) {
    if (m_nMode != 0)
        return m_nGetNumber;
    // Mode 0 means the last worker is finished or about to return, so this join is short. It is
    // needed because assigning to a joinable std::thread ends the program.
    if (m_thGet.joinable())
        m_thGet.join();
    const std::string path = text(url);
    if (path.empty() || m_strHost.empty() || !safeTarget(m_strHost, m_strUser, path))
        return 0;
    m_strUrl = path;
    m_nTimeOut = timeoutMs;
    closeStream();
    // Set before the thread starts: a quick worker could otherwise clear the mode first and leave
    // it stuck at 1.
    m_nMode = 1;
    // Skips 0 when the counter wraps, as 0 means that nothing was started.
    if (++m_nGetNumber == 0)
        m_nGetNumber = 1;
    m_thGet = std::thread([this] { getThread(); });
    return m_nGetNumber;
}

void CHTTP::getThread() {
    dud::platform::setThreadName("WendropGet");
    const GetTarget t {m_strHost, m_strUser, m_strPassword, m_strUrl, m_nPort, m_nTimeOut};
    long result = 0;
    unsigned declared = 0;
    switch (runGet(t, m_objReply, kBackgroundHeadLimit, m_nMaxBodyBytes, m_pStopGet->fd(), result, declared)) {
    case GetEnd::Body:
        // Reports the declared length, not the count received: a reply that declares 1000 bytes
        // and breaks off after 600 still gives 1000.
        OnFinished(static_cast<int>(declared));
        break;
    case GetEnd::NoConnection:
        break;
    case GetEnd::NoHeadEnd:
        OnFinished(-3);
        break;
    case GetEnd::Failed:
        OnFinished(static_cast<int>(result));
        break;
    }
    // Cleared after the callback, so a new GET requested from inside it starts nothing and gets
    // the current number back.
    m_nMode = 0;
}

unsigned long CHTTP::GetIPAddress(const char* host) {
    if (!host || !*host)
        return 0xFFFFFFFFul;
    // The leading colons pick the global class; without them the name would mean this class and
    // the call would recurse.
    return ::CHTTP::GetIPAddress(host);
}

void CHTTP::s_S_Base64Encode(const char* text, std::string& out) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!text)
        return;
    const size_t length = std::strlen(text);
    const auto byte = [text](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(text[i])); };
    // Packs three bytes into 24 bits and emits four 6-bit digits, padding where input bytes are
    // lacking. For "ab" the group is 0x616200, the digits are 24, 22 and 8, and with left = 2 the
    // fourth becomes '=', giving "YWI=".
    for (size_t i = 0; i < length; i += 3) {
        const size_t left = length - i;
        const uint32_t group = byte(i) << 16 | (left > 1 ? byte(i + 1) << 8 : 0) | (left > 2 ? byte(i + 2) : 0);
        for (int k = 0; k < 4; ++k)
            out += k <= int(left) ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
}

const char* CHTTP::s_F_s_GetHTTPData(const char* reply) { return ::CHTTP::s_F_s_GetHTTPData(reply); }

} // namespace MyLib
