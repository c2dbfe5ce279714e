#pragma once
// A named lock that stands in for a single-instance mutex: held while the owning process
// lives, released when the object is destroyed or the process ends, crash included.
// flock() on "<runtimeDir>/<scopedName>.mutex".

#include <platform/DudPlatformExport.h>

#include <string>

namespace dud::platform {

class DUDPLATFORM_EXPORT InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock `name`. False when another holder has it (or it cannot be made).
    bool tryAcquire(const std::string& name);
    void release();
    // Removes the lock file when it is still the one this holder locked, leaving the lock itself
    // to go with the process: for a signal handler about to end it (async-signal-safe: fstat,
    // stat and unlink only, nothing changed in the object).
    void removeFileForExit() const;
    bool held() const { return fd_ >= 0; }

    // True when some process (this one included) holds the lock `name`.
    static bool isHeld(const std::string& name);

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace dud::platform
