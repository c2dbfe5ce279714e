#pragma once
// The player family's HTTP/1.x client over plain TCP with Basic authorisation, and discovery of
// UPnP devices by SSDP.
//
// Results of the GETs and the stream reader: the body or part length, or
//   -1 bad arguments (also a CR, LF in the URL, host, user or request head: nothing is sent),
//   -2 no connection, -3 no status line, a status other than 200 and 401, or a body longer than
//   m_nMaxBodyBytes, -4 status 401, -5 stream head without its end after 5 more reads or a part
//   longer than the destination, 0 a 200 reply without the head's end (GET) or an unusable
//   request (stream), 1 stream idle longer than its time-out.
//
// Time-outs: each wait for the peer lasts at most the caller's time-out, and a whole exchange
// (request, reply head and body; a multipart read: one part, with the opening) at most
// dud::platform::ExchangeClock::kTimeoutFactor times it, however slowly the peer sends; it then
// ends as one whose wait passed.
//
// Workers (the background GET, the post threads) end by cooperation: m_S_Release,
// m_F_n_StopPostThread and the destructor wake their waits and join them. One caller thread at a
// time; the post queue alone may be filled from any thread. Not copyable: it owns threads and a
// socket.

#include <oskavel/CMemManage.h>
#include <wendrop/WendropExport.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

namespace dud::platform {
class CancelToken;
class ExchangeClock;
class HttpSocket;
} // namespace dud::platform

namespace MyLib {

class WENDROP_EXPORT CHTTP {
public:
    // Called on the background GET's thread: the result, then user value 2, then user value 1.
    using FinishedCallback = void (*)(int result, uint32_t value2, uint32_t value1);

    // The default cap of a reply body; the setting "MaxBodyBytes" (DWORD) under
    // "SOFTWARE\VUVARI\Wendrop" replaces it at construction.
    static constexpr uint64_t kDefaultMaxBodyBytes = 64ull << 20;
    // The body room assumed when a reply declares no length.
    static constexpr unsigned kUndeclaredBodyBytes = 0x400000;
    // The SSDP search as it goes on the wire (99 bytes, no terminator).
    static const char kSsdpSearch[];
    static constexpr size_t kSsdpSearchLength = 99;

    CHTTP();
    ~CHTTP();
    CHTTP(const CHTTP&) = delete;
    CHTTP& operator=(const CHTTP&) = delete;

    // Nothing when all four equal the stored ones; otherwise m_S_Release and they are stored.
    bool m_S_Init(const char* host, const char* user, const char* password, int port);
    // Clears the callback, stops and joins every worker, closes the stream, frees the reply
    // buffer. Always true.
    bool m_S_Release();

    // GET of /`url`: the body into `out` (declared length + 5 bytes, zeroed first); the body
    // bytes received (bytes beyond the declared length are dropped), or a result above.
    long m_F_n_HTTPGetDataDirect(const char* host, const char* user, const char* password, int port,
                                 const char* url, CMemManage* out, int timeoutMs);
    // Starts the GET of /`url` to the stored target on a worker; its number (never 0), the
    // running worker's number while mode is not 0, or 0 for an empty or unsafe URL or host.
    // The body lands in m_objReply; the callback gets the declared length (or
    // kUndeclaredBodyBytes), or -3/-4; no callback when no connection is made.
    unsigned long m_F_n_HTTPGetData(const char* url, int timeoutMs);
    void m_S_SetCallback(FinishedCallback callback);
    // Calls the callback, when set, with (result, user value 2, user value 1).
    void OnFinished(int result);

