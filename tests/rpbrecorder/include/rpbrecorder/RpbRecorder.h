#pragma once
// The test recorder: the program DudRpbRecorder listens on an ephemeral 127.0.0.1 port and
// serves each connection with a remote playback server over the given recording roots, with
// switches that make it misbehave. RpbRecorder starts it as a child process and reads its port.

#include <testsupport/ChildProcess.h>

#include <string>
#include <vector>

namespace dud::test {

struct RpbRecorderOptions {
    std::vector<std::string> roots;
    std::string dbPath;          // a backup database and the prefix of its names
    std::string dbPrefix;
    int dropAfter = -1;          // close the connection after this many answers (-1 never)
    bool stall = false;          // send nothing at all, keep-alives included
    bool garbage = false;        // send random bytes instead of packets
    int keepAliveMs = 5000;
    int receiveTimeoutMs = 10000;
    // Backup answers: index and GOP batches are answered only when asked (or in the embedded mode).
    bool backupAnswers = false;
    bool embedded = false;       // version lines and catalogues under "/mnt/partRec/disk<i>/" (root i)
    bool versionLines = true;
    int datVersion = 1;
    int imgVersion = 0;
    bool raggedIndex = false;    // index batches that are not whole records
    bool gopOverrun = false;     // a GOP item (or the header) claiming more bytes than its reply holds
    bool gopWrongIndex = false;  // a GOP item naming a record far beyond the index
    int stopAfterBatches = -1;   // close the connection after this many batches
    int stallAfterBatches = -1;  // go silent after this many batches
    int stallAfterFiles = -1;    // go silent after sending this many files
    std::vector<std::string> listLines;   // further lines of the embedded list
    std::string requestLog;      // one line per batch request: "17 name first count", "18 name indices"
    // Answers nothing from answer `hangAt` of message type `hangType` on (-1 never), as
    // "silent", "keepalives", "cut", "cutkeepalives", "cutclose" or "cutreset" says
    // (rpbserve::ServerOptions::Hang); logs "hang" then.
    // "tear" tears that one answer's first packet and a keep-alive after it and goes on whole; logs "tear".
    // "tearevery" tears that answer and every later one of the type. "trickle" sends that answer's
    // first packet whole and everything after it in pieces (below); logs "hang". "pace" sends that
    // answer's own bytes `trickleBytes` every `trickleMs` from its first on, on a fixed schedule,
    // and everything else at once; logs "hang". Tears count the answers of all connections together.
    int hangType = -1;
    int hangAt = 0;
    std::string hang = "silent";
    bool noisyTears = false;     // a tear's keep-alive leaves its unused bytes not zeros
    int tearFromEnd = 0;         // a tear's keep-alive head this many bytes before the answer's end (0: half its first packet)
    std::string aliveFill = "zeros";   // after every keep-alive's head: "zeros", "fixed" or "changing" bytes
    // Whole keep-alives inside answers of type `aliveType` (-1 none) from answer `aliveFrom` on
    // (rpbserve::ServerOptions): "master" right after each one's master, "random" after one of its
    // packets drawn at random, "none"; with `aliveForLast` one in place of answer `aliveFrom`'s
    // last packet. Each logs "alive".
    std::string aliveBetween = "none";
    bool aliveForLast = false;
    int aliveType = -1;
    int aliveFrom = 0;
    // With hang "trickle": after that answer's first packet, every packet in pieces of
    // `trickleBytes`, one every `trickleMs`.
    int trickleBytes = 10;
    int trickleMs = 100;
};

class RpbRecorder {
public:
    RpbRecorder() = default;
    // Ends the program by its input, so its connections' temporary folders go with them; killed
    // only when it does not end.
    ~RpbRecorder();
    RpbRecorder(const RpbRecorder&) = delete;
    RpbRecorder& operator=(const RpbRecorder&) = delete;

    // False when the program does not start or prints no port.
    bool start(const RpbRecorderOptions& options);
    int port() const { return port_; }
    ChildProcess& process() { return child_; }

private:
    ChildProcess child_;
    int port_ = 0;
};

} // namespace dud::test
