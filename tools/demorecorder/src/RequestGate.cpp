#include "RequestGate.h"

#include "HeadLines.h"

#include <platform/LeadingNumber.h>

#include <glib.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace dud::demorecorder {

namespace {

using platform::NumberFront;
using platform::readLeadingNumber;

// A Content-Length value as one reads it: 1*DIGIT, read whole (a length past `most` is read as
// more than `most`); nothing for anything else.
std::optional<size_t> lengthOf(std::string_view value, size_t most) {
    const platform::LeadingNumber n = readLeadingNumber(value, NumberFront::Digits, int64_t(most));
    const bool digits = value.find_first_not_of("0123456789") == std::string_view::npos;
    if (n.end == 0 || !digits)
        return std::nullopt;
    return n.end == value.size() ? size_t(n.value) : most + 1;
}

} // namespace

RequestGate::RequestGate(std::string authorization) : authorization_(std::move(authorization)) {}
RequestGate::~RequestGate() = default;
RequestGate::RequestGate(RequestGate&&) noexcept = default;
RequestGate& RequestGate::operator=(RequestGate&&) noexcept = default;

std::string Framed::wire() const {
    if (channel >= 0)
        return std::string {'$', char(channel), char(body.size() >> 8), char(body.size() & 0xff)} + body;
    std::string out = method + " " + uri + " " + version + "\r\n";
    for (const auto& [name, value] : headers)
        out.append(name).append(": ").append(value).append("\r\n");
    return out.append("\r\n").append(body);
}

namespace {

std::string answerText(int status, const char* reason, bool http, std::string_view cseq, bool close) {
    std::string answer = std::string(http ? "HTTP/1.0 " : "RTSP/1.0 ") + std::to_string(status) + " " + reason + "\r\n";
    if (!cseq.empty() && !http && cseq.size() < 16 && cseq.find_first_of("\r\n") == std::string_view::npos)
        answer += "CSeq: " + std::string(cseq) + "\r\n";
    if (status == 401)
        answer += "WWW-Authenticate: Basic realm=\"GStreamer RTSP Server\"\r\n";
    if (close)
        answer += "Connection: close\r\n";
    return answer + "\r\n";
}

} // namespace

std::string RequestGate::statusAnswer(int status, const char* reason, std::string_view cseq, bool close) {
    return answerText(status, reason, false, cseq, close);
}

std::string_view Framed::header(std::string_view name) const {
    return headerValue(headers, name);
}

void RequestGate::setAnswer(Verdict& verdict, int status, const char* reason, bool http, std::string_view cseq) {
    verdict.refused = true;
    verdict.answer = answerText(status, reason, http, cseq, true);
    clearHead();
}

void RequestGate::clearHead() {
    line_.clear();
    lines_ = {};
    headBytes_ = 0;
}

// Interleaved data from a peer that has not shown the credentials: it has nothing to answer with.
bool RequestGate::refuseSilently(Verdict& verdict) {
    verdict.refused = true;
    verdict.answer.clear();
    clearHead();
    return false;
}

// The refusal names what was cut of the head, its unfinished line taken as it is.
bool RequestGate::refuse(Verdict& verdict, int status, const char* reason) {
    HeadLines head = lines_;
    if (!line_.empty())
        head.take(line_);
    setAnswer(verdict, status, reason, head.http(), head.value("CSeq"));
    return false;
}

std::string RequestGate::unavailableAnswer(bool http) {
    return answerText(503, "Service Unavailable", http, {}, true);
}

// A head framed before the gate, by the HTTP port that took the peer: its lines as cut there.
Verdict RequestGate::takeHead(HeadLines head, PeerKind kind, std::vector<Framed>& pass) {
    Verdict verdict;
    verdict.kind = kind;
    // That port takes only a tunnel's half for this side, and only as the peer's first head.
    if (state_ != State::Start || headBytes_ > 0 || kind != PeerKind::Untold || !head.http()) {
        setAnswer(verdict, 400, "Bad Request", true, {});
        return verdict;
    }
    lines_ = std::move(head);
    endHead(verdict, pass);
    verdict.shown = carried_ ? carried_->shown_ : shown_;
    return verdict;
}

