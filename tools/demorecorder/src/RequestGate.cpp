#include "RequestGate.h"

#include <platform/LeadingNumber.h>

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace dud::demorecorder {

namespace {

using platform::NumberFront;
using platform::readLeadingNumber;

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

struct Header {
    std::string_view name, value;
};

// A head as framed: its request line and its header lines, each without its line end.
struct Head {
    std::string_view first;
    std::vector<Header> headers;
    bool http() const { return first.find(" HTTP/") != std::string_view::npos; }
    // The value of the first header `name`, `found` telling whether there is one.
    std::string_view value(std::string_view name, bool* found = nullptr) const {
        for (const Header& h : headers)
            if (sameName(h.name, name)) {
                if (found)
                    *found = true;
                return h.value;
            }
        if (found)
            *found = false;
        return {};
    }
};

// The one rule for a line's end: a line (up to its LF, left out) ends at CRLF or at that lone LF.
// The line without its end; nothing when a CR stands anywhere else in it.
std::optional<std::string_view> lineOf(std::string_view upToLf) {
    if (!upToLf.empty() && upToLf.back() == '\r')
        upToLf.remove_suffix(1);
    if (upToLf.find('\r') != std::string_view::npos)
        return std::nullopt;
    return upToLf;
}

// Splits a whole head (its empty lines before the request and its ending empty line included),
// its lines ended by lineOf(); false for anything else than a request line and header lines each
// of a name, a colon and a value (a CR elsewhere, a continued line, a name with blanks). With
// `partial`, a last line without its end is taken as it is (for the refusal of a head cut short).
bool split(std::string_view raw, Head& head, bool partial = false) {
    bool first = true;
    for (size_t from = 0; from < raw.size();) {
        size_t lf = raw.find('\n', from);
        if (lf == std::string_view::npos && !partial)
            return false;
        lf = std::min(lf, raw.size());
        const std::optional<std::string_view> ended = lineOf(raw.substr(from, lf - from));
        from = lf + 1;
        if (!ended)
            return false;
        const std::string_view line = *ended;
        if (line.empty()) {
            if (first)
                continue;   // before the request
            return from == raw.size();
        }
        if (first) {
            head.first = line;
            first = false;
            continue;
        }
        const size_t colon = line.find(':');
        if (line.front() == ' ' || line.front() == '\t' || colon == std::string_view::npos || colon == 0 ||
            line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
            return false;
        head.headers.push_back({line.substr(0, colon), trimmed(line.substr(colon + 1))});
    }
    return false;
}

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
    for (const auto& [n, value] : headers)
        if (sameName(n, name))
            return value;
    return {};
}

void RequestGate::setAnswer(int status, const char* reason, bool http, std::string_view cseq) {
    answer_ = answerText(status, reason, http, cseq, true);
    state_ = State::Refused;
    head_.clear();
}

// Interleaved data from a peer that has not shown the credentials: it has nothing to answer with.
bool RequestGate::refuseSilently() {
    answer_.clear();
    state_ = State::Refused;
    head_.clear();
    return false;
}

bool RequestGate::refuse(int status, const char* reason) {
    Head head;
    split(head_, head, true);
    setAnswer(status, reason, head.http(), head.value("CSeq"));
    return false;
}

void RequestGate::refuseUnavailable(bool http) {
    setAnswer(503, "Service Unavailable", http, {});
}

std::string RequestGate::unavailableAnswer(bool http) {
    RequestGate gate({});
    gate.refuseUnavailable(http);
    return gate.answer();
}

// The head is whole: its unit begun as framed, or the peer refused.
bool RequestGate::endHead(std::vector<Framed>& pass) {
    Head head;
    if (!split(head_, head))
        return refuse(400, "Bad Request");
    // Every length the head gives must be the same number.
    std::optional<size_t> length;
    for (const Header& h : head.headers) {
        if (!sameName(h.name, "Content-Length"))
            continue;
        const std::optional<size_t> bytes = lengthOf(h.value, kMostBody);
        if (!bytes || (length && *length != *bytes))
            return refuse(400, "Bad Request");
        length = bytes;
    }
    const bool http = head.http();
    bool tunnel = false;
    cookie_ = std::string(head.value("x-sessioncookie", &tunnel));
    State next = State::Start;
    const bool shows = head.value("Authorization") == authorization_;
    // An RTSP peer's later HTTP head is no tunnel's: it is told so in RTSP.
    if (http && rtsp_) {
        setAnswer(400, "Bad Request", false, {});
        return false;
    }
    // A peer is of the kind its first head told: no tunnel's half after RTSP.
    if (http && tunnel && !rtsp_ && head.first.rfind("GET ", 0) == 0) {
        next = State::Discard;
        half_ = TunnelHalf::Get;
    } else if (http && tunnel && !rtsp_ && head.first.rfind("POST ", 0) == 0) {
        // Its Content-Length tells nothing: the requests it carries follow for as long as it lasts.
        next = State::Tunnel;
        half_ = TunnelHalf::Post;
        carried_ = std::make_unique<RequestGate>(authorization_);
        carried_->shown_ = shows;
    } else if (http) {
        return refuse(400, "Bad Request");
    } else {
        cookie_.clear();
        rtsp_ = true;
        // Three parts apart by one blank each, the last an RTSP version.
        const size_t blank = head.first.find(' '), last = head.first.rfind(' ');
        const std::string_view version = head.first.substr(last + 1);
        if (blank == std::string_view::npos || blank == 0 || last <= blank + 1 ||
            head.first.substr(blank + 1, last - blank - 1).find(' ') != std::string_view::npos ||
            (version != "RTSP/1.0" && version != "RTSP/2.0"))
            return refuse(400, "Bad Request");
        if (length.value_or(0) > 0 && !shows)
            return refuse(401, "Unauthorized");
        if (length.value_or(0) > kMostBody)
            return refuse(413, "Request Entity Too Large");
        unit_ = Framed {};
        unit_.method = head.first.substr(0, blank);
        unit_.uri = head.first.substr(blank + 1, last - blank - 1);
        unit_.version = version;
        bool lengthTaken = false;
        for (const Header& h : head.headers) {
            const bool isLength = sameName(h.name, "Content-Length");
            if (isLength && lengthTaken)
                continue;
            lengthTaken = lengthTaken || isLength;
            unit_.headers.emplace_back(h.name, isLength ? std::to_string(*length) : std::string(h.value));
        }
        ++requests_;
        shown_ = shown_ || shows;
        // Without the credentials it is answered here, and the library never reads it.
        if (!shows) {
            unit_.answer = statusAnswer(401, "Unauthorized", head.value("CSeq"), false);
            unit_.headers.clear();
        }
        left_ = length.value_or(0);
        next = left_ > 0 ? State::Body : State::Start;
        if (left_ == 0)
            pass.push_back(std::move(unit_));
    }
    head_.clear();
    lineFrom_ = 0;
    requestCame_ = false;
    state_ = next;
    return true;
}

bool RequestGate::take(std::string_view bytes, std::vector<Framed>& pass) {
    for (size_t at = 0; at < bytes.size();) {
        switch (state_) {
        case State::Refused:
            return false;
        case State::Discard:
            return true;
        case State::Start:
            if (bytes[at] == '$' && !shown_)
                return refuseSilently();
            rtsp_ = rtsp_ || bytes[at] == '$';
            state_ = bytes[at] == '$' ? State::DataHeader : State::Head;
            break;
        case State::DataHeader:
            head_ += bytes[at++];
            if (head_.size() == 4) {
                left_ = size_t(uint8_t(head_[2])) << 8 | uint8_t(head_[3]);
                unit_ = Framed {};
                unit_.channel = uint8_t(head_[1]);
                head_.clear();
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
            if (head_.size() + part.size() > kMostHead)
                return refuse(400, "Bad Request");
            // Interleaved data may follow the empty lines after a request.
            if (!requestCame_ && lineFrom_ == head_.size() && part.front() == '$') {
                if (!shown_)
                    return refuseSilently();
                rtsp_ = true;
                head_.clear();
                lineFrom_ = 0;
                state_ = State::DataHeader;
                break;
            }
            head_.append(part);
            at = end;
            if (lf == std::string_view::npos)
                break;
            const std::optional<std::string_view> line =
                lineOf(std::string_view(head_).substr(lineFrom_, head_.size() - lineFrom_ - 1));
            lineFrom_ = head_.size();
            if (!line)
                return refuse(400, "Bad Request");
            const bool empty = line->empty();
            // An empty line ends the head once a request line came before it.
            if (empty && requestCame_ && !endHead(pass))
                return false;
            requestCame_ = requestCame_ || !empty;
            break;
        }
        case State::Tunnel: {
            const std::string_view rest = bytes.substr(at);
            std::string decoded(rest.size() / 4 * 3 + 3, '\0');
            const size_t n = g_base64_decode_step(rest.data(), rest.size(), reinterpret_cast<guchar*>(decoded.data()),
                                                  &base64State_, &base64Save_);
            decoded.resize(n);
            // The POST half passes the requests it carries.
            if (!carried_->take(decoded, pass)) {
                // Its refusal goes to the GET half, which hears the answers.
                answer_ = carried_->answer();
                state_ = State::Refused;
                return false;
            }
            at = bytes.size();
            break;
        }
        }
    }
    return state_ != State::Refused;
}

} // namespace dud::demorecorder
