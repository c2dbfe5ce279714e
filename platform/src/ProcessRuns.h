#pragma once
// The one test of whether the process that left something behind (a temporary file) has ended.
// Process ids are reused, so "runs" may name a newcomer: callers only keep things on it, so a
// reuse at worst keeps a leftover a while longer.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/types.h>

namespace dud::platform::internal {

// True unless no process with id `pid` exists; an id outside the range of ids names none.
inline bool processRuns(int64_t pid) {
    if (pid <= 0 || pid != static_cast<pid_t>(pid))
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

} // namespace dud::platform::internal
