#include "RequestGate.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace dud::demorecorder {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A head's lines, CRs before their LFs dropped.
std::vector<std::string_view> linesOf(std::string_view head) {
    std::vector<std::string_view> lines;
    for (size_t from = 0; from < head.size();) {
        const size_t end = std::min(head.find('\n', from), head.size());
        lines.push_back(trimmed(head.substr(from, end - from)));
        from = end + 1;
    }
    return lines;
}

// The value of the header `name` among a head's lines (the first of them), or nullptr-like empty
// view with `found` false.
std::string_view headerOf(const std::vector<std::string_view>& lines, std::string_view name, bool* found = nullptr) {
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon != std::string_view::npos && sameName(trimmed(lines[i].substr(0, colon)), name)) {
            if (found)
                *found = true;
            return trimmed(lines[i].substr(colon + 1));
        }
    }
    if (found)
        *found = false;
    return {};
}

} // namespace

RequestGate::RequestGate(std::string authorization) : authorization_(std::move(authorization)) {}
RequestGate::~RequestGate() = default;
RequestGate::RequestGate(RequestGate&&) noexcept = default;
RequestGate& RequestGate::operator=(RequestGate&&) noexcept = default;

bool RequestGate::refuse(int status, const char* reason) {
    const std::vector<std::string_view> lines = linesOf(head_);
    const bool http = !lines.empty() && lines[0].find(" HTTP/") != std::string_view::npos;
    if (status != 0) {
        answer_ = std::string(http ? "HTTP/1.0 " : "RTSP/1.0 ") + std::to_string(status) + " " + reason + "\r\n";
        bool found = false;
        const std::string_view cseq = headerOf(lines, "CSeq", &found);
        if (found && !http && cseq.size() < 16)
            answer_ += "CSeq: " + std::string(cseq) + "\r\n";
        if (status == 401)
            answer_ += "WWW-Authenticate: Basic realm=\"GStreamer RTSP Server\"\r\n";
        answer_ += "Connection: close\r\n\r\n";
    }
    state_ = State::Refused;
    head_.clear();
    return false;
}

// The head is whole: passed, or the peer refused.
bool RequestGate::endHead(std::string& pass) {
    const std::vector<std::string_view> lines = linesOf(head_);
    const std::string_view first = lines.empty() ? std::string_view {} : lines[0];
    const bool http = first.find(" HTTP/") != std::string_view::npos;
    bool tunnel = false;
    headerOf(lines, "x-sessioncookie", &tunnel);
    State next = State::Start;
    if (http && tunnel && first.rfind("GET ", 0) == 0) {
        next = State::Discard;
    } else if (http && tunnel && first.rfind("POST ", 0) == 0) {
        // Its Content-Length tells nothing: the requests it carries follow for as long as it lasts.
        next = State::Tunnel;
        carried_ = std::make_unique<RequestGate>(authorization_);
    } else {
        bool hasLength = false;
        const std::string_view length = headerOf(lines, "Content-Length", &hasLength);
        unsigned long long bytes = 0;
        const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
        if (hasLength && error == std::errc::result_out_of_range)
            bytes = ~0ull;
        // A length the library cannot read fails there; none is a body of none.
        if (hasLength && bytes > 0) {
            if (headerOf(lines, "Authorization") != authorization_)
                return refuse(401, "Unauthorized");
            if (bytes > kMostBody)
                return refuse(413, "Request Entity Too Large");
            next = State::Body;
            left_ = size_t(bytes);
        }
    }
    pass += head_;
    head_.clear();
    state_ = next;
    return true;
}

bool RequestGate::take(std::string_view bytes, std::string& pass) {
    for (size_t at = 0; at < bytes.size();) {
        switch (state_) {
        case State::Refused:
            return false;
        case State::Discard:
            return true;
        case State::Start: {
            const char c = bytes[at];
            if (c == '\r' || c == '\n') {
                pass += c;
                ++at;
            } else {
                state_ = c == '$' ? State::DataHeader : State::Head;
                lineLength_ = 0;
            }
            break;
        }
        case State::DataHeader:
            head_ += bytes[at++];
            if (head_.size() == 4) {
                left_ = size_t(uint8_t(head_[2])) << 8 | uint8_t(head_[3]);
                pass += head_;
                head_.clear();
                state_ = left_ > 0 ? State::Data : State::Start;
            }
            break;
        case State::Body:
        case State::Data: {
            const size_t n = std::min(left_, bytes.size() - at);
            pass.append(bytes.substr(at, n));
            at += n;
            left_ -= n;
            if (left_ == 0)
                state_ = State::Start;
            break;
        }
        case State::Head: {
            // Up to the next LF at most, so the bound holds however the bytes come.
            const size_t lf = bytes.find('\n', at);
            const size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
            const std::string_view part = bytes.substr(at, end - at);
            if (head_.size() + part.size() > kMostHead)
                return refuse(400, "Bad Request");
            head_.append(part);
            at = end;
            const size_t crs = size_t(std::count(part.begin(), part.end(), '\r'));
            if (lf == std::string_view::npos) {
                lineLength_ += part.size() - crs;
                break;
            }
            const size_t line = lineLength_ + part.size() - 1 - crs;
            lineLength_ = 0;
            if (line == 0 && !endHead(pass))
                return false;
            break;
        }
        case State::Tunnel: {
            const std::string_view rest = bytes.substr(at);
            std::string decoded(rest.size() / 4 * 3 + 3, '\0');
            const size_t n = g_base64_decode_step(rest.data(), rest.size(), reinterpret_cast<guchar*>(decoded.data()),
                                                  &base64State_, &base64Save_);
            decoded.resize(n);
            std::string ignored;
            if (!carried_->take(decoded, ignored))
                return refuse(0, "");
            pass.append(rest);
            at = bytes.size();
            break;
        }
        }
    }
    return state_ != State::Refused;
}

} // namespace dud::demorecorder
