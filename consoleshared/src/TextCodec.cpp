/*
 * Converts text strictly between UTF-8 and UTF-16 and turns bytes into hexadecimal and back,
 * reporting bad input through the bool result. The two UTF conversions leave out untouched on
 * failure, whereas fromHex empties it.
 */
#include "TextCodec.h"

#include <QString>
#include <QStringDecoder>

namespace dud::consoleshared::internal {

bool utf8ToUtf16(std::string_view in, std::u16string& out) {
    // Stateless makes a sequence cut off at the end of the input count as an error instead of
    // being held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(in.data(), qsizetype(in.size())));
    if (utf8.hasError())
        return false;
    out.assign(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    return true;
}

bool utf16ToUtf8(std::u16string_view in, std::string& out) {
    // A high surrogate followed by a low one is skipped as a pair; D83D DE00 passes, while D83D
    // alone reaches the second branch and fails.
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return false;
    }
    out = QString::fromUtf16(in.data(), qsizetype(in.size())).toStdString();
    return true;
}

std::string toHexUpper(const uint8_t* data, size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

bool fromHex(std::string_view in, std::vector<uint8_t>& out) {
    out.clear();
    if (in.size() % 2 != 0)
        return false;
    out.reserve(in.size() / 2);
    for (size_t i = 0; i < in.size(); i += 2) {
        const int hi = hexValue(in[i]);
        const int lo = hexValue(in[i + 1]);
        if (hi < 0 || lo < 0) {
            out.clear();
            return false;
        }
        // "4F" gives 4 and 15, so 4 << 4 | 15 = 79.
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

} // namespace dud::consoleshared::internal
