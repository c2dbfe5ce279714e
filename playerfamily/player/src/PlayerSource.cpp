#include "PlayerSource.h"

#include <oskavel/MyFunc.h>

#include <common/TimeZoneRecord.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace dud::player {

std::string safeLangName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const size_t dll = lower.find(".dll");
    const bool bare = lower.find('/') == std::string::npos && lower.find('\\') == std::string::npos &&
                      lower.find("..") == std::string::npos;
    if (!bare || lower.find("lang_") == std::string::npos || dll == std::string::npos || dll < 1)
        return "lang_eng.dll";
    return lower;
}

bool decodeZone(const std::string& hex, TIME_ZONE_INFORMATION& zone) {
    const std::string digits = hex.substr(0, 2 * sizeof(TIME_ZONE_INFORMATION));
    if (digits.empty() || digits.size() % 2 != 0 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return false;
    MyLib::g_S_DecodeMem(digits.c_str(), reinterpret_cast<MyLib::BYTE*>(&zone), int(digits.size() / 2));
    return true;
}

TIME_ZONE_INFORMATION machineZone() {
    return dud::common::timeZoneInformation(QTimeZone::systemTimeZone(), QDate::currentDate().year());
}

namespace {
bool deviceOf(const std::string& path, dev_t& dev) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    dev = st.st_dev;
    return true;
}

std::string parentOf(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : folder.substr(0, slash);
}

bool holdsBackup(const std::string& folder) {
    struct stat st {};
    return ::stat((folder + "/backup.ini").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The mount point is where the device changes between a folder and its parent (or "/").
bool isMountPoint(const std::string& folder) {
    if (folder == "/")
        return true;
    dev_t here = 0, above = 0;
    return !deviceOf(folder, here) || !deviceOf(parentOf(folder), above) || here != above;
}
} // namespace

std::string walkUpToSource(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    while (!holdsBackup(folder)) {
        const std::string parent = parentOf(folder);
        if (parent.empty() || isMountPoint(folder) || isMountPoint(parent))
            break;
        folder = parent;
    }
    return folder;
}

std::string relativeBelow(const std::string& base, const std::string& folder) {
    std::string b = base;
    while (b.size() > 1 && b.back() == '/')
        b.pop_back();
    if (folder.size() <= b.size() + 1 || folder.compare(0, b.size(), b) != 0 || folder[b.size()] != '/')
        return {};
    return folder.substr(b.size() + 1);
}

} // namespace dud::player