// The head is whole, its lines cut: its unit begun as framed, or the peer refused.
bool RequestGate::endHead(Verdict& verdict, std::vector<Framed>& pass) {
    const HeadLines& head = lines_;
    if (!head.wellFormed)
        return refuse(verdict, 400, "Bad Request");
    // Every length the head gives must be the same number.
    std::optional<size_t> length;
    for (const auto& [name, value] : head.headers) {
        if (!sameName(name, "Content-Length"))
            continue;
        const std::optional<size_t> bytes = lengthOf(value, kMostBody);
        if (!bytes || (length && *length != *bytes))
            return refuse(verdict, 400, "Bad Request");
        length = bytes;
    }
    const bool http = head.http();
    bool tunnel = false;
    const std::string_view cookie = head.value("x-sessioncookie", &tunnel);
    const bool shows = head.value("Authorization") == authorization_;
    // An RTSP peer's later HTTP head is no tunnel's: it is told so in RTSP.
    if (http && verdict.kind == PeerKind::Rtsp) {
        setAnswer(verdict, 400, "Bad Request", false, {});
        return false;
    }
    // A peer is of the kind its first head told: a tunnel's half only at first.
    if (http && tunnel && head.first.rfind("GET ", 0) == 0) {
        verdict.kind = PeerKind::TunnelGet;
        verdict.cookie = cookie;
        shown_ = shows;
    } else if (http && tunnel && head.first.rfind("POST ", 0) == 0) {
        // Its Content-Length tells nothing: the requests it carries follow for as long as it lasts.
        verdict.kind = PeerKind::TunnelPost;
        verdict.cookie = cookie;
        carried_ = std::make_unique<RequestGate>(authorization_);
        carried_->shown_ = shows;
    } else if (http) {
        return refuse(verdict, 400, "Bad Request");
    } else {
        verdict.kind = PeerKind::Rtsp;
        // Three parts apart by one blank each, the last an RTSP version.
        const std::string_view first = head.first;
        const size_t blank = first.find(' '), last = first.rfind(' ');
        const std::string_view version = first.substr(last + 1);
        if (blank == std::string_view::npos || blank == 0 || last <= blank + 1 ||
            first.substr(blank + 1, last - blank - 1).find(' ') != std::string_view::npos ||
            (version != "RTSP/1.0" && version != "RTSP/2.0"))
            return refuse(verdict, 400, "Bad Request");
        if (length.value_or(0) > 0 && !shows)
            return refuse(verdict, 401, "Unauthorized");
        if (length.value_or(0) > kMostBody)
            return refuse(verdict, 413, "Request Entity Too Large");
        unit_ = Framed {};
        unit_.method = first.substr(0, blank);
        unit_.uri = first.substr(blank + 1, last - blank - 1);
        unit_.version = version;
        // Without the credentials it is answered here, and the library never reads it.
        if (!shows)
            unit_.answer = statusAnswer(401, "Unauthorized", head.value("CSeq"), false);
        bool lengthTaken = false;
        for (const auto& [name, value] : head.headers) {
            const bool isLength = sameName(name, "Content-Length");
            if (!shows || (isLength && lengthTaken))
                continue;
            lengthTaken = lengthTaken || isLength;
            unit_.headers.emplace_back(name, isLength ? std::to_string(*length) : value);
        }
        ++verdict.requests;
        shown_ = shown_ || shows;
        left_ = length.value_or(0);
        if (left_ == 0)
            pass.push_back(std::move(unit_));
    }
    clearHead();
    state_ = left_ > 0 ? State::Body : State::Start;
    return true;
}

Verdict RequestGate::take(std::string_view bytes, PeerKind kind, std::vector<Framed>& pass) {
    Verdict verdict;
    verdict.kind = kind;
    for (size_t at = 0; at < bytes.size() && !verdict.refused;) {
        // A tunnel's GET half passes nothing; its POST half passes the requests it carries.
        if (verdict.kind == PeerKind::TunnelGet)
            break;
        if (verdict.kind == PeerKind::TunnelPost) {
            const std::string_view rest = bytes.substr(at);
            std::string decoded(rest.size() / 4 * 3 + 3, '\0');
            const size_t n = g_base64_decode_step(rest.data(), rest.size(), reinterpret_cast<guchar*>(decoded.data()),
                                                  &base64State_, &base64Save_);
            decoded.resize(n);
            const Verdict carried = carried_->take(decoded, PeerKind::Rtsp, pass);
            verdict.requests += carried.requests;
            // Its refusal goes to the GET half, which hears the answers.
            verdict.refused = carried.refused;
            verdict.answer = carried.answer;
            break;
        }
        switch (state_) {
        case State::Start:
            if (bytes[at] == '$' && !shown_) {
                refuseSilently(verdict);
                break;
            }
            if (bytes[at] == '$')
                verdict.kind = PeerKind::Rtsp;
            state_ = bytes[at] == '$' ? State::DataHeader : State::Head;
            break;
        case State::DataHeader:
            line_ += bytes[at++];
            if (line_.size() == 4) {
                left_ = size_t(uint8_t(line_[2])) << 8 | uint8_t(line_[3]);
                unit_ = Framed {};
                unit_.channel = uint8_t(line_[1]);
                line_.clear();
                state_ = left_ > 0 ? State::Data : State::Start;
                if (left_ == 0)
                    pass.push_back(std::move(unit_));
            }
            break;
        case State::Body:
        case State::Data: {
            const size_t n = std::min(left_, bytes.size() - at);
            unit_.body.append(bytes.substr(at, n));
            at += n;
            left_ -= n;
            if (left_ == 0) {
                state_ = State::Start;
                pass.push_back(std::move(unit_));
            }
            break;
        }
        case State::Head: {
            // Up to the next LF at most, so the bound holds however the bytes come; the empty
            // lines before the request count too.
            const size_t lf = bytes.find('\n', at);
            const size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
            const std::string_view part = bytes.substr(at, end - at);
            if (headBytes_ + part.size() > kMostHead) {
                refuse(verdict, 400, "Bad Request");
                break;
            }
            // Interleaved data may follow the empty lines after a request.
            if (!lines_.requested() && line_.empty() && part.front() == '$') {
                if (!shown_) {
                    refuseSilently(verdict);
                    break;
                }
                verdict.kind = PeerKind::Rtsp;
                headBytes_ = 0;
                state_ = State::DataHeader;
                break;
            }
            line_.append(part);
            headBytes_ += part.size();
            at = end;
            if (lf == std::string_view::npos)
                break;
            // Each line cut once, as it ends; the empty line after the request line ends the head.
            line_.pop_back();
            const HeadLines::Cut cut = lines_.take(line_);
            line_.clear();
            if (cut == HeadLines::Cut::Bad)
                refuse(verdict, 400, "Bad Request");
            else if (cut == HeadLines::Cut::Whole)
                endHead(verdict, pass);
            break;
        }
        }
    }
    verdict.shown = carried_ ? carried_->shown_ : shown_;
    return verdict;
}

} // namespace dud::demorecorder
