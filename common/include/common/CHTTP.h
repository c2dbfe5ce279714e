#pragma once
// The recorders' HTTP client: plain TCP with Basic authorisation, one connection per request.
//
// Results of the requests: the body length (0 or more), or
//   -1 bad arguments (empty host or path, negative port, CR, LF or a space in host or path: nothing
//      is sent), -2 no connection within the time-out, -3 no status line, a status other than 200
//      and 401, or an unusable reply length, -4 status 401, -5 multipart format.
// Diagnostics name the target and the path without its query; never a password or credential.
//
// Time-outs: each wait for the peer lasts at most the caller's time-out, and a whole exchange
// (connection, request, reply head and body) at most kExchangeTimeoutFactor times it, however
// slowly the peer sends; a multipart read has that bound for each call (one part). An exchange
// that reaches its bound ends as one whose wait passed the time-out.
//
// One caller thread at a time. The background GET runs on a thread of its own; everything else
// runs on the caller's thread. Not copyable: it owns a thread and a socket.

#include <common/CMemManage.h>
#include <common/TundrelExport.h>
#include <platform/ExchangeClock.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace dud::platform {
class CancelToken;
class HttpSocket;
} // namespace dud::platform

class TUNDREL_EXPORT CHTTP {
public:
    // Called on the background GET's thread when it ends: the result, then the two values given
    // with the callback.
    using FinishedCallback = void (*)(int32_t result, void* value1, void* value2);

    // The failure results; callers compare with these integer values.
    enum Result : int32_t {
        kBadArguments = -1,   // nothing is sent
        kNoConnection = -2,   // no connection within the time-out
        kBadReply = -3,       // no status line, a status other than 200 and 401, an unusable length
        kUnauthorized = -4,   // status 401
        kBadMultipart = -5,   // no head end, no boundary, or a part longer than the capacity
    };

    // Replies longer than this are refused (-3) before anything is allocated.
    static constexpr uint64_t kMaxBodyBytes = 64ull << 20;
    // A whole exchange ends within this many times the caller's time-out.
    static constexpr int32_t kExchangeTimeoutFactor = dud::platform::ExchangeClock::kTimeoutFactor;
    // The body size assumed when a reply declares none: it then ends with the connection.
    static constexpr int32_t kUndeclaredBodyBytes = 4194304;

    CHTTP();
    ~CHTTP();
    CHTTP(const CHTTP&) = delete;
    CHTTP& operator=(const CHTTP&) = delete;

    // Releases whatever runs (see m_S_Release), then stores the target. Always true.
    bool m_S_Init(const char* host, const char* user, const char* password, int32_t port);
    // Clears the completion callback, stops the background GET (every wait of it, the host-name
    // look-up included, ends at once), closes the multipart stream, frees the reply buffer and
    // clears a stop of m_S_StopWaits. A completion callback still running is waited for, with a
    // diagnostic line every 10000 ms. Always true.
    bool m_S_Release();

    // From any thread: ends the waits of the background GET and of the multipart read at once
    // (the stream read gives 1, or -2 while it connects), and every later one, until m_S_Release.
    // A worker blocked in the stream is stopped this way, then joined, then the client released.
    // The stream resolves a host name on the caller's thread, which a stop does not cut short
    // (recorders are given by address, so that look-up returns at once).
    void m_S_StopWaits();

    // Sets the completion callback of the background GET; call while none runs.
    void m_S_SetFinishedCallback(FinishedCallback callback, void* value1, void* value2);

