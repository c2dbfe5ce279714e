#pragma once
// A recorder's HTTP side for tests and the demo recorder: an HTTP/1.1 server that serves files from
// a folder the way a recorder serves its CGI commands and XML setting documents. It is written from
// the wire format alone and shares no code with the client it tests. The fake recorder program
// (tests/fakenvr) takes these switches:
//
//   DudFakeNvr --root DIR [--log DIR] [--user U --password P] [--fault NAME]... [--drip-ms N]
//              [--boundary B] [--quote-boundary] [--part-interval-ms N] [--status "CODE TEXT"]
//              [--watch-stdin] [--path-status TARGET "CODE TEXT"]... [--path-delay-ms TARGET N]...
//              [--motion SEED] [--push DIR]
//
// The fake prints "port <n>" once it listens (an ephemeral port), then serves until killed (or, with
// --watch-stdin, until its standard input ends). A request path names a file below the root (a
// file named with the query answers that query alone, else the query is dropped): a file is
// sent whole with its length, a folder is streamed as multipart/x-mixed-replace with one part per
// file in name order, then the connection is held open (Config::folderHoldMs at most). Every
// complete request is written as raw bytes to <log>/NNNN.req, and the number of accepted
// connections to <log>/connections, both by rename so a reader never sees half a file. Only what lies below the root answers, named in its
// plain spelling: a target with an empty part (a doubled or leading slash), a "." or ".." part or a
// control byte, or one whose symlinks lead out of the root, is answered 404; names are taken as
// they are, never percent-decoded. A folder streams only its files that lie below the root. Every
// name is opened part by part from the root's descriptor (platform/OpenBeneath.h), so a link or
// folder swapped meanwhile cannot lead an answer out.
//
// Requests are framed as RFC 9112 has it, and one that is not is refused with its status, then
// the connection closed: a malformed request line or field (a blank before a colon, a lone CR or
// LF, an HTTP/1.1 head without a Host field, any head with two, a Host value that is not a host
// and port) 400, an HTTP version other than 1.x 505, a method other than GET, HEAD and POST 501, a
// head over Config::maxHeadBytes 431. An absolute-form target ("http://host:port/path") is served as its path. A body is taken by its
// Content-Length alone (digits; a list of equal ones is one; anything else 400): one sent in a
// transfer coding (chunked) is refused with 411. A HEAD gets the head a GET would get, without
// its body. The connection is kept after an answer unless the request's Connection field lists
// "close", or an HTTP/1.0 one lists no "keep-alive"; the answer's Connection field says which.
// With an account (--user, --password) a request without its credentials is answered 401; one
// with a body is refused so before the body is read.
//
// A file whose name ends in "*" answers every request whose target (below the root) begins with
// the rest of its name ("cgi-bin/param.cgi?action=detect*" answers every detect request whatever
// its values) when no file answers it exactly; the longest such name wins. --path-status and
// --path-delay-ms apply to the requests whose target (without the leading "/") is TARGET, or
// begins with it when TARGET ends in "*": that status line instead of the usual, and a wait of N ms
// before the reply.
//
// With --motion the fake keeps the cameras' motion windows (FakeMotion.h) seeded from SEED:
// "cgi-bin/config.cgi" lists, adds, removes and updates them, and "cgi-bin/motiondata.cgi?camera=N"
// is a live multipart stream fed from the --push folder: a file "<order>.c<N>.part" (taken once,
// in name order, by a stream of camera N) is sent at once as one part with the delimiter right
// after it, so the client can take it whole; "<order>.c<N>.drop" closes that stream's connection.
// A stream with nothing pushed sends nothing (a hung stream) until Config::motionIdleMs has passed
// without a part, then closes; it ends as soon as its client goes. The update command keeps only
// the window values the console sends (FakeMotion.h).
//
// Faults: wrong-password (every request gets 401), not-found (404), no-status-line (bytes without
// any line end, then close), slow-drip (every reply byte alone, --drip-ms apart), huge-length
// (declares 10 GiB), close-mid-body (half the body, then close), no-length (no Content-Length;
// the end of the body is the close).

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dud::nvrhttp {

struct Config {
    std::filesystem::path root;
    std::filesystem::path log;
    std::string user;
    std::string password;
    bool authRequired = false;
    std::set<std::string> faults;
    int dripMs = 10;
    std::string boundary = "fakenvrboundary";
    bool quoteBoundary = false;
    int partIntervalMs = 0;
    bool watchStdin = false;
    std::string status = "200 OK"; // the status line of every document reply
    std::vector<std::pair<std::string, std::string>> pathStatus; // target pattern, status line
    std::vector<std::pair<std::string, int>> pathDelayMs;        // target pattern, wait
    // target pattern, document below the root: a POST to the target replaces the document with its
    // body and is answered "OK" (the demo recorder keeps what the setup sheets upload); it is
    // written into its folder opened below the root, so a link leading out takes it nowhere (500)
    std::vector<std::pair<std::string, std::string>> storedPosts;
    bool motion = false; // --motion given: motion windows and the pushed motion-data stream
    std::filesystem::path push;
    // Bounds that hold whatever a peer does. A connection with no request under way is closed
    // when the next one has not begun within idleTimeoutMs; a request (head and body) must be
    // whole within requestTimeoutMs of its first byte. A body over maxBodyBytes is refused with
    // 413 before it is read, one that would take the bodies held by all connections at once over
    // bodyBudgetBytes with 503; either closes the connection.
    int idleTimeoutMs = 30'000;
    int requestTimeoutMs = 60'000;
    size_t maxBodyBytes = 1u << 20;
    // A request head (request line to blank line) longer than this is refused with 431.
    size_t maxHeadBytes = 64u << 10;
    size_t bodyBudgetBytes = 16u << 20;
    // A request under way whose peer sends nothing for receiveStallMs ends the connection; a
    // streamed folder is held open for folderHoldMs after its parts at most.
    int receiveStallMs = 60'000;
    int folderHoldMs = 60'000;
    // One rule for a peer that takes too little of its replies: while it leaves bytes of them
    // untaken it must take takeFloorBytesPerSecond of them a second over each takeWindowMs (or
    // all it had left when the window began), else the connection ends: a peer that reads
    // nothing, or a byte now and then, is let go; a steady one keeps its connection however long
    // its reply. The next reply waits while the peer leaves 16 KB of earlier ones untaken, so
    // one that pipelines requests and never reads gets only a few answers. Over loopback TCP what
    // its socket holds unread counts as untaken; over TCP to another host only what its kernel has
    // not acknowledged.
    int takeWindowMs = 5000;
    int takeFloorBytesPerSecond = 4096;
    // Connections served at once: past maxConnections, or past the soft descriptor limit less
    // keptDescriptors (when not 0: what the rest of the process keeps; 8 at least), a new one takes
    // the place of the one whose peer has left its replies untaken longest (it reads nothing of
    // them, the next bytes waiting for it), which is shut down; with none such it is answered 503
    // and closed.
    int maxConnections = 1024;
    int keptDescriptors = 0;
    // A motion-data stream that has sent no part for this long is closed: the console's poller
    // gives up on a stream as quiet as that and opens a new one.
    int motionIdleMs = 10'000;
    // The push folder is listed at most this often, whatever the number of streams waiting on
    // it; a stream looks for its next part as often.
    int pushLookMs = 20;
    bool has(const char* fault) const { return faults.count(fault) != 0; }
};

// The one configuration of the process, set before the first connection is served.
Config& config();
// Takes the fake recorder's switches into config(); false, with a line on stderr, for an unknown
// switch or fault or a motion seed that does not load.
bool parseArguments(int argc, char** argv);
// A listening TCP socket on 127.0.0.1 (port 0: a free one); -1 when it cannot be made. `bound`
// gets the port it listens on.
int listenLoopback(uint16_t port, uint16_t& bound);
// Serves the requests of an accepted connection until its client goes or a reply ends it, then
// closes the socket. `requestBegunMs` (monotonic) is when the first request's first byte came,
// for a connection whose first bytes were looked at before (they are still unread); -1 when
// none has come yet. The request time-out counts from there.
void serveConnection(int fd, int64_t requestBegunMs = -1);

} // namespace dud::nvrhttp
