#include "XmlName.h"

#include <QList>
#include <QString>
#include <QStringDecoder>

namespace dud::xml {

namespace {

bool isNameStart(char32_t c) {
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

} // namespace

bool isName(const std::string& name) {
    if (name.empty())
        return false;
    bool ascii = true;
    for (unsigned char c : name)
        ascii = ascii && c < 0x80;
    if (ascii) {
        for (size_t i = 0; i < name.size(); ++i)
            if (!(i == 0 ? isNameStart(char32_t(name[i])) : isNameChar(char32_t(name[i]))))
                return false;
        return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(name.data(), qsizetype(name.size())));
    if (utf8.hasError())
        return false;
    bool first = true;
    for (char32_t c : text.toUcs4()) {
        if (!(first ? isNameStart(c) : isNameChar(c)))
            return false;
        first = false;
    }
    return true;
}

} // namespace dud::xml
