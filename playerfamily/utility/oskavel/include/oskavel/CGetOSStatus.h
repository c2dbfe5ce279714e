#pragma once
// The machine's processor load in percent between two calls, from the kernel's statistics file
// (the setting "OSStatus/StatFile" of the store "PlayerUtilities", "/proc/stat" when unset):
// idle jiffies (idle and I/O wait), all jiffies, and the number of processors (the "cpuN" lines).

#include <oskavel/OskavelExport.h>

#include <cstdint>

namespace MyLib {

class OSKAVEL_EXPORT CGetOSStatus {
public:
    CGetOSStatus() = default;

    // The high part (signed) x 2^32 + the low part (unsigned).
    static double m_F_d_Li2Double(int64_t value);

    // 0 on the first call; then 100 - (idle time / elapsed time) x 100 / processors + 0.5,
    // truncated, over the interval since the previous call (idle time summed over the processors,
    // elapsed time being all jiffies shared out among them). 0 when no time passed; -1 when the
    // statistics cannot be read.
    int m_F_n_GetCpuUsage();

private:
    int64_t m_nIdleTime = 0;   // idle jiffies of all processors at the previous call
    int64_t m_nSystemTime = 0; // all jiffies of all processors at the previous call
};

} // namespace MyLib
