#pragma once
// What the RTSP side hands the library of one peer's bytes. A request is framed here, by one rule,
// and handed on whole, as framed here: the library reads no byte of the peer's. Each line of a head
// is cut once, as it ends, by the line rule of HeadLines.h (CRLF or a lone LF); a bare CR, a
// continued header line, a header line without a name and a colon, or a Content-Length that is not
// 1*DIGIT or differs from another one in the head gets 400. A head (with the empty lines before it)
// is held until it ends, at most kMostHead bytes (past them: 400);
// a request line is a method, a URI and an RTSP version apart by one blank each (else 400). Every
// request shows the account's credentials: one that does not is answered 401 in its turn and not
// passed on, and when it announces a body the peer is refused (401, before any of it). A body is
// taken when it is at most kMostBody bytes (else 413). "$", a channel and a 16-bit length begin
// interleaved data, taken only from a peer that has shown the credentials (else it is refused
// without a word: data has nothing to answer with). A peer is of one kind for its life, told by its
// first head: an RTSP peer, or an HTTP tunnel's GET or POST half; a head of another kind later gets
// 400. A tunnel's halves pass no unit of their own: its GET half passes nothing; its POST half
// passes the requests its base64 carries, framed by the same rule (its own head's credentials, when
// the account's, shown for them); the refusal of one of those is answered on the GET half, which
// hears the answers. Any other HTTP head gets 400. A tunnel's head the HTTP port framed and cut
// (by its own bound and CRLF ends) comes as cut (takeHead), never framed again.

#include "HeadLines.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dud::demorecorder {

// A request or interleaved data, whole, as the gate framed it; or what the peer hears in its turn
// instead of the library's answer (a request answered here, or the peer's refusal).
struct Framed {
    int channel = -1;   // interleaved data's channel; -1 for a request
    std::string method, uri, version;
    HeaderList headers;   // one Content-Length at most
    std::string body;   // the request's body, or the data
    std::string answer;   // answered here: the peer hears this, in its turn
    bool close = false;   // answered here, and the peer closed after it
    bool answeredHere() const { return close || !answer.empty(); }
    // Whether the peer is owed an answer for it (a request, or one answered here).
    bool asks() const { return channel < 0 && (!method.empty() || !answer.empty()); }
    // A request's header value (the first of its name, any case); empty when there is none.
    std::string_view header(std::string_view name) const;
    // As it would be written: CRLF line ends; data as "$", its channel, its length and its bytes.
    std::string wire() const;
};

// What a peer is, told by its first head (or interleaved data, an RTSP peer's alone): the relay
// keeps it and hands it back with the peer's next bytes.
enum class PeerKind { Untold, Rtsp, TunnelGet, TunnelPost };

// What the gate made of a peer's bytes.
struct [[nodiscard]] Verdict {
    bool refused = false;   // the peer is refused: it hears `answer` (nothing when empty), then is closed
    std::string answer;
    PeerKind kind = PeerKind::Untold;   // the peer's kind after these bytes
    std::string cookie;                 // a tunnel's half: the tunnel's cookie, given as its head told it
    size_t requests = 0;                // RTSP request heads passed (a POST half's: those it carried)
    bool shown = false;   // a head of the peer's (a POST half's: its own or one it carried) showed the credentials
};

// The gate keeps only how far the peer's bytes are framed; what the peer is, and whether it was
// refused, is its caller's to keep.
class RequestGate {
public:
    static constexpr size_t kMostHead = 8192;
    static constexpr size_t kMostBody = 64 * 1024;

    // `authorization`: the Authorization value that admits the account ("Basic ...").
    explicit RequestGate(std::string authorization);
    ~RequestGate();
    RequestGate(RequestGate&&) noexcept;
    RequestGate& operator=(RequestGate&&) noexcept;

    // Takes the peer's next bytes, the peer being of `kind` (the last verdict's), and appends to
    // `pass` each unit they complete. Once refused, the peer's bytes are taken no more.
    Verdict take(std::string_view bytes, PeerKind kind, std::vector<Framed>& pass);
    // Begins with a head framed and cut before the gate (a tunnel's half, by the HTTP port that took
    // the peer), taken as cut: a tunnel's GET or POST half is taken as if its head had come here,
    // anything else is refused with 400 in HTTP; the peer's bytes after it go to take(). Only
    // before any byte was taken, the peer's kind untold (else refused too). As take() otherwise.
    Verdict takeHead(HeadLines head, PeerKind kind, std::vector<Framed>& pass);
    // What a peer the recorder cannot take hears (503, in HTTP when `http`).
    static std::string unavailableAnswer(bool http);
    // An RTSP answer of `status` naming the request `cseq` (when it is a short one-line value), with
    // "Connection: close" when `close`.
    static std::string statusAnswer(int status, const char* reason, std::string_view cseq, bool close);

private:
    enum class State { Start, Head, Body, DataHeader, Data };
    bool endHead(Verdict& verdict, std::vector<Framed>& pass);
    bool refuse(Verdict& verdict, int status, const char* reason);
    bool refuseSilently(Verdict& verdict);
    void setAnswer(Verdict& verdict, int status, const char* reason, bool http, std::string_view cseq);
    void clearHead();

    std::string authorization_;
    State state_ = State::Start;
    HeadLines lines_;         // the head's lines cut so far
    std::string line_;        // its unfinished line (or an interleaved unit's header so far)
    size_t headBytes_ = 0;    // the head's bytes so far, with the empty lines before it
    size_t left_ = 0;         // of the body or interleaved data being taken
    Framed unit_;             // the unit whose body or data is being taken
    bool shown_ = false;      // it showed the account's credentials: its interleaved data is taken
    // A tunnel's POST half: the base64 decoder's state and the gate of the requests it carries.
    int base64State_ = 0;
    unsigned base64Save_ = 0;
    std::unique_ptr<RequestGate> carried_;
};

} // namespace dud::demorecorder
