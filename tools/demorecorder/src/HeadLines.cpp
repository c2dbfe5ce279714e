/*
 * Cuts a request head into its first line and its pairs of name and value. cutHead() feeds a
 * complete head to take() line by line, and take() keeps its progress in the HeadLines itself, so
 * lines must come in order and one object serves one head.
 */
#include "HeadLines.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace dud::demorecorder {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool sameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has; the
    // cast keeps negative values away from std::tolower.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

HeadLines::Cut HeadLines::take(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos)
        return Cut::Bad;
    if (line.empty())
        return requested() ? Cut::Whole : Cut::More;   // before the request, passed over
    if (!requested()) {
        first = line;
        return Cut::More;
    }
    const size_t colon = line.find(':');
    // Such a line is not kept, and wellFormed stays false from here on, but cutting continues to
    // the empty line.
    if (line.front() == ' ' || line.front() == '\t' || colon == std::string_view::npos || colon == 0 ||
        line.substr(0, colon).find_first_of(" \t") != std::string_view::npos) {
        wellFormed = false;
        return Cut::More;
    }
    // The first colon divides the line, so "Host: cam:80" gives the name "Host" and the value
    // "cam:80".
    headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
    return Cut::More;
}

std::string_view headerValue(const HeaderList& headers, std::string_view name, bool* found) {
    for (const auto& [n, v] : headers)
        if (sameName(n, name)) {
            if (found)
                *found = true;
            return v;
        }
    if (found)
        *found = false;
    return {};
}

bool cutHead(std::string_view whole, HeadLines& head) {
    for (size_t from = 0; from < whole.size();) {
        const size_t lf = whole.find('\n', from);
        if (lf == std::string_view::npos)
            return false;
        const HeadLines::Cut cut = head.take(whole.substr(from, lf - from));
        from = lf + 1;
        if (cut == HeadLines::Cut::Bad)
            return false;
        // Bytes after the ending empty line mean the caller framed a different end, so the cut
        // fails.
        if (cut == HeadLines::Cut::Whole)
            return from == whole.size();
    }
    return false;
}

} // namespace dud::demorecorder