    // GET of /`url` (without its leading "/"): the body lands in `body`, resized to the declared
    // length + 5 (kUndeclaredBodyBytes + 5 when none is declared) and zeroed first, so the body is
    // always followed by zero bytes. The result is the number of body bytes received, which may be
    // short of the declared length when the peer closes or a wait passes `timeoutMs`; 0 when the
    // reply head has no end. `body` is untouched on a negative result.
    int32_t m_F_n_HTTPGetDataDirect(const char* host, const char* user, const char* password, int32_t port,
                                    const char* url, CMemManage* body, int32_t timeoutMs);
    // POST of `bodyLength` bytes to /`url`; the raw reply (head and body, at most 4999 bytes) is
    // copied to `reply` up to `replyCapacity` bytes without a terminator, and that count is the
    // result; -1 also for no body or a length of 0 or less, -2 no connection. The status is the
    // caller's to judge.
    int32_t m_F_n_HTTPPostDataDirect(const char* host, const char* user, const char* password, int32_t port,
                                     const char* url, const char* body, int32_t bodyLength, char* reply,
                                     int32_t replyCapacity, int32_t timeoutMs);
    // As m_F_n_HTTPPostDataDirect, the body sent in pieces of at most `chunkSize` bytes (0: whole);
    // `bytesSent` counts the body bytes out so far; each wait lasts at most min(timeoutMs, 10000)
    // and the whole exchange at most `overallTimeoutMs` from the connection.
    int32_t m_F_n_HTTPPostDataDirectSplit(const char* host, const char* user, const char* password,
                                          int32_t port, const char* url, const char* body, int32_t bodyLength,
                                          char* reply, int32_t replyCapacity, int32_t timeoutMs,
                                          int32_t& bytesSent, uint32_t overallTimeoutMs, uint32_t chunkSize);

    // Starts a GET of /`url` to the stored target on a background thread and returns at once with
    // the thread's number (never 0). While a previous one still runs, nothing is sent and that
    // one's number is returned. 0 when `url` or the stored host is empty or unsafe. When it ends,
    // the completion callback gets the declared body length (kUndeclaredBodyBytes when none) or
    // -3/-4; it is not called when no connection could be made.
    uint32_t m_F_n_HTTPGetData(const char* url, int32_t timeoutMs);

    // Reads the next part of a multipart reply of /`url` from the stored target, opening the
    // stream when needed (a new `url` closes the old one). The first part after opening is the
    // rest of the reply head. The part (its own part headers included, up to the CR LF before the
    // next delimiter) is copied into `part`, zeroed over `capacity` first. The part's length, or
    // 0 (bad arguments), 1 (idle for `timeoutMs` or the peer closed: the next call reconnects),
    // -2, -3, -4, -5 (no head end, no boundary, a part longer than `capacity`, or no delimiter
    // within the stream buffer: the rest of a head and a part of `capacity` bytes).
    int32_t m_F_n_MultiPartStreamGet(const char* url, char* part, int32_t capacity, int32_t timeoutMs);

    // Calls the completion callback, when one is set, with `result` and the two values.
    void OnFinished(int32_t result);

    // The IPv4 address of a dotted address or host name in host byte order; 0xFFFFFFFF when it
    // cannot be resolved.
    static uint32_t GetIPAddress(const char* host);
    // Writes the Basic credential Base64("user:password") and a terminator into `out` (256 bytes);
    // an empty text when user and password together exceed 188 bytes.
    static void Base64Encode(const char* user, const char* password, char* out);
    // The body of a reply text: after the first CR LF CR LF, else after the first LF LF; null when
    // neither occurs or `reply` is null.
    static const char* s_F_s_GetHTTPData(const char* reply);
    // Percent-encodes a query value: every byte but A-Z a-z 0-9 - . _ ~ becomes %XX.
    static std::string s_F_s_EncodeQueryValue(std::string_view value);

private:
    void m_S_CloseStream();

    // Stored target (m_S_Init) and the path of the background GET or multipart stream.
    std::string m_sHost;
    std::string m_sUser;
    std::string m_sPassword;
    std::string m_sUrl;
    int32_t m_nPort = 80;
    int32_t m_nTimeoutMs = 30000;

    // Background GET: 0 idle, 1 running. m_objReply is written only by the running thread and
    // read or freed only after it is joined.
    std::atomic<int32_t> m_nMode{0};
    std::thread m_thGet;
    uint32_t m_nGetThreadNumber = 0;
    std::unique_ptr<dud::platform::CancelToken> m_pStopGet; // wakes the background GET's and the stream's waits
    std::unique_ptr<dud::platform::CancelToken> m_pGetEnded; // set as the background GET ends
    CMemManage m_objReply;

    std::mutex m_mxCallback; // guards the three callback fields
    FinishedCallback m_pfnFinished = nullptr;
    void* m_pCallbackValue1 = nullptr;
    void* m_pCallbackValue2 = nullptr;

    // Multipart stream: open while m_pStream is set and the separator known.
    std::unique_ptr<dud::platform::HttpSocket> m_pStream;
    std::string m_sSeparator;
    std::string m_sStreamBuffer;
};
