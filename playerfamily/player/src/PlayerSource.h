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
// A folder inside a backup finds the backup (the folder holding "backup.ini"); any other folder
// is walked up to its first level below the mount point that holds it.
std::string walkUpToSource(std::string folder);
// `folder` relative to `base` when it lies strictly below it (exact comparison), else "".
std::string relativeBelow(const std::string& base, const std::string& folder);

} // namespace dud::player
