#pragma once
// A request head cut into its lines by the demo recorder's one line rule: a line ends at CRLF or at
// a lone LF, and a CR anywhere else ends nothing (the head is refused). Empty lines before the
// request line are passed over; the empty line after it ends the head. A header line is a name
// without blanks, a colon and a value; any other line after the request line (a continued line, one
// without a colon) leaves the head malformed, though the lines around it are still cut. The RTSP
// side's gate cuts every head it frames with it, line by line as they come; the HTTP port cuts a
// tunnel's head with it once that head's end was framed there, and the gate takes it as cut.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dud::demorecorder {

// Whether two header names are the same (any case).
bool sameName(std::string_view a, std::string_view b);

using HeaderList = std::vector<std::pair<std::string, std::string>>;   // name and value, in order

// The value of the first header `name` (any case) in `headers`, `found` telling whether there is one.
std::string_view headerValue(const HeaderList& headers, std::string_view name, bool* found = nullptr);

struct HeadLines {
    std::string first;   // the request line; empty before it came
    HeaderList headers;   // the value's blanks around it left out
    bool wellFormed = true;   // every line after the request line a header line

    enum class Cut {
        More,    // the line was taken; the head goes on
        Whole,   // it was the empty line that ends the head
        Bad,     // a CR stands elsewhere than before its LF: the head is refused
    };
    // Takes the head's next line, up to its LF (left out).
    Cut take(std::string_view upToLf);
    bool requested() const { return !first.empty(); }
    // The request line is an HTTP one.
    bool http() const { return first.find(" HTTP/") != std::string::npos; }
    std::string_view value(std::string_view name, bool* found = nullptr) const { return headerValue(headers, name, found); }
};

// Cuts a head whose end was framed elsewhere, `whole` ending with the empty line that ends it:
// false when a line has a CR the rule refuses or the head ends elsewhere than at its last byte (a
// malformed head is cut, and told by wellFormed).
bool cutHead(std::string_view whole, HeadLines& head);

} // namespace dud::demorecorder
