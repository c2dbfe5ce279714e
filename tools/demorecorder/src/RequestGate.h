#pragma once
// What the RTSP side lets the library read of one peer's bytes. A request is framed here, by one
// rule, and the library reads it as framed here, never the peer's own bytes: a line ends at CRLF
// or a lone LF; a bare CR, a continued header line, a header line without a name and a colon, or a
// Content-Length that is not 1*DIGIT or differs from another one in the head gets 400. A head
// (with the empty lines before it) is held until it ends, at most kMostHead bytes (past them: 400),
// and passed written anew: its request line and header lines, one Content-Length, each ending in
// CRLF. A body is passed only after its head's credentials are found to be the account's (else
// 401, before any of it) and when it is at most kMostBody bytes (else 413). "$", a channel and a
// 16-bit length begin interleaved data, passed as it comes. An HTTP tunnel's GET half passes its
// head and nothing after; its POST half passes its head and then the requests its base64 carries,
// framed by the same rule and encoded again; the refusal of one of those is answered on the GET
// half, which hears the answers.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace dud::demorecorder {

class RequestGate {
public:
    static constexpr size_t kMostHead = 8192;
    static constexpr size_t kMostBody = 64 * 1024;

    // `authorization`: the Authorization value that admits the account ("Basic ...").
    explicit RequestGate(std::string authorization);
    ~RequestGate();
    RequestGate(RequestGate&&) noexcept;
    RequestGate& operator=(RequestGate&&) noexcept;

    // Takes the peer's next bytes and appends to `pass` those the library may read; false when
    // the peer is refused: answer() is then what it hears before its connection is closed (empty
    // when it hears nothing), and no more is taken.
    bool take(std::string_view bytes, std::string& pass);
    const std::string& answer() const { return answer_; }
    // Refuses the peer with 503 (in HTTP when `http`): the recorder cannot take it.
    void refuseUnavailable(bool http);

    enum class TunnelHalf { None, Get, Post };
    // Which half of a tunnel the peer is, once its head passed, and the tunnel's cookie.
    TunnelHalf tunnelHalf() const { return half_; }
    const std::string& cookie() const { return cookie_; }
    // RTSP request heads passed so far (a POST half's: those it carried; a tunnel's own HTTP heads
    // are none).
    size_t requests() const { return carried_ ? carried_->requests() : requests_; }
    // Of them, those on the way to a session (DESCRIBE, SETUP, PLAY).
    size_t onTheWay() const { return carried_ ? carried_->onTheWay() : onTheWay_; }

private:
    enum class State { Start, Head, Body, DataHeader, Data, Discard, Tunnel, Refused };
    bool endHead(std::string& pass);
    bool refuse(int status, const char* reason);
    void setAnswer(int status, const char* reason, bool http, std::string_view cseq);

    std::string authorization_;
    State state_ = State::Start;
    std::string head_;        // the head so far, with the empty lines before it
    size_t lineFrom_ = 0;     // where its current line begins
    bool requestCame_ = false;   // its request line began
    size_t left_ = 0;         // of the body or interleaved data being passed
    std::string answer_;
    TunnelHalf half_ = TunnelHalf::None;
    std::string cookie_;
    size_t requests_ = 0;
    size_t onTheWay_ = 0;
    // A tunnel's POST half: the base64 decoder's state and the gate of the requests it carries.
    int base64State_ = 0;
    unsigned base64Save_ = 0;
    std::unique_ptr<RequestGate> carried_;
};

} // namespace dud::demorecorder