    // POST of `length` bytes to /`url`: the raw reply (head and body, at most 4999 bytes) in
    // `reply`, its length the result; -1, -2.
    long m_F_n_HTTPPostDataDirect(const char* host, const char* user, const char* password, int port,
                                  const char* url, const char* body, int length, std::string& reply,
                                  int timeoutMs);
    // The same, the body in sends of at most `chunkSize` bytes (0: whole), `sent` counting the
    // body bytes out; each wait lasts at most min(timeoutMs, 10000) and the whole exchange at
    // most `timeoutMs` from the connection.
    long m_F_n_HTTPPostDataDirectSplit(const char* host, const char* user, const char* password, int port,
                                       const char* url, const char* body, int length, std::string& reply,
                                       int& sent, unsigned long timeoutMs, unsigned long chunkSize);

    // Starts the post thread (kind 1: one request per queued item, else one request head and
    // the items on one connection) to the stored target: 1, or 0 when something runs.
    unsigned long m_F_n_StartPostThread(const char* requestHead, int kind);
    // Stops and joins the post thread, drops the queue, empties the head. 1.
    unsigned long m_F_n_StopPostThread();
    // Queues a copy of `size` bytes for the post thread; false for none or an empty block.
    bool m_S_AddPostData(const void* data, unsigned size);
    size_t m_F_n_PostQueueSize() const;

    // Reads the next part of a multipart reply of /`url` into `dest` (zeroed over `destSize`).
    long m_F_n_MultiPartStreamGet(const char* url, char* dest, int destSize, int timeoutMs);

    // IPv4 address in host byte order; 0xFFFFFFFF when it cannot be resolved.
    static unsigned long GetIPAddress(const char* host);
    // RFC 4648 Base64 of the text appended to `out`.
    static void s_S_Base64Encode(const char* text, std::string& out);
    // Just after the first CR LF CR LF, else the first LF LF; null when neither or for null.
    static const char* s_F_s_GetHTTPData(const char* reply);
    // Sends the SSDP search once to the target of the settings "SsdpAddress" (text) and
    // "SsdpPort" (DWORD) under "SOFTWARE\VUVARI\Wendrop" (239.255.255.250:1900 by default) and
    // adds each ".xml" location answered within `ms` once, until `out` holds
    // kMaxDiscoveredLocations (answers beyond it are read and dropped).
    static void s_S_UPnP_Discover(std::list<std::string>& out, int ms);
    // Far more devices than one network segment holds; a flood of answers stops here.
    static constexpr size_t kMaxDiscoveredLocations = 256;

    // The object's values, public as callers set and read them.
    CMemManage m_objReply;          // body of the background GET (read after the callback)
    uint32_t m_nUserValue1 = 0;
    uint32_t m_nUserValue2 = 0;
    uint64_t m_nMaxBodyBytes = kDefaultMaxBodyBytes;
    int m_nPort = 80;
    int m_nTimeOut = 30000;
    std::atomic<int> m_nMode {0};   // 0 idle, 1 background GET, 2 post thread, 3 group post

private:
    void getThread();
    void postThread();
    void groupPostThread();
    bool popWait(std::vector<char>& item);
    void dropSent();
    void closeStream();
    long streamHead(const dud::platform::ExchangeClock& clock);

    std::string m_strHost;
    std::string m_strUser;
    std::string m_strPassword;
    std::string m_strUrl;

    std::mutex m_csCallback;   // guards m_pCallback, held while it runs
    FinishedCallback m_pCallback = nullptr;

    std::thread m_thGet;
    unsigned long m_nGetNumber = 0;
    std::unique_ptr<dud::platform::CancelToken> m_pStopGet;

    std::thread m_thPost;
    std::unique_ptr<dud::platform::CancelToken> m_pStopPost;
    std::string m_strRequestHead;
    mutable std::mutex m_csQueue;   // guards m_listPost; m_cvQueue pairs with it
    std::condition_variable m_cvQueue;
    std::deque<std::vector<char>> m_listPost;

    std::unique_ptr<dud::platform::HttpSocket> m_pStream;
    std::string m_strBoundary;     // the boundary and its CR LF; empty: none
    std::string m_strStreamBuffer; // at most 1024 bytes
    long m_nPartStart = -1;        // where the pending part starts in the buffer; -1: not yet
};

} // namespace MyLib
