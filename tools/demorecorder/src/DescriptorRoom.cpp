#include "DescriptorRoom.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdlib>

namespace dud::demorecorder {

namespace {

int mostHeldBy(const std::vector<bool>& sound) {
    int most = 0;
    for (const bool withSound : sound)
        most += 2 * (DescriptorRoom::kPipeline + DescriptorRoom::kUdpStream * (withSound ? 2 : 1) + DescriptorRoom::kMixed);
    return most;
}

// The open descriptors below `limit` (all of them without one): those a new one competes with.
int openBelow(long limit) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.' && (limit < 0 || std::atol(entry->d_name) < limit))
            ++count;
    ::closedir(dir);
    return count - 1;   // less the folder's own
}

} // namespace

DescriptorRoom::DescriptorRoom(const std::vector<bool>& sound) : mostHeld_(mostHeldBy(sound)), promised_(mostHeld_) {}

int DescriptorRoom::openNow() {
    return openBelow(-1);
}

bool DescriptorRoom::leavesReserve() const {
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    const long most = long(limit.rlim_cur);
    const int open = openBelow(most);
    // Reading the folder takes a descriptor too: without one there is no room.
    return open >= 0 && most - open >= long(kReserve) + promised_.load();
}

} // namespace dud::demorecorder
