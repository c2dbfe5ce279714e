#include "DescriptorRoom.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace dud::demorecorder {

namespace {

int mostHeldBy(const std::vector<bool>& sound) {
    int most = 0;
    for (const bool withSound : sound)
        most += 2 * (DescriptorRoom::kPipeline + DescriptorRoom::kUdpStream * (withSound ? 2 : 1) + DescriptorRoom::kMixed);
    return most;
}

// The numbers of the process's open descriptors, in order; false when the folder could not be read.
bool openNumbers(std::vector<long>& numbers) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return false;
    const long own = ::dirfd(dir);   // reading the folder takes one: not the process's
    while (const dirent* entry = ::readdir(dir)) {
        const long number = entry->d_name[0] != '.' ? std::atol(entry->d_name) : own;
        if (number != own)
            numbers.push_back(number);
    }
    ::closedir(dir);
    std::sort(numbers.begin(), numbers.end());
    return true;
}

} // namespace

DescriptorRoom::DescriptorRoom(const std::vector<bool>& sound)
    : viewers_(int(sound.size()) + kMoreViewers), mostHeld_(mostHeldBy(sound)), promised_(mostHeld_) {}

int DescriptorRoom::floor(int opening) const {
    long least = long(opening) + mostHeld_ + long(viewers_) * kViewer + kReserve;
    std::vector<long> open;
    rlimit limit {};
    if (!openNumbers(open)) {
        // No descriptor free: every one below the limit is taken.
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            least += long(limit.rlim_cur);
        return int(std::min<long>(least, INT_MAX));
    }
    // Each one open below the least takes a place under it, which moves it up one.
    for (const long number : open) {
        if (number >= least)
            break;
        ++least;
    }
    return int(std::min<long>(least, INT_MAX));
}

int DescriptorRoom::openNow() {
    std::vector<long> open;
    return openNumbers(open) ? int(open.size()) : -1;
}

bool DescriptorRoom::leavesReserve() const {
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    // The promise is read before the descriptors are counted: a pipeline opens what it holds
    // before it is counted off the promise, so one opening meanwhile is counted twice, never missed.
    const long promised = promised_.load();
    const long most = long(limit.rlim_cur);
    std::vector<long> open;
    // Reading the folder takes a descriptor too: without one there is no room.
    if (!openNumbers(open))
        return false;
    const long below = long(std::lower_bound(open.begin(), open.end(), most) - open.begin());
    return most - below >= long(kReserve) + promised;
}

} // namespace dud::demorecorder
