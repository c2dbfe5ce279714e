/*
 * Turns the command text into two selection masks, a start and end time and a stream flag. The
 * text is lower-cased and split at '&', and the fields are matched by prefix into local values.
 * Only then is the request filled: the masks from their lists, and the times after a conversion
 * from local time unless utc is nonzero. A repeated key overwrites its earlier value.
 */
#include "PlayCommandLine.h"

#include <oskavel/MyFunc.h>
#include <platform/LeadingNumber.h>

#include <QDate>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace dud::player {

int leadingNumber(const char* text) {
    return text ? dud::platform::leadingInt(text) : 0;
}

namespace {

// Splits at `sep`, skipping empty items.
template <typename F>
void forEachItem(const std::string& text, char sep, F&& f) {
    // With "a,,b" the empty item between the commas is skipped. At the last item `to` is the
    // text's size, so `from` passes it and the loop ends.
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find(sep, from);
        if (to == std::string::npos)
            to = text.size();
        if (to > from)
            f(text.substr(from, to - from));
        from = to + 1;
    }
}

void setMask(std::string& mask, const std::string& list) {
    // No list means no restriction: a missing or empty "cam=" selects all 64 indices.
    if (list.empty()) {
        std::fill(mask.begin(), mask.end(), '1');
        return;
    }
    // An item that is no number, or a number past the int range, selects nothing: read as atoi
    // reads it, "x" would select index 0.
    forEachItem(list, ',', [&](const std::string& item) {
        const std::optional<dud::platform::LeadingNumber> n = dud::platform::fittingLeadingInt(item);
        // For the 64-character camera mask "0,3" sets characters 0 and 3, while "64" and "-1" fall
        // outside and are ignored.
        if (n && n->value >= 0 && n->value < static_cast<int64_t>(mask.size()))
            mask[static_cast<size_t>(n->value)] = '1';
    });
}

}  // namespace

bool parsePlayCommandLine(const char* text, PlayRequest& out) {
    if (!text || !*text)
        return false;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    const QDate today = QDate::currentDate();
    SYSTEMTIME start;
    start.wYear = static_cast<uint16_t>(today.year());
    start.wMonth = static_cast<uint16_t>(today.month());
    start.wDay = static_cast<uint16_t>(today.day());
    // Copied before the fields are read, so a start date in the text does not move the end: with
    // "sday=1" alone the end stays today at 23:59:59.999.
    SYSTEMTIME end = start;
    end.wHour = 23;
    end.wMinute = 59;
    end.wSecond = 59;
    end.wMilliseconds = 999;
    bool utc = false;
    std::string cams, types;
    bool second = false;

    // Tested in this order; each key takes a number (or, for the lists, the rest of the field).
    struct NumberKey {
        const char* key;
        uint16_t* field;
    };
    // The keys point straight into start and end, so these two must outlive the parsing below.
    const NumberKey dateKeys[] = {{"syear=", &start.wYear}, {"smon=", &start.wMonth},  {"sday=", &start.wDay},
                                  {"shour=", &start.wHour}, {"smin=", &start.wMinute}, {"ssec=", &start.wSecond},
                                  {"eyear=", &end.wYear},   {"emon=", &end.wMonth},    {"eday=", &end.wDay},
                                  {"ehour=", &end.wHour},   {"emin=", &end.wMinute},   {"esec=", &end.wSecond}};
    auto startsWith = [](const std::string& s, const char* key) { return s.rfind(key, 0) == 0; };

    forEachItem(lower, '&', [&](const std::string& field) {
        if (startsWith(field, "utc=")) {
            utc = leadingNumber(field.c_str() + 4) != 0;
            return;
        }
        for (const NumberKey& k : dateKeys) {
            if (startsWith(field, k.key)) {
                // Stored into the 16-bit field unchanged, as the date fields always were.
                *k.field = static_cast<uint16_t>(leadingNumber(field.c_str() + std::strlen(k.key)));
                return;
            }
        }
        if (startsWith(field, "cam="))
            cams = field.substr(4);
        else if (startsWith(field, "type="))
            types = field.substr(5);
        else if (startsWith(field, "secondstream="))
            second = leadingNumber(field.c_str() + 13) != 0;
    });

    // Reset first, because setMask only adds '1' characters and a reused request would keep its
    // old selection.
    out.camMask.assign(64, '0');
    setMask(out.camMask, cams);
    out.typeMask.assign(5, '0');
    setMask(out.typeMask, types);
    if (!utc) {
        MyLib::g_S_LocalTimeToSystemTime(nullptr, &start, &start, false);
        MyLib::g_S_LocalTimeToSystemTime(nullptr, &end, &end, false);
    }
    MyLib::g_S_ChangeTimeType(start, out.start);
    MyLib::g_S_ChangeTimeType(end, out.end);
    out.secondStream = second;
    return true;
}

}  // namespace dud::player
