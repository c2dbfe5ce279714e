/*
 * Keeps one folder override for the whole process; while it is empty the program's folder is used,
 * so setting "" undoes it.
 */
#include "PlayerFolder.h"

#include <platform/Process.h>

namespace dud::player {
namespace {

std::string& folderOverride() {
    static std::string folder;
    return folder;
}

} // namespace

std::string playerFolder() {
    return folderOverride().empty() ? platform::programFolder() : folderOverride();
}

void setPlayerFolder(const std::string& folder) { folderOverride() = folder; }

} // namespace dud::player
