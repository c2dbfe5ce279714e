// A request head read by the book (see RequestHead.h): the framing checks Beast's parser leaves
// out (lone line ends, the head's bound, minor versions past 1.1), then Beast's parser.

#include "RequestHead.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <limits>
#include <string>
#include <string_view>

namespace dud::nvrhttp {

namespace {

namespace http = boost::beast::http;
using boost::beast::error_code;
using Text = boost::beast::string_view;

// Takes from Beast's parser only what the recorder acts on; the body is read by the caller.
class HeadParser : public http::basic_parser<true> {
public:
    explicit HeadParser(RequestHead& out) : out_(out) {}
    bool coded() const { return coded_; }
    int hosts() const { return hosts_; }
    const std::string& host() const { return host_; }
    int version() const { return version_; }

private:
    void on_request_impl(http::verb, Text method, Text target, int version, error_code&) override {
        out_.method.assign(method.data(), method.size());
        out_.target.assign(target.data(), target.size());
        version_ = version;
    }
    void on_response_impl(int, Text, int, error_code&) override {}
    void on_field_impl(http::field name, Text, Text value, error_code&) override {
        if (name == http::field::transfer_encoding)
            coded_ = true;
        else if (name == http::field::host && ++hosts_ == 1)
            host_.assign(value.data(), value.size());
        else if (name == http::field::authorization && !authorized_) {
            out_.authorization.assign(value.data(), value.size());
            authorized_ = true;
        }
    }
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
    std::size_t on_body_impl(Text, error_code&) override { return 0; }
    void on_chunk_header_impl(std::uint64_t, Text, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, Text, error_code&) override { return 0; }
    void on_finish_impl(error_code&) override {}

    RequestHead& out_;
    bool coded_ = false;      // a Transfer-Encoding field came
    bool authorized_ = false; // the first Authorization field was taken
    int hosts_ = 0;           // Host fields
    std::string host_;        // the first one's value
    int version_ = 0;         // 10 or 11
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "HTTP/d.d" alone: the version of a request line of the right shape.
bool isVersion(std::string_view v) {
    return v.size() == 8 && v.substr(0, 5) == "HTTP/" && isDigit(v[5]) && v[6] == '.' && isDigit(v[7]);
}

// Whether a Host field's value is one (RFC 9110 §7.2, RFC 3986 §3.2.2): empty, or a host (a name
// of unreserved, percent-encoded and sub-delimiting bytes, or an address in brackets) and an
// optional ":" and port of digits.
bool isHostValue(std::string_view value) {
    const auto isHex = [](char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    const auto isNameByte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
               std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
    };
    size_t at = 0;
    if (!value.empty() && value[0] == '[') {
        // An IPv6 address or a future form: hex digits, ':' and '.', or a name's bytes after "v".
        const size_t close = value.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        for (const char c : value.substr(1, close - 1))
            if (!isNameByte(c) && c != ':')
                return false;
        at = close + 1;
    } else {
        for (; at < value.size() && value[at] != ':'; ++at) {
            if (value[at] == '%' && at + 2 < value.size() && isHex(value[at + 1]) && isHex(value[at + 2]))
                at += 2;
            else if (!isNameByte(value[at]))
                return false;
        }
    }
    if (at == value.size())
        return true;
    if (value[at] != ':')
        return false;
    for (const char c : value.substr(at + 1))
        if (!isDigit(c))
            return false;
    return true;
}

// An absolute-form target ("http://host:port/path?query") as the origin-form one it names
// ("/path?query"); any other target as it is. The host it names is not looked at: only one is
// served.
std::string originForm(const std::string& target) {
    const size_t mark = target.find("://");
    if (mark == std::string::npos)
        return target;
    std::string scheme = target.substr(0, mark);
    for (char& c : scheme)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "http" && scheme != "https")
        return target;
    const size_t path = target.find_first_of("/?", mark + 3);
    if (path == std::string::npos)
        return "/";
    return target[path] == '/' ? target.substr(path) : '/' + target.substr(path);
}

} // namespace

HeadEnd findHeadEnd(std::string_view bytes, size_t& seen, size_t most) {
    HeadEnd end;
    for (; seen < bytes.size(); ++seen) {
        if (seen >= most) {
            end.state = HeadEnd::State::Refused;
            end.status = 431;
            return end;
        }
        const char c = bytes[seen];
        if (c == '\r') {
            if (seen + 1 == bytes.size())
                return end; // its LF may still come
            if (bytes[seen + 1] != '\n') {
                end.state = HeadEnd::State::Refused;
                end.status = 400;
                return end;
            }
        } else if (c == '\n') {
            if (seen == 0 || bytes[seen - 1] != '\r') {
                end.state = HeadEnd::State::Refused;
                end.status = 400;
                return end;
            }
            if (seen >= 3 && bytes.substr(seen - 3, 4) == "\r\n\r\n") {
                end.state = HeadEnd::State::Whole;
                end.length = ++seen;
                return end;
            }
        }
    }
    return end;
}

int parseHead(std::string_view head, RequestHead& out) {
    out = {};
    // A minor version past 1.1 is read as 1.1, which Beast's parser refuses.
    std::string bytes(head);
    const size_t lineEnd = bytes.find("\r\n");
    const std::string_view line = std::string_view(bytes).substr(0, lineEnd);
    const size_t lastBlank = line.rfind(' ');
    const std::string_view version = lastBlank == std::string_view::npos ? std::string_view() : line.substr(lastBlank + 1);
    if (isVersion(version) && version[5] == '1' && version[7] > '1')
        bytes[lastBlank + 8] = '1';

    HeadParser parser(out);
    parser.header_limit(std::numeric_limits<std::uint32_t>::max());
    parser.body_limit(boost::none);
    parser.eager(false);
    error_code ec;
    parser.put(boost::asio::const_buffer(bytes.data(), bytes.size()), ec);
    if (!ec && !parser.is_header_done())
        return 400;
    if (ec == http::error::bad_transfer_encoding || (ec == http::error::bad_content_length && parser.coded()))
        return 411;
    if (ec == http::error::bad_version) {
        // Method and target were read: the rest of the line is a version of another number, or
        // something else.
        const size_t second = line.find(' ', line.find(' ') + 1);
        return isVersion(line.substr(second + 1)) ? 505 : 400;
    }
    if (ec)
        return 400;
    if (parser.coded())
        return 411;
    // One Host field, which HTTP/1.1 must send; HTTP/1.0 may leave it out. Its value is a host
    // (and port), or nothing.
    if (parser.hosts() > 1 || (parser.hosts() == 0 && parser.version() >= 11) || !isHostValue(parser.host()))
        return 400;
    out.target = originForm(out.target);
    if (out.method != "GET" && out.method != "HEAD" && out.method != "POST")
        return 501;
    if (const auto length = parser.content_length())
        out.contentLength = *length;
    // The parser reads the Connection lists ("keep-alive, close") and HTTP/1.0's default.
    out.close = !parser.keep_alive();
    return 0;
}

} // namespace dud::nvrhttp
