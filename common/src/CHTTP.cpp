#include <common/CHTTP.h>

#include <platform/CancelToken.h>
#include <platform/Debug.h>
#include <platform/ExchangeClock.h>
#include <platform/HttpReplyHead.h>
#include <platform/HttpSocket.h>
#include <platform/Tick.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

using dud::platform::CancelToken;
using dud::platform::ExchangeClock;
using dud::platform::HttpSocket;
using dud::platform::ReplyLength;
using dud::platform::replyBodyOffset;
using dud::platform::replyContentLength;
using dud::platform::replyStatusCode;

namespace {

constexpr size_t kDirectHeadLimit = 4999;     // the direct GET's work buffer, less its terminator
constexpr size_t kBackgroundHeadLimit = 999;  // the background GET's
constexpr size_t kPostReplyLimit = 4999;
constexpr size_t kStreamHeadLimit = 1024;     // the multipart reader's stream buffer
constexpr int32_t kSplitWaitLimitMs = 10000;
constexpr uint32_t kReleaseWaitMs = 10000;     // the release's bound on the background GET

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// A host or path is written into the request head as it stands: a CR, LF or space in it would
// change the request, so such a text is refused before anything is sent.
bool safeInRequest(std::string_view s) {
    return s.find_first_of("\r\n ") == std::string_view::npos;
}

// The target for diagnostics: the query may carry values the user typed, so it is left out, and
// control bytes of a refused text are masked so that it stays one line.
std::string describe(std::string_view host, int32_t port, std::string_view url) {
    std::string out = std::string(host) + ":" + std::to_string(port) + "/" + std::string(url.substr(0, url.find('?')));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

void diagnose(std::string_view what, std::string_view host, int32_t port, std::string_view url,
              std::string_view why) {
    dud::platform::debugLine("CHTTP: " + std::string(what) + " " + describe(host, port, url) + ": " +
                             std::string(why));
}

std::string base64(std::string_view in) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (size_t i = 0; i < in.size(); i += 3) {
        const size_t n = std::min<size_t>(3, in.size() - i);
        uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        if (n > 1)
            v |= uint32_t(uint8_t(in[i + 1])) << 8;
        if (n > 2)
            v |= uint8_t(in[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += n > 1 ? alphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? alphabet[v & 63] : '=';
    }
    return out;
}

std::string credential(std::string_view user, std::string_view password) {
    std::string plain(user);
    plain += ':';
    plain += password;
    return base64(plain);
}

std::string getRequest(std::string_view url, std::string_view host, std::string_view cred) {
    std::string r = "GET /";
    r += url;
    r += " HTTP/1.1\r\nAccept: image/jpeg,*/*\r\nConnection: Keep-Alive\r\nHost:";
    r += host;
    r += "\r\nAuthorization: Basic ";
    r += cred;
    r += "\r\n\r\n";
    return r;
}

// A host-name look-up cannot be interrupted, so a stoppable one runs on a thread of its own that
// nobody waits for; the caller waits for its answer only until a stop or the time-out. A dotted
// address needs no look-up.
uint32_t resolveStoppable(const std::string& host, const CancelToken& stop, int32_t timeoutMs) {
    in_addr dotted{};
    if (host.size() <= 127 && ::inet_aton(host.c_str(), &dotted) != 0)
        return ntohl(dotted.s_addr);
    struct Lookup {
        std::string host;
        std::atomic<uint32_t> address{0xFFFFFFFFu};
        CancelToken done;
    };
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host;
    try {
        std::thread([lookup] {
            dud::platform::setThreadName("CHTTP-resolve");
            lookup->address = CHTTP::GetIPAddress(lookup->host.c_str());
            lookup->done.cancel();
        }).detach();
    } catch (const std::system_error&) {
        return 0xFFFFFFFFu;
    }
    const int64_t deadline = dud::platform::monotonicMs() + std::max(0, timeoutMs);
    while (!lookup->done.isCancelled() && !stop.isCancelled()) {
        const int64_t left = deadline - dud::platform::monotonicMs();
        if (left <= 0)
            break;
        // Both descriptors wake the poll; the slice covers a token without one.
        pollfd fds[2] = {{lookup->done.fd(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(std::min<int64_t>(left, 50)));
    }
    return lookup->done.isCancelled() ? lookup->address.load() : 0xFFFFFFFFu;
}

// `stop`: null on the caller's own thread (the look-up then runs there).
bool openConnection(HttpSocket& socket, std::string_view host, int32_t port, int32_t timeoutMs,
                    const CancelToken* stop = nullptr) {
    const std::string name(host);
    const uint32_t address = stop ? resolveStoppable(name, *stop, timeoutMs) : CHTTP::GetIPAddress(name.c_str());
    return address != 0xFFFFFFFFu && port <= 65535 &&
           socket.connect(address, static_cast<uint16_t>(port), timeoutMs);
}

// The result of a reply whose status is not 200: -4 for 401, else -3.
int32_t failedStatus(std::string_view what, std::string_view host, int32_t port, std::string_view url, int status) {
    diagnose(what, host, port, url, status < 0 ? "no status line in the reply" : "status " + std::to_string(status));
    return status == 401 ? CHTTP::kUnauthorized : CHTTP::kBadReply;
}

struct GetTarget {
    std::string host;
    std::string user;
    std::string password;
    int32_t port;
    std::string url;
    int32_t timeoutMs;
};

// One GET exchange. The head is read up to its blank line (at most `headLimit` bytes), the body
// up to its declared length; every wait is bounded by the time-out and the whole exchange by its
// deadline. `declared` gets the body length the reply declares.
int32_t runGet(const char* what, const GetTarget& t, CMemManage& body, size_t headLimit, const CancelToken* stop,
               int32_t* declared) {
    const ExchangeClock clock = ExchangeClock::forTimeout(t.timeoutMs);
    HttpSocket socket(stop ? stop->fd() : -1);
    if (!openConnection(socket, t.host, t.port, t.timeoutMs, stop)) {
        diagnose(what, t.host, t.port, t.url, "no connection");
        return CHTTP::kNoConnection;
    }
    const std::string request = getRequest(t.url, t.host, credential(t.user, t.password));
    if (socket.waitWritable(clock.waitMs()) != HttpSocket::Wait::Ready ||
        !socket.sendAll(request.data(), request.size(), clock.waitMs())) {
        diagnose(what, t.host, t.port, t.url, "the request could not be sent");
        return CHTTP::kBadReply;
    }

    const std::string head = socket.readHead(headLimit, t.timeoutMs, clock.deadlineMs());
    if (!clock.inTime())
        diagnose(what, t.host, t.port, t.url, "the reply head did not end within the exchange's bound");
    const int status = replyStatusCode(head);
    if (status != 200)
        return failedStatus(what, t.host, t.port, t.url, status);
    const size_t bodyStart = replyBodyOffset(head);
    if (bodyStart == std::string::npos) {
        diagnose(what, t.host, t.port, t.url, "the reply head has no end");
        return 0;
    }
    const ReplyLength length = replyContentLength(std::string_view(head).substr(0, bodyStart));
    if (length.kind == ReplyLength::Kind::Invalid || length.bytes > CHTTP::kMaxBodyBytes) {
        diagnose(what, t.host, t.port, t.url, "unusable Content-Length");
        return CHTTP::kBadReply;
    }
    const size_t expected =
        length.kind == ReplyLength::Kind::Valid ? size_t(length.bytes) : size_t(CHTTP::kUndeclaredBodyBytes);
    *declared = static_cast<int32_t>(expected);
    if (!body.m_F_p_MemAlloc(expected + 5)) {
        diagnose(what, t.host, t.port, t.url, "no memory for " + std::to_string(expected) + " bytes");
        return CHTTP::kBadReply;
    }
    body.m_S_ZeroMem();
    size_t received = std::min(expected, head.size() - bodyStart);
    body.m_F_n_MemCopy(head.data() + bodyStart, received, 0);
    received = socket.receiveUpTo(reinterpret_cast<char*>(body.m_F_p_GetMemPoint()), received, expected, clock);
    if (received < expected && !clock.inTime())
        diagnose(what, t.host, t.port, t.url, "the body did not end within the exchange's bound");
    return static_cast<int32_t>(received);
}

// True once `reply` holds a whole reply: its head and the body its Content-Length declares.
bool replyComplete(std::string_view reply) {
    const size_t bodyStart = replyBodyOffset(reply);
    if (bodyStart == std::string::npos)
        return false;
    const ReplyLength length = replyContentLength(reply.substr(0, bodyStart));
    return length.kind == ReplyLength::Kind::Valid && reply.size() - bodyStart >= length.bytes;
}

struct PostArgs {
    const char* host;
    const char* user;
    const char* password;
    int32_t port;
    const char* url;
    const char* body;
    int32_t bodyLength;
    char* reply;
    int32_t replyCapacity;
    int32_t waitMs;          // bound of every wait
    int64_t overallMs;       // bound of the whole exchange from the connection
    size_t chunkSize;        // 0: the body in one piece
    int32_t* bytesSent;      // may be null
};

int32_t runPost(const char* what, const PostArgs& a) {
    const std::string host = text(a.host);
    const std::string url = text(a.url);
    if (host.empty() || url.empty() || !safeInRequest(host) || !safeInRequest(url) || !a.body ||
        a.bodyLength <= 0 || a.port < 0 || (!a.reply && a.replyCapacity > 0)) {
        diagnose(what, host, a.port, url, "bad arguments");
        return CHTTP::kBadArguments;
    }
    HttpSocket socket;
    if (!openConnection(socket, host, a.port, a.waitMs)) {
        diagnose(what, host, a.port, url, "no connection");
        return CHTTP::kNoConnection;
    }
    const ExchangeClock clock(a.waitMs, a.overallMs);
    auto waitMs = [&] { return clock.waitMs(); };
    auto inTime = [&] { return clock.inTime(); };

    std::string request = "POST /" + url + " HTTP/1.0\r\nContent-Length: " + std::to_string(a.bodyLength) +
                          "\r\nConnection: Keep-Alive\r\nHost:" + host + "\r\nAuthorization: Basic " +
                          credential(text(a.user), text(a.password)) + "\r\n\r\n";
    bool sent = socket.sendAll(request.data(), request.size(), waitMs());
    // Some recorders read the head on its own before the body: keep the short pause between them.
    usleep(5000);
    const size_t bodyLength = static_cast<size_t>(a.bodyLength);
    const size_t chunk = a.chunkSize > 0 ? a.chunkSize : bodyLength;
    for (size_t done = 0; sent && done < bodyLength && inTime(); done += chunk) {
        const size_t n = std::min(chunk, bodyLength - done);
        sent = socket.sendAll(a.body + done, n, waitMs(), a.bytesSent);
    }
    if (!sent)
        diagnose(what, host, a.port, url, "the request could not be sent");

    std::string reply;
    char buf[4096];
    while (sent && reply.size() < kPostReplyLimit && !replyComplete(reply) && inTime()) {
        if (socket.waitReadable(waitMs()) != HttpSocket::Wait::Ready)
            break;
        const ssize_t n = socket.receive(buf, std::min(sizeof buf, kPostReplyLimit - reply.size()));
        if (n == 0 || n == -2)
            break;
        if (n > 0)
            reply.append(buf, static_cast<size_t>(n));
    }
    const size_t copied = std::min(reply.size(), static_cast<size_t>(std::max(0, a.replyCapacity)));
    if (copied > 0)
        std::memcpy(a.reply, reply.data(), copied);
    return static_cast<int32_t>(copied);
}

// The separator of a multipart stream from its reply head: the boundary value (quotes removed,
// ending at a CR, ";" or blank) followed by CR LF; empty when the head declares none.
std::string multipartSeparator(std::string_view head) {
    const size_t at = head.find("boundary=");
    if (at == std::string_view::npos)
        return {};
    std::string_view value = head.substr(at + 9);
    value = value.substr(0, value.find_first_of("\r\n; \t"));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.empty())
        return {};
    return std::string(value) + "\r\n";
}

} // namespace

CHTTP::CHTTP()
    : m_pStopGet(std::make_unique<dud::platform::CancelToken>()),
      m_pGetEnded(std::make_unique<dud::platform::CancelToken>()) {}

CHTTP::~CHTTP() { m_S_Release(); }

bool CHTTP::m_S_Init(const char* host, const char* user, const char* password, int32_t port) {
    m_S_Release();
    m_sHost = text(host);
    m_sUser = text(user);
    m_sPassword = text(password);
    m_nPort = port;
    return true;
}

bool CHTTP::m_S_Release() {
    {
        std::lock_guard lock(m_mxCallback);
        m_pfnFinished = nullptr;
        m_pCallbackValue1 = m_pCallbackValue2 = nullptr;
    }
    if (m_thGet.joinable()) {
        m_pStopGet->cancel();
        // Every wait of the GET ends on the stop; only a completion callback still running can
        // keep it. It uses this object, so the release waits for it, saying so now and then.
        while (!m_pGetEnded->waitFor(kReleaseWaitMs))
            diagnose("background GET", m_sHost, m_nPort, m_sUrl,
                     "still running " + std::to_string(kReleaseWaitMs) + " ms after the release; waiting");
        m_thGet.join();
        m_pGetEnded->rearm();
    }
    m_pStopGet->rearm();
    m_nMode = 0;
    m_S_CloseStream();
    m_objReply.m_S_DelMem();
    return true;
}

void CHTTP::m_S_StopWaits() {
    m_pStopGet->cancel();
}

void CHTTP::m_S_SetFinishedCallback(FinishedCallback callback, void* value1, void* value2) {
    std::lock_guard lock(m_mxCallback);
    m_pfnFinished = callback;
    m_pCallbackValue1 = value1;
    m_pCallbackValue2 = value2;
}

void CHTTP::OnFinished(int32_t result) {
    FinishedCallback callback;
    void* value1;
    void* value2;
    {
        std::lock_guard lock(m_mxCallback);
        callback = m_pfnFinished;
        value1 = m_pCallbackValue1;
        value2 = m_pCallbackValue2;
    }
    // Called outside the lock, so the callback may set a new one.
    if (callback)
        callback(result, value1, value2);
}

int32_t CHTTP::m_F_n_HTTPGetDataDirect(const char* host, const char* user, const char* password, int32_t port,
                                       const char* url, CMemManage* body, int32_t timeoutMs) {
    GetTarget t{text(host), text(user), text(password), port, text(url), timeoutMs};
    if (t.host.empty() || t.url.empty() || port < 0 || !body || !safeInRequest(t.host) || !safeInRequest(t.url)) {
        diagnose("GET", t.host, port, t.url, "bad arguments");
        return CHTTP::kBadArguments;
    }
    int32_t declared = 0;
    return runGet("GET", t, *body, kDirectHeadLimit, nullptr, &declared);
}

int32_t CHTTP::m_F_n_HTTPPostDataDirect(const char* host, const char* user, const char* password, int32_t port,
                                        const char* url, const char* body, int32_t bodyLength, char* reply,
                                        int32_t replyCapacity, int32_t timeoutMs) {
    return runPost("POST", {host, user, password, port, url, body, bodyLength, reply, replyCapacity, timeoutMs,
                            int64_t{kExchangeTimeoutFactor} * std::max(0, timeoutMs), 0, nullptr});
}

int32_t CHTTP::m_F_n_HTTPPostDataDirectSplit(const char* host, const char* user, const char* password,
                                             int32_t port, const char* url, const char* body, int32_t bodyLength,
                                             char* reply, int32_t replyCapacity, int32_t timeoutMs,
                                             int32_t& bytesSent, uint32_t overallTimeoutMs, uint32_t chunkSize) {
    bytesSent = 0;
    return runPost("POST", {host, user, password, port, url, body, bodyLength, reply, replyCapacity,
                            std::min(timeoutMs, kSplitWaitLimitMs), int64_t(overallTimeoutMs), chunkSize,
                            &bytesSent});
}

uint32_t CHTTP::m_F_n_HTTPGetData(const char* url, int32_t timeoutMs) {
    // A command given while the previous one still runs is dropped.
    if (m_nMode != 0)
        return m_nGetThreadNumber;
    if (m_thGet.joinable()) {
        m_thGet.join();   // it has ended: the mode is idle
        m_pGetEnded->rearm();
    }
    const std::string path = text(url);
    if (path.empty() || m_sHost.empty() || !safeInRequest(path) || !safeInRequest(m_sHost) || m_nPort < 0) {
        diagnose("background GET", m_sHost, m_nPort, path, "bad arguments");
        return 0;
    }
    m_sUrl = path;
    m_nTimeoutMs = timeoutMs;
    m_S_CloseStream();
    if (++m_nGetThreadNumber == 0)
        m_nGetThreadNumber = 1;
    m_nMode = 1;
    GetTarget target{m_sHost, m_sUser, m_sPassword, m_nPort, m_sUrl, m_nTimeoutMs};
    m_thGet = std::thread([this, target = std::move(target)] {
        dud::platform::setThreadName("CHTTP-get");
        int32_t declared = 0;
        const int32_t result = runGet("background GET", target, m_objReply, kBackgroundHeadLimit,
                                      m_pStopGet.get(), &declared);
        // No connection: nothing was asked of the recorder, so nothing is reported.
        if (result != kNoConnection)
            OnFinished(result >= 0 && declared > 0 ? declared : result);
        m_nMode = 0;
        m_pGetEnded->cancel();
    });
    return m_nGetThreadNumber;
}

void CHTTP::m_S_CloseStream() {
    m_pStream.reset();
    m_sSeparator.clear();
    m_sStreamBuffer.clear();
}

int32_t CHTTP::m_F_n_MultiPartStreamGet(const char* url, char* part, int32_t capacity, int32_t timeoutMs) {
    const std::string path = text(url);
    if (path.empty() || m_sHost.empty() || !part || capacity <= 0 || !safeInRequest(path) ||
        !safeInRequest(m_sHost) || m_nPort < 0)
        return 0;
    if (path != m_sUrl) {
        m_S_CloseStream();
        m_sUrl = path;
    }
    m_nTimeoutMs = timeoutMs;
    const char* what = "multipart GET";
    // Bounds this call (one part, with the opening when it opens): a stream whose parts keep
    // arriving stays connected, one trickling a part does not hold the caller.
    const ExchangeClock clock = ExchangeClock::forTimeout(timeoutMs);

    if (!m_pStream) {
        auto stream = std::make_unique<HttpSocket>(m_pStopGet->fd());
        if (!openConnection(*stream, m_sHost, m_nPort, timeoutMs)) {
            if (!m_pStopGet->isCancelled())
                diagnose(what, m_sHost, m_nPort, path, "no connection");
            return CHTTP::kNoConnection;
        }
        const std::string request = getRequest(path, m_sHost, credential(m_sUser, m_sPassword));
        if (!stream->sendAll(request.data(), request.size(), clock.waitMs())) {
            diagnose(what, m_sHost, m_nPort, path, "the request could not be sent");
            return CHTTP::kNoConnection;
        }
        std::string head = stream->readHead(kStreamHeadLimit, timeoutMs, clock.deadlineMs());
        if (m_pStopGet->isCancelled())
            return 1;
        const int status = replyStatusCode(head);
        if (status != 200)
            return failedStatus(what, m_sHost, m_nPort, path, status);
        const size_t headEnd = head.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            diagnose(what, m_sHost, m_nPort, path, "the reply head has no end");
            return CHTTP::kBadMultipart;
        }
        const std::string separator = multipartSeparator(std::string_view(head).substr(0, headEnd + 2));
        if (separator.empty()) {
            diagnose(what, m_sHost, m_nPort, path, "the reply declares no boundary");
            return CHTTP::kBadMultipart;
        }
        m_pStream = std::move(stream);
        m_sSeparator = separator;
        m_sStreamBuffer = std::move(head);
    }
    if (m_sSeparator.empty())
        return 1;

    // The part lies between the first separator and the next one. The head's own boundary
    // declaration ends like a separator, so the first part after opening is the rest of the head.
    const size_t sepLength = m_sSeparator.size();
    const size_t cap = static_cast<size_t>(capacity);
    int64_t idleSince = dud::platform::monotonicMs();
    size_t start = std::string::npos;
    size_t next = std::string::npos;
    for (;;) {
        const size_t first = m_sStreamBuffer.find(m_sSeparator);
        if (first != std::string::npos) {
            start = first + sepLength;
            next = m_sStreamBuffer.find(m_sSeparator, start);
            if (next != std::string::npos)
                break;
            // The next separator can no longer start early enough for the part to fit.
            if (m_sStreamBuffer.size() - start > cap + sepLength + 1) {
                diagnose(what, m_sHost, m_nPort, path, "a part is longer than the caller's buffer");
                m_S_CloseStream();
                return CHTTP::kBadMultipart;
            }
        } else if (m_sStreamBuffer.size() > kStreamHeadLimit + cap + 2 * sepLength) {
            diagnose(what, m_sHost, m_nPort, path, "no delimiter in the stream");
            m_S_CloseStream();
            return CHTTP::kBadMultipart;
        }
        const int64_t left = std::min<int64_t>(timeoutMs - (dud::platform::monotonicMs() - idleSince), clock.waitMs());
        if (left <= 0 || m_pStream->waitReadable(static_cast<int32_t>(left)) != HttpSocket::Wait::Ready) {
            if (!clock.inTime())
                diagnose(what, m_sHost, m_nPort, path, "a part did not end within the call's bound");
            m_S_CloseStream();
            return 1;
        }
        char chunk[4096];
        const ssize_t n = m_pStream->receive(chunk, sizeof chunk);
        if (n == 0 || n == -2) {
            diagnose(what, m_sHost, m_nPort, path, "the stream ended");
            m_S_CloseStream();
            return 1;
        }
        if (n > 0) {
            m_sStreamBuffer.append(chunk, static_cast<size_t>(n));
            idleSince = dud::platform::monotonicMs();
        }
    }
    // The part ends with the CR LF before the delimiter's two hyphens.
    const size_t end = next >= start + 2 ? next - 2 : start;
    const size_t length = end - start;
    if (length > cap) {
        diagnose(what, m_sHost, m_nPort, path, "a part is longer than the caller's buffer");
        m_S_CloseStream();
        return CHTTP::kBadMultipart;
    }
    std::memset(part, 0, cap);
    std::memcpy(part, m_sStreamBuffer.data() + start, length);
    m_sStreamBuffer.erase(0, end);
    return static_cast<int32_t>(length);
}

uint32_t CHTTP::GetIPAddress(const char* host) {
    if (!host || std::strlen(host) > 127)
        return 0xFFFFFFFFu;
    in_addr dotted{};
    if (::inet_aton(host, &dotted) != 0)
        return ntohl(dotted.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return 0xFFFFFFFFu;
    const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

void CHTTP::Base64Encode(const char* user, const char* password, char* out) {
    if (!out)
        return;
    const std::string u = text(user);
    const std::string p = text(password);
    out[0] = '\0';
    if (u.size() + p.size() > 188)
        return;
    const std::string cred = credential(u, p);
    std::memcpy(out, cred.c_str(), cred.size() + 1);
}

const char* CHTTP::s_F_s_GetHTTPData(const char* reply) {
    if (!reply)
        return nullptr;
    const size_t at = replyBodyOffset(reply);
    return at == std::string_view::npos ? nullptr : reply + at;
}

std::string CHTTP::s_F_s_EncodeQueryValue(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
