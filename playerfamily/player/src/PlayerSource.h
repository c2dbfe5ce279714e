#pragma once
// Where the player reads its recordings and texts from: the pure rules behind its three settings.

#include <common/WinRecords.h>

#include <string>

namespace dud::player {

// The language file name to use: a bare file name containing "lang_" and ".dll" after its first
// letter (compared lower-cased), else "lang_eng.dll". Always lower-cased.
std::string safeLangName(const std::string& name);
// Decodes a "backup.ini" time zone (hexadecimal, two digits a byte); false, `zone` untouched, for
// an empty, odd-length or non-hexadecimal text.
bool decodeZone(const std::string& hex, TIME_ZONE_INFORMATION& zone);
// This computer's current time zone as a zone record (bias and this year's change-over rules).
TIME_ZONE_INFORMATION machineZone();
// What a chosen folder leads to: the nearest folder, the chosen one or above, holding
// "backup.ini" (a backup); else the nearest holding a recording day folder ("YYYYMMDDUTC"), never
// one further up; else the chosen folder itself, with nothing found. Trailing slashes are cut.
struct SourceFolder {
    enum Kind { kNothing = 1, kBackup, kRecordings };
    std::string folder;
    Kind kind = kNothing;
};
SourceFolder walkUpToSource(std::string folder);
// True when `name` is a recording day folder's name: eight digits and "UTC".
bool isDayFolderName(const std::string& name);
// `folder` relative to `base` when it lies strictly below it (exact comparison), else "".
std::string relativeBelow(const std::string& base, const std::string& folder);

} // namespace dud::player
