/*
 * Checks XML names and text, takes slash-separated paths apart and finds nodes in pugixml trees.
 * selectFirstXmlElement() walks a path of plain element names itself and hands anything else to
 * selectXmlNodes(), which runs it as XPath. Both routes look for the first element in document
 * order.
 */
#include <platform/XmlPath.h>

#include <platform/Debug.h>

#include <pugixml.hpp>

#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <exception>

namespace dud::platform {

namespace {

bool isNameStart(char32_t c) {
    // The gaps at 0xD7 and 0xF7 leave out the multiplication and division signs, which lie among
    // the accented letters.
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The characters of a UTF-8 text; false when it is not well-formed (a cut sequence, an overlong
// form or an encoded surrogate among them).
bool decodeUtf8(const std::string& text, QList<uint>& out) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArrayView(text.data(), qsizetype(text.size())));
    if (utf8.hasError())
        return false;
    out = decoded.toUcs4();
    return true;
}

} // namespace

bool isXmlName(const std::string& name) {
    if (name.empty())
        return false;
    bool ascii = true;
    // The bytes are taken as unsigned because a signed one above 0x7F would be negative and pass
    // as ASCII. Pure ASCII names then skip the decoder.
    for (unsigned char c : name)
        ascii = ascii && c < 0x80;
    if (ascii) {
        for (size_t i = 0; i < name.size(); ++i)
            if (!(i == 0 ? isNameStart(char32_t(name[i])) : isNameChar(char32_t(name[i]))))
                return false;
        return true;
    }
    QList<uint> text;
    if (!decodeUtf8(name, text))
        return false;
    bool first = true;
    for (char32_t c : text) {
        if (!(first ? isNameStart(c) : isNameChar(c)))
            return false;
        first = false;
    }
    return true;
}

bool isPlainXmlText(const std::string& text) {
    QList<uint> chars;
    if (!decodeUtf8(text, chars))
        return false;
    return std::none_of(chars.begin(), chars.end(), [](uint c) {
        // Tab, line feed and carriage return lie below 0x20, so text with line breaks is not
        // plain; empty text is.
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
    });
}

std::string dropFirstXmlSegment(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return path;
    const size_t second = path.find('/', 1);
    // "/root/a/b" gives "a/b" and "/root/" gives an empty string, while "/root" has no second
    // slash and comes back whole.
    return second == std::string::npos ? path : path.substr(second + 1);
}

std::vector<std::string> splitXmlPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        // Empty stretches are skipped, so "/a//b/" gives "a" and "b".
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

namespace {

// Element names joined by single "/": the paths the system uses, walked without XPath.
bool isPlainPath(const std::string& path, std::vector<std::string>& parts) {
    // splitXmlPath() would drop these slashes without a trace, yet "/a" and "//a" mean something
    // other than "a" in XPath. Steps such as "*", "@id" or "a[1]" fail isXmlName() below and go to
    // XPath as well.
    if (path.empty() || path.front() == '/' || path.back() == '/' ||
        path.find("//") != std::string::npos)
        return false;
    parts = splitXmlPath(path);
    for (const std::string& p : parts)
        if (!isXmlName(p))
            return false;
    return true;
}

// The first element in document order reached by the child steps `parts` from `from`.
pugi::xml_node firstMatch(pugi::xml_node from, const std::vector<std::string>& parts, size_t at) {
    if (at == parts.size())
        return from;
    // Goes back when a branch leads nowhere: for "a/b", if the first "a" has no "b", the next "a"
    // is tried.
    for (pugi::xml_node c = from.child(parts[at].c_str()); c; c = c.next_sibling(parts[at].c_str()))
        if (pugi::xml_node found = firstMatch(c, parts, at + 1))
            return found;
    return {};
}

} // namespace

pugi::xpath_node_set selectXmlNodes(pugi::xml_node context, const std::string& selection) {
    try {
        pugi::xpath_node_set set = context.select_nodes(selection.c_str());
        // XPath results need not come in document order, and selectFirstXmlElement() takes the
        // first element it meets.
        set.sort();
        return set;
    } catch (const std::exception& e) {
        // pugixml throws on a malformed selection; the caller gets an empty set, the same as for
        // no match.
        debugLine("CXmlObj: selection \"" + selection + "\" failed: " + e.what());
        return {};
    }
}

pugi::xml_node selectFirstXmlElement(pugi::xml_node context, const std::string& path) {
    std::vector<std::string> parts;
    if (isPlainPath(path, parts))
        return firstMatch(context, parts, 0);
    // XPath can also select attributes and text, which are passed over here.
    for (const pugi::xpath_node& n : selectXmlNodes(context, path))
        if (n.node().type() == pugi::node_element)
            return n.node();
    return {};
}

} // namespace dud::platform
