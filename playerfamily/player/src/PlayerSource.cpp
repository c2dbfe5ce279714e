/*
 * Holds the rules that turn settings into usable sources: a language file name, a time zone record
 * and a recording folder. The folder search climbs from the chosen folder through its parents,
 * first for a backup file and then for a day folder. Its file checks treat an error as not found,
 * so an unreadable folder is passed over.
 */
#include "PlayerSource.h"

#include <oskavel/MyFunc.h>

#include <common/TimeZoneRecord.h>
#include <platform/PathParts.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>

namespace dud::player {

namespace fs = std::filesystem;

std::string safeLangName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const size_t dll = lower.find(".dll");
    const bool bare = lower.find('/') == std::string::npos && lower.find('\\') == std::string::npos &&
                      lower.find("..") == std::string::npos;
    // ".dll" at position 0 is refused, since something must stand before it.
    if (!bare || lower.find("lang_") == std::string::npos || dll == std::string::npos || dll < 1)
        return "lang_eng.dll";
    return lower;
}

bool decodeZone(const std::string& hex, TIME_ZONE_INFORMATION& zone) {
    // Digits beyond the record's size are cut off before the checks, so text after them is not
    // examined.
    const std::string digits = hex.substr(0, 2 * sizeof(TIME_ZONE_INFORMATION));
    if (digits.empty() || digits.size() % 2 != 0 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return false;
    // A shorter text is accepted: four digits ask for two bytes to be decoded.
    MyLib::g_S_DecodeMem(digits.c_str(), reinterpret_cast<MyLib::BYTE*>(&zone), int(digits.size() / 2));
    return true;
}

TIME_ZONE_INFORMATION machineZone() {
    return dud::common::timeZoneInformation(QTimeZone::systemTimeZone(), QDate::currentDate().year());
}

namespace {
std::string parentOf(const std::string& folder) {
    // The empty string stands for "no parent" and ends the climbing loops.
    return folder == "/" ? std::string() : dud::platform::parentFolderOf(folder);
}

bool holdsBackup(const std::string& folder) {
    struct stat st {};
    return ::stat((folder + "/backup.ini").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool holdsDayFolder(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isDayFolderName(it->path().filename().string()) && it->is_directory(ec))
            return true;
    return false;
}
} // namespace

bool isDayFolderName(const std::string& name) {
    // The length test comes first, which keeps begin() + 8 inside the string.
    return name.size() == 11 && name.compare(8, 3, "UTC") == 0 &&
           std::all_of(name.begin(), name.begin() + 8, [](unsigned char c) { return std::isdigit(c) != 0; });
}

SourceFolder walkUpToSource(std::string folder) {
    // A lone "/" is kept, so the root can still be searched.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // On Linux a recording folder sits anywhere below a mount point (a home folder, /tmp), so the
    // walk looks for what marks a source instead of cutting at a fixed depth.
    for (std::string f = folder; !f.empty(); f = parentOf(f))
        if (holdsBackup(f))
            return {f, SourceFolder::kBackup};
    // A second climb from the bottom, so a backup.ini in /a wins over a day folder in /a/b.
    for (std::string f = folder; !f.empty(); f = parentOf(f))
        if (holdsDayFolder(f))
            return {f, SourceFolder::kRecordings};
    return {folder, SourceFolder::kNothing};
}

std::string relativeBelow(const std::string& base, const std::string& folder) {
    std::string b = base;
    while (b.size() > 1 && b.back() == '/')
        b.pop_back();
    // The slash test keeps "/a/bc" from counting as below "/a/b", while "/a/b/c" gives "c".
    if (folder.size() <= b.size() + 1 || folder.compare(0, b.size(), b) != 0 || folder[b.size()] != '/')
        return {};
    return folder.substr(b.size() + 1);
}

} // namespace dud::player
