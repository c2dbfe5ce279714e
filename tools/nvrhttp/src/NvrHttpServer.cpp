// The recorders' HTTP side served from a folder (see NvrHttp.h).

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <map>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nvrhttp/FakeMotion.h>
#include <nvrhttp/NvrHttp.h>
#include <nvrhttp/QueryText.h>

#include "RequestHead.h"
#include <nvrhttp/UntakenBytes.h>

#include <platform/AtomicFile.h>
#include <platform/OpenBeneath.h>
#include <platform/PathParts.h>
#include <platform/Tick.h>

namespace fs = std::filesystem;

namespace dud::nvrhttp {

namespace {



Config g_config;
std::atomic<size_t> g_bodiesHeld {0}; // bytes of request bodies held by all connections
std::mutex g_logMutex;
int g_requestCount = 0;    // guarded by g_logMutex
int g_connectionCount = 0; // guarded by g_logMutex

std::string base64(const std::string& in) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i + 1 == in.size()) {
        const unsigned v = uint8_t(in[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const unsigned v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The log's files are written one at a time (under g_logMutex) and need no flush: a fixed
// temporary name and a rename suffice. A failure is left out of the log.
void writeLogFile(const fs::path& path, const std::string& bytes) {
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
}

void recordConnection() {
    if (g_config.log.empty())
        return;
    std::lock_guard lock(g_logMutex);
    ++g_connectionCount;
    writeLogFile(g_config.log / "connections", std::to_string(g_connectionCount) + "\n");
}

void recordRequest(const std::string& raw) {
    if (g_config.log.empty())
        return;
    std::lock_guard lock(g_logMutex);
    char name[32];
    std::snprintf(name, sizeof name, "%04d.req", ++g_requestCount);
    writeLogFile(g_config.log / name, raw);
}

// Equal texts, compared without ending at the first byte that differs, so the time taken does not
// tell how much of a credential was right.
bool sameSecret(std::string_view a, std::string_view b) {
    unsigned char differ = a.size() != b.size();
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        differ |= static_cast<unsigned char>((i < a.size() ? a[i] : 0) ^ (i < b.size() ? b[i] : 0));
    return differ == 0;
}

// Whether a request's credentials are the account's (always, when none is asked for).
bool authorized(const RequestHead& request) {
    if (g_config.has("wrong-password"))
        return false;
    return !g_config.authRequired ||
           sameSecret(request.authorization, "Basic " + base64(g_config.user + ":" + g_config.password));
}

const char* const kAskForAccount = "WWW-Authenticate: Basic realm=\"fakenvr\"\r\n";

std::string statusLine(int status) {
    switch (status) {
    case 400: return "400 Bad Request";
    case 401: return "401 Unauthorized";
    case 411: return "411 Length Required";
    case 413: return "413 Payload Too Large";
    case 431: return "431 Request Header Fields Too Large";
    case 501: return "501 Not Implemented";
    case 503: return "503 Service Unavailable";
    case 505: return "505 HTTP Version Not Supported";
    default: return "500 Internal Server Error";
    }
}

// "x*" matches every target that begins with "x"; anything else only itself.
bool targetMatches(const std::string& pattern, const std::string& target) {
    if (!pattern.empty() && pattern.back() == '*')
        return target.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == target;
}

// The document folder, held open from its first use: every name is looked up below this
// descriptor, part by part, so no name checked first can lead elsewhere when it is opened.
struct RootFolder {
    int fd = -1;
    std::string path; // its links resolved, for the absolute links that lead back into it
};

const RootFolder& rootFolder() {
    static const RootFolder root = [] {
        RootFolder folder;
        std::error_code ec;
        folder.path = fs::canonical(g_config.root, ec).string();
        if (!ec)
            folder.fd = ::open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return folder;
    }();
    return root;
}

// A file or folder below the root, open; nothing when a name named nothing there.
class Document {
public:
    Document() = default;
    explicit Document(int fd) : fd_(fd) {
        if (fd_ >= 0 && ::fstat(fd_, &stat_) != 0)
            stat_.st_mode = 0;
    }
    ~Document() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Document(Document&& other) noexcept : fd_(std::exchange(other.fd_, -1)), stat_(other.stat_) {}
    Document& operator=(Document&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(stat_, other.stat_);
        return *this;
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    bool isFile() const { return fd_ >= 0 && S_ISREG(stat_.st_mode); }
    bool isFolder() const { return fd_ >= 0 && S_ISDIR(stat_.st_mode); }

    // The whole file from its start; "" for anything else.
    std::string bytes() const {
        std::string out;
        char buffer[16384];
        for (off_t at = 0; isFile();) {
            const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            out.append(buffer, size_t(n));
            at += n;
        }
        return out;
    }

    // The names in a folder, in name order; none for anything else.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        const int own = isFolder() ? ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        DIR* folder = own >= 0 ? ::fdopendir(own) : nullptr;
        if (!folder) {
            if (own >= 0)
                ::close(own);
            return out;
        }
        while (const dirent* entry = ::readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                out.emplace_back(entry->d_name);
        ::closedir(folder);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    int fd_ = -1;
    struct stat stat_ {};
};

// The file or folder below the root that `name` (a target without its leading '/') names. Only
// the plain spelling names anything: a name with an empty part (a leading or doubled slash), a
// "." or ".." part or a control byte names nothing, and neither does one whose links lead out
// of the root. Names are not percent-decoded: "%2e%2e%2f" is a file's name.
Document named(const std::string& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {};
    for (size_t start = 0; start <= name.size() && !name.empty();) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..")
            return {};
        start = end + 1;
    }
    const RootFolder& root = rootFolder();
    if (root.fd < 0)
        return {};
    // Non-blocking: a pipe put among the documents is not waited on.
    return Document(platform::openBeneath(root.fd, root.path, name, O_RDONLY | O_NONBLOCK));
}

// The file of a "*" name that answers `target` (below the root): the longest such name; nothing
// when none does.
Document prefixFile(const std::string& target) {
    const std::string head = dud::platform::folderOf(target);
    const std::string leaf = dud::platform::fileNameOf(target);
    std::vector<std::string> names;
    for (std::string& name : named(head.empty() ? head : head.substr(0, head.size() - 1)).entries())
        if (name.back() == '*' && targetMatches(name, leaf))
            names.push_back(std::move(name));
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& name : names)
        if (Document file = named(head + name); file.isFile())
            return file;
    return {};
}

// Replaces the document `name` below the root with `bytes`, written through its folder held open
// below the root, so no link met on the way takes the write out of it. Uploads that meet each
// write a temporary of their own; the last rename wins.
bool store(const std::string& name, const std::string& bytes) {
    const RootFolder& root = rootFolder();
    const int folder = root.fd < 0 ? -1
                                   : platform::openBeneath(root.fd, root.path, platform::parentFolderOf(name),
                                                           O_PATH | O_DIRECTORY);
    if (folder < 0)
        return false;
    const std::string held = "/proc/self/fd/" + std::to_string(folder) + "/" + platform::fileNameOf(name);
    const bool stored = platform::writeFileAtomically(held, bytes.data(), bytes.size());
    ::close(folder);
    return stored;
}

// The query of a request target by name, percent-decoded.
std::map<std::string, std::string> queryOf(const std::string& target) {
    const size_t mark = target.find('?');
    return mark == std::string::npos ? std::map<std::string, std::string>() : decodeQuery(target.substr(mark + 1));
}

std::mutex g_pushMutex;             // guards the four below
fs::path g_pushFolder;              // the folder the three below are of
int64_t g_pushLookedMs = -1;        // when the folder was last listed (monotonic), -1: never
std::vector<std::string> g_pushed;  // its files then, in name order
std::set<std::string> g_pushTaken;  // those of them a stream has taken

// The next pushed file for camera `camera` not taken yet, now taken; empty when none.
fs::path takePushed(int camera) {
    const std::string tag = ".c" + std::to_string(camera) + ".";
    std::lock_guard lock(g_pushMutex);
    // Another folder configured: nothing of it listed or taken yet.
    if (g_pushFolder != g_config.push) {
        g_pushFolder = g_config.push;
        g_pushLookedMs = -1;
        g_pushed.clear();
        g_pushTaken.clear();
    }
    if (const int64_t now = platform::monotonicMs(); g_pushLookedMs < 0 || now - g_pushLookedMs >= g_config.pushLookMs) {
        g_pushLookedMs = now;
        g_pushed.clear();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(g_config.push, ec))
            if (entry.is_regular_file(ec))
                g_pushed.push_back(entry.path().filename().string());
        std::sort(g_pushed.begin(), g_pushed.end());
        // A name gone from the folder is forgotten.
        std::erase_if(g_pushTaken, [](const std::string& name) {
            return !std::binary_search(g_pushed.begin(), g_pushed.end(), name);
        });
    }
    for (const std::string& name : g_pushed)
        if (name.find(tag) != std::string::npos && g_pushTaken.insert(name).second)
            return g_config.push / name;
    return {};
}

// The connections whose peer has taken nothing of what it was sent for kStalledMs while the next
// bytes wait for it (room for the next reply, or for the rest of one): it reads nothing of its replies. A newcomer
// that finds no place takes that of the one stalled longest, which is shut down (its thread ends
// at once) rather than hearing 503. A connection is shut down only while it is listed, and it
// leaves the list before it closes, so no other descriptor is ever touched.
class Stalls {
public:
    // While it lives, the connection on `fd` waits for its peer to take what it was sent.
    class Stall {
    public:
        explicit Stall(int fd) : entry_(stalls().add(fd)) {}
        ~Stall() { stalls().remove(entry_); }
        Stall(const Stall&) = delete;
        Stall& operator=(const Stall&) = delete;

    private:
        std::list<std::pair<int, bool>>::iterator entry_;
    };
    static Stalls& stalls() {
        static Stalls one;
        return one;
    }
    // Shuts down the connection stalled longest: false when none is.
    bool letOneGo() {
        std::lock_guard hold(lock_);
        for (auto& [fd, letGo] : stalled_)
            if (!letGo) {
                letGo = true;
                ::shutdown(fd, SHUT_RDWR);
                return true;
            }
        return false;
    }

private:
    std::list<std::pair<int, bool>>::iterator add(int fd) {
        std::lock_guard hold(lock_);
        return stalled_.insert(stalled_.end(), {fd, false});
    }
    void remove(std::list<std::pair<int, bool>>::iterator entry) {
        std::lock_guard hold(lock_);
        stalled_.erase(entry);
    }
    std::mutex lock_;   // guards the one below
    std::list<std::pair<int, bool>> stalled_;   // each stalled connection, oldest first, and whether it was let go
};

// The connections served at once: at most Config::maxConnections, and no more than the soft
// descriptor limit less Config::keptDescriptors, so they never take what the rest of the
// process keeps; but never fewer than kLeastConnections, so that under a limit too tight for
// the rest the documents still answer. Past that a newcomer takes the place of a connection
// whose peer reads nothing of its replies (Stalls), which gives it back as its thread ends.
std::atomic<int> g_connections {0};
// How long a peer takes nothing of what waits for it before its place may be another's.
constexpr int64_t kStalledMs = 1000;
constexpr rlim_t kLeastConnections = 8;

class ConnectionSlot {
public:
    ConnectionSlot() {
        rlim_t most = rlim_t(std::max(g_config.maxConnections, 0));
        rlimit limit {};
        if (g_config.keptDescriptors > 0 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            const rlim_t kept = rlim_t(g_config.keptDescriptors);
            most = std::min(most, std::max(limit.rlim_cur > kept ? limit.rlim_cur - kept : 0, kLeastConnections));
        }
        taken_ = rlim_t(++g_connections) <= most || Stalls::stalls().letOneGo();
    }
    ~ConnectionSlot() { --g_connections; }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_ = false;
};

// A connection past the bound: 503 without waiting, what its peer sent so far dropped (a close
// with bytes unread would reset the connection under the refusal), and the close.
void turnAway(int fd) {
    static const char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

class Connection {
public:
    Connection(int fd, int64_t requestBegunMs)
        : fd_(fd), pendingSinceMs_(requestBegunMs),
          taking_(fd, {g_config.takeWindowMs, g_config.takeFloorBytesPerSecond}) {}
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void serve() {
        recordConnection();
        for (;;) {
            std::string head, body;
            RequestHead request;
            BodyHold hold;
            int refusal = 0;
            if (!readRequest(head, request, body, hold, refusal))
                return;
            if (refusal != 0) {
                refuse(statusLine(refusal), refusal == 401 ? kAskForAccount : "");
                return;
            }
            recordRequest(head + body);
            if (waitFor(0, INT64_MAX) <= 0 || !answer(request, body))
                return;
            if (request.close)
                return;
        }
    }

private:
    // A body's share of Config::bodyBudgetBytes, given back when the request has been answered.
    class BodyHold {
    public:
        BodyHold() = default;
        ~BodyHold() { g_bodiesHeld.fetch_sub(bytes_); }
        BodyHold(const BodyHold&) = delete;
        BodyHold& operator=(const BodyHold&) = delete;
        bool take(size_t bytes) {
            size_t held = g_bodiesHeld.load();
            do {
                if (held + bytes > g_config.bodyBudgetBytes)
                    return false;
            } while (!g_bodiesHeld.compare_exchange_weak(held, held + bytes));
            bytes_ = bytes;
            return true;
        }

    private:
        size_t bytes_ = 0;
    };

    // False when the connection ended (its peer went or a time-out ran out); else the request
    // whole, or `refusal` set to the status it is refused with (its body, if any, unread).
    bool readRequest(std::string& head, RequestHead& request, std::string& body, BodyHold& hold, int& refusal) {
        // Between requests only the idle time-out runs; from a request's first byte, its own, for
        // head and body together.
        if (pending_.empty() && !readMore(platform::monotonicMs() + g_config.idleTimeoutMs))
            return false;
        const int64_t deadline = pendingSinceMs_ + g_config.requestTimeoutMs;
        HeadEnd end;
        for (size_t seen = 0;;) {
            // Empty lines before a request line are passed over.
            size_t blank = 0;
            while (seen == 0 && pending_.compare(blank, 2, "\r\n") == 0)
                blank += 2;
            pending_.erase(0, blank);
            end = findHeadEnd(pending_, seen, g_config.maxHeadBytes);
            if (end.state == HeadEnd::State::Refused) {
                refusal = end.status;
                return true;
            }
            if (end.state == HeadEnd::State::Whole)
                break;
            if (!readMore(stalledBy(deadline)))
                return false;
        }
        head = pending_.substr(0, end.length);
        pending_.erase(0, end.length);
        if ((refusal = parseHead(head, request)) != 0)
            return true;
        // A body is taken only from the account: nobody else holds the budget or writes a document.
        if (request.contentLength > 0 && g_config.authRequired && !authorized(request)) {
            refusal = 401;
            return true;
        }
        // Refused on what the head claims, before a byte of the body is held.
        const uint64_t length = request.contentLength;
        if (length > g_config.maxBodyBytes)
            refusal = 413;
        else if (!hold.take(size_t(length)))
            refusal = 503;
        if (refusal != 0)
            return true;
        const size_t now = std::min(pending_.size(), size_t(length));
        body.reserve(size_t(length));
        body.assign(pending_, 0, now);
        pending_.erase(0, now);
        while (body.size() < length) {
            if (!readMore(stalledBy(deadline), &body, size_t(length) - body.size()))
                return false;
        }
        // Bytes of the next request already here began it now at the latest.
        pendingSinceMs_ = pending_.empty() ? -1 : platform::monotonicMs();
        return true;
    }

    // A request under way ends at its own deadline, or sooner when its peer sends nothing for
    // Config::receiveStallMs: a peer that announced a body and sends none is not held for long.
    static int64_t stalledBy(int64_t deadlineMs) {
        return std::min(deadlineMs, platform::monotonicMs() + g_config.receiveStallMs);
    }

    // Appends what arrives before `deadlineMs` (monotonic) to `into` (pending_ when null), at
    // most `most` bytes; false when the peer closed, failed or the time ran out, or does not take
    // its replies (TakeWatch): one that pipelines requests and never reads, or reads a byte now
    // and then, is not held until the idle time-out because its replies fitted into the
    // socket's buffers.
    bool readMore(int64_t deadlineMs, std::string* into = nullptr, size_t most = SIZE_MAX) {
        char buf[8192];
        for (;;) {
            if (waitFor(POLLIN, deadlineMs) <= 0)
                return false;
            const ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, most), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            if (!into && pendingSinceMs_ < 0)
                pendingSinceMs_ = platform::monotonicMs();
            (into ? *into : pending_).append(buf, static_cast<size_t>(n));
            return true;
        }
    }

    // Every wait of the connection, so the peer is held to one rule however it is waited on
    // (TakeWatch): until `events` come on the socket (0: until the next reply may be made) or
    // `untilMs` (monotonic). 1 when they came, 0 when the time ran out, -1 when the peer fell
    // below the floor, went, or the socket failed.
    int waitFor(short events, int64_t untilMs) {
        // Waiting for the peer to take what it was sent, its place may be another's (Stalls), but
        // only once it has taken nothing for kStalledMs: one that reads, however slowly, keeps it.
        std::optional<Stalls::Stall> stall;
        int64_t untakenBefore = -1, takenMs = 0;
        for (;;) {
            const int64_t now = platform::monotonicMs();
            if (!taking_.keepsUp(now))
                return -1;
            if (events == 0 && taking_.roomForReply())
                return 1;
            if (untilMs <= now)
                return 0;
            if (events != POLLIN) {
                if (untakenBefore < 0 || taking_.untaken() < untakenBefore) {
                    takenMs = now;
                    stall.reset();
                }
                untakenBefore = taking_.untaken();
                if (!stall && now - takenMs >= kStalledMs)
                    stall.emplace(fd_);
            }
            pollfd p {fd_, events, 0};
            const int ready = ::poll(&p, 1, int(std::min<int64_t>(taking_.lookWithin(untilMs - now, events == 0), 60'000)));
            if (ready < 0 && errno != EINTR)
                return -1;
            if (ready > 0)
                return events != 0 ? 1 : -1; // with none asked for, only a hang-up or error wakes it
        }
    }

    // Refuses the request just read and closes: the body it announced is not taken.
    void refuse(const std::string& status, const std::string& extraHead = {}) {
        if (!send("HTTP/1.1 " + status + "\r\n" + extraHead + "Content-Length: 0\r\nConnection: close\r\n\r\n"))
            return;
        // The peer may still be sending that body: closing with its bytes unread resets the
        // connection, which can take the refusal with it before the peer reads it. So the writing
        // side ends first, and what still comes is read and dropped: until the peer closes, is
        // silent for 2 s, or 10 s have passed.
        ::shutdown(fd_, SHUT_WR);
        constexpr int64_t kSilenceMs = 2000, kLingerMs = 10000;
        const int64_t until = dud::platform::monotonicMs() + kLingerMs;
        char sink[16384];
        for (int64_t left = kLingerMs; left > 0; left = until - dud::platform::monotonicMs()) {
            pollfd p {fd_, POLLIN, 0};
            const int n = ::poll(&p, 1, int(std::min(left, kSilenceMs)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || ::recv(fd_, sink, sizeof sink, 0) <= 0)
                break;
        }
    }

    bool send(const std::string& bytes) {
        if (g_config.has("slow-drip")) {
            for (char c : bytes) {
                if (!sendAll(&c, 1))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(g_config.dripMs));
            }
            return true;
        }
        return sendAll(bytes.data(), bytes.size());
    }

    // False when the peer went or does not take the bytes fast enough (TakeWatch).
    bool sendAll(const char* data, size_t size) {
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::send(fd_, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += size_t(n);
                taking_.handed(size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || waitFor(POLLOUT, INT64_MAX) <= 0)
                return false;
        }
        return true;
    }

    bool reply(const std::string& status, const std::string& contentType, const std::string& body,
               const std::string& extraHead = {}) {
        std::string head = "HTTP/1.1 " + status + "\r\n";
        if (!contentType.empty())
            head += "Content-Type: " + contentType + "\r\n";
        head += extraHead;
        if (g_config.has("huge-length"))
            head += "Content-Length: 10737418240\r\n";
        else if (!g_config.has("no-length"))
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        head += closing_ ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        if (g_config.has("close-mid-body"))
            return send(head + body.substr(0, body.size() / 2)) && false;
        if (!send(headOnly_ ? head : head + body))
            return false;
        // Without a length, or after a length no client could take, only the close ends the reply.
        return !g_config.has("no-length") && !g_config.has("huge-length");
    }

    // False when the connection is to be closed.
    bool answer(const RequestHead& request, const std::string& body) {
        // A HEAD is answered with the head of what a GET gets, its lengths included.
        headOnly_ = request.method == "HEAD";
        closing_ = request.close;
        if (g_config.has("no-status-line")) {
            send("this reply has no status line and no line end");
            return false;
        }
        if (!authorized(request))
            return reply("401 Unauthorized", "text/html", "<html>401 Unauthorized</html>", kAskForAccount);
        // A file named with the query ("param.cgi?action=systeminfo") answers that query alone;
        // otherwise the file of the path answers every query.
        const std::string& target = request.target;
        const std::string path = target.substr(0, target.find('?'));
        if (g_config.has("not-found") || path.empty() || path[0] != '/')
            return reply("404 Not Found", "text/html", "<html>404 Not Found</html>");
        std::string status = g_config.status;
        for (const auto& [pattern, line] : g_config.pathStatus)
            if (targetMatches(pattern, target.substr(1)))
                status = line;
        for (const auto& [pattern, waitMs] : g_config.pathDelayMs)
            if (targetMatches(pattern, target.substr(1)))
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        // A posted document replaces the one its request names, as a recorder keeps its settings.
        for (const auto& [pattern, document] : g_config.storedPosts)
            if (request.method == "POST" && targetMatches(pattern, target.substr(1))) {
                if (!store(document, body))
                    return reply("500 Internal Server Error", "text/plain", "");
                return reply(status, "text/plain", "OK");
            }
        if (g_config.motion && path == "/cgi-bin/config.cgi")
            return reply(status, "text/xml", answerMotionConfig(queryOf(target)));
        if (g_config.motion && path == "/cgi-bin/motiondata.cgi") {
            if (status != g_config.status)
                return reply(status, "text/plain", "");
            return streamPushed(std::atoi(queryOf(target)["camera"].c_str()));
        }
        // Whatever the spelling, only what lies below the root answers; anything else is not found.
        Document document = named(path.substr(1));
        std::string_view typed = path; // the name whose ending gives the type
        if (target.size() > path.size()) {
            if (Document byQuery = named(target.substr(1)); byQuery.isFile()) {
                document = std::move(byQuery);
                typed = target;
            } else if (Document byPrefix = prefixFile(target.substr(1)); byPrefix.isFile()) {
                document = std::move(byPrefix);
                typed = {};
            }
        }
        // A status of its own answers even where no file is (an upload's target).
        if (status != g_config.status && !document.isFile())
            return reply(status, "text/plain", "");
        if (document.isFolder())
            return streamParts(std::move(document), path.substr(1));
        if (!document.isFile())
            return reply("404 Not Found", "text/html", "<html>404 Not Found</html>");
        // Its descriptor is not held while a slow peer takes the reply.
        const std::string bytes = document.bytes();
        document = Document();
        return reply(status, typed.ends_with(".xml") ? "text/xml" : "text/plain", bytes);
    }

    // A folder's files below the root (`name` is the folder's), one part each in name order; then
    // the stream is held open until its client goes, at most Config::folderHoldMs.
    bool streamParts(Document folder, const std::string& name) {
        const std::string declared =
            g_config.quoteBoundary ? "\"" + g_config.boundary + "\"" : g_config.boundary;
        if (!send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=" + declared +
                  "\r\nConnection: keep-alive\r\n\r\n"))
            return false;
        if (headOnly_)
            return true;
        const std::vector<std::string> entries = folder.entries();
        folder = Document(); // a held stream keeps no descriptor but its socket
        for (const std::string& entry : entries) {
            const Document file = named(name.empty() ? entry : name + "/" + entry);
            if (!file.isFile())
                continue;
            const std::string bytes = file.bytes();
            if (!send("--" + g_config.boundary + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                      std::to_string(bytes.size()) + "\r\n\r\n" + bytes + "\r\n"))
                return false;
            if (g_config.partIntervalMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(g_config.partIntervalMs));
        }
        // A live stream stays open until its client goes, or its time is up.
        for (const int64_t until = platform::monotonicMs() + g_config.folderHoldMs;;) {
            const int64_t left = until - platform::monotonicMs();
            if (left <= 0 || !clientStays(std::min<int64_t>(left, 60'000)))
                return false;
        }
    }

    // Waits up to `waitMs` for what the client of a stream sends, which is dropped; false once
    // the client has gone (closed, reset, failed) or does not take the stream (TakeWatch).
    bool clientStays(int64_t waitMs) {
        const int ready = waitFor(POLLIN, platform::monotonicMs() + waitMs);
        if (ready <= 0)
            return ready == 0;
        char sink[512];
        const ssize_t n = ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
    }

    // The live motion-data stream of one camera; false when the connection is to be closed. It
    // ends when its client goes, and when no part has gone out for Config::motionIdleMs.
    bool streamPushed(int camera) {
        const std::string delimiter = "--" + g_config.boundary + "\r\n";
        if (!send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=" + g_config.boundary +
                  "\r\nConnection: keep-alive\r\n\r\n" + (headOnly_ ? "" : delimiter)))
            return false;
        if (headOnly_)
            return true;
        int64_t sentMs = platform::monotonicMs();
        for (;;) {
            const int64_t idleLeft = sentMs + g_config.motionIdleMs - platform::monotonicMs();
            if (idleLeft <= 0)
                return false;
            if (!clientStays(std::min<int64_t>(idleLeft, g_config.pushLookMs)))
                return false;
            const fs::path file = takePushed(camera);
            if (file.empty())
                continue;
            if (file.extension() == ".drop")
                return false;
            std::ifstream in(file, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            const std::string data = bytes.str();
            if (!send("Content-Type: text/plain\r\nContent-Length: " + std::to_string(data.size()) + "\r\n\r\n" +
                      data + "\r\n" + delimiter))
                return false;
            sentMs = platform::monotonicMs();
        }
    }

    int fd_;
    bool headOnly_ = false; // the request under way is a HEAD
    bool closing_ = false;  // the connection ends after the answer under way
    std::string pending_;
    int64_t pendingSinceMs_; // when the request under way began (monotonic), -1 before its first byte
    TakeWatch taking_;       // how the peer takes the replies
};

} // namespace

bool parseArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--root")
            g_config.root = value();
        else if (a == "--log")
            g_config.log = value();
        else if (a == "--user") {
            g_config.user = value();
            g_config.authRequired = true;
        } else if (a == "--password") {
            g_config.password = value();
            g_config.authRequired = true;
        } else if (a == "--fault")
            g_config.faults.insert(value());
        else if (a == "--drip-ms")
            g_config.dripMs = std::stoi(value());
        else if (a == "--boundary")
            g_config.boundary = value();
        else if (a == "--quote-boundary")
            g_config.quoteBoundary = true;
        else if (a == "--status")
            g_config.status = value();
        else if (a == "--watch-stdin")
            g_config.watchStdin = true;
        else if (a == "--path-status") {
            const std::string pattern = value();
            g_config.pathStatus.emplace_back(pattern, value());
        } else if (a == "--path-delay-ms") {
            const std::string pattern = value();
            g_config.pathDelayMs.emplace_back(pattern, std::stoi(value()));
        } else if (a == "--motion") {
            g_config.motion = true;
            const std::string seed = value();
            if (!loadMotionSeed(seed)) {
                std::cerr << "DudFakeNvr: cannot load the motion seed " << seed << "\n";
                return false;
            }
        } else if (a == "--push")
            g_config.push = value();
        else if (a == "--part-interval-ms")
            g_config.partIntervalMs = std::stoi(value());
        else {
            std::cerr << "DudFakeNvr: unknown argument " << a << "\n";
            return false;
        }
    }
    static const std::set<std::string> known = {"wrong-password", "not-found", "no-status-line", "slow-drip",
                                                "huge-length", "close-mid-body", "no-length"};
    for (const std::string& f : g_config.faults)
        if (!known.count(f)) {
            std::cerr << "DudFakeNvr: unknown fault " << f << "\n";
            return false;
        }
    return !g_config.root.empty();
}

Config& config() {
    return g_config;
}

int listenLoopback(uint16_t port, uint16_t& bound) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener);
        return -1;
    }
    bound = ntohs(addr.sin_port);
    return listener;
}

void serveConnection(int fd, int64_t requestBegunMs) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const ConnectionSlot slot;
    if (!slot.taken()) {
        turnAway(fd);
        return;
    }
    Connection(fd, requestBegunMs).serve();
}

} // namespace dud::nvrhttp
