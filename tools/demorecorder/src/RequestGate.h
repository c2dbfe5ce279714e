#pragma once
// What the RTSP side lets the library read of one peer's bytes, framed as the library frames them
// (a line ends at LF, a CR before it dropped; a head ends at an empty line; "$", a channel and a
// 16-bit length begin interleaved data). A request head is held until it ends and then passed
// whole, at most kMostHead bytes (past them: 400). A body is passed only after its head's
// credentials are found to be the account's (else 401, before any of it) and when it is at most
// kMostBody bytes (else 413). An HTTP tunnel's GET half passes its head and nothing after; its POST
// half passes its head and then its base64 as it comes, the requests it carries held to the same
// bounds (past them the half is refused without an answer: its answers go to the GET half).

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

private:
    enum class State { Start, Head, Body, DataHeader, Data, Discard, Tunnel, Refused };
    bool endHead(std::string& pass);
    bool refuse(int status, const char* reason);

    std::string authorization_;
    State state_ = State::Start;
    std::string head_;        // the head so far
    size_t lineLength_ = 0;   // of the head's current line, CRs not counted
    size_t left_ = 0;         // of the body or interleaved data being passed
    std::string answer_;
    // A tunnel's POST half: the base64 decoder's state and the gate of the requests it carries.
    int base64State_ = 0;
    unsigned base64Save_ = 0;
    std::unique_ptr<RequestGate> carried_;
};

} // namespace dud::demorecorder
