/*
 * Works out the processor load in percent from the counters in /proc/stat, or in another file
 * named by a setting. The counters only grow, so a load needs two samples: each call of
 * m_F_n_GetCpuUsage reads one, compares it with the one kept from the call before, and keeps the
 * new one. The result therefore covers the time between two calls.
 */
#include <oskavel/CGetOSStatus.h>

#include "UtilitySettings.h"

#include <platform/Debug.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace MyLib {

namespace {

struct Sample {
    int64_t idle = 0;  // idle + iowait of all processors
    int64_t total = 0; // all jiffies of all processors
    int processors = 0;
};

bool readSample(Sample& s) {
    const std::string path = dud::oskavel::internal::utilitySetting(QStringLiteral("OSStatus"),
                                                                    QStringLiteral("StatFile"),
                                                                    QStringLiteral("/proc/stat"))
                                 .toString()
                                 .toStdString();
    std::ifstream in(path);
    if (!in) {
        dud::platform::debugLine("CGetOSStatus: cannot read " + path);
        return false;
    }
    bool haveTotal = false;
    int processors = 0;
    int64_t total = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu", 0) != 0)
            continue;
        // A digit after "cpu" marks the line of a single processor, such as "cpu0", which is only
        // counted; the line without a digit holds the sums.
        if (line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[3]))) {
            ++processors;
            continue;
        }
        std::istringstream fields(line.substr(3));
        // user nice system idle iowait irq softirq steal; guest time is inside user and nice.
        int64_t v[8] = {};
        int n = 0;
        while (n < 8 && fields >> v[n])
            ++n;
        // Idle time is the fourth field, so fewer than four numbers are of no use. Missing later
        // fields count as 0.
        if (n < 4)
            return false;
        for (int i = 0; i < n; ++i)
            total += v[i];
        s.idle = v[3] + (n > 4 ? v[4] : 0);
        haveTotal = true;
    }
    if (!haveTotal || processors < 1) {
        dud::platform::debugLine("CGetOSStatus: no processor lines in " + path);
        return false;
    }
    s.total = total;
    s.processors = processors;
    return true;
}

} // namespace

// Joins the two 32-bit halves as doubles: 5000000000 is 1 * 4294967296 + 705032704. The high half
// is signed, so negative values come out right as well.
double CGetOSStatus::m_F_d_Li2Double(int64_t value) {
    const auto high = static_cast<int32_t>(static_cast<uint64_t>(value) >> 32);
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    return double(high) * 4294967296.0 + double(low);
}

// Returns -1 when no sample can be read, and the kept sample then stays. With no earlier idle time
// to compare, the result is 0.
int CGetOSStatus::m_F_n_GetCpuUsage() {
    Sample s;
    if (!readSample(s))
        return -1;
    int result = 0;
    // Equal samples: no time passed, so no load to speak of.
    if (m_nIdleTime != 0 && s.total != m_nSystemTime) {
        const double idle = m_F_d_Li2Double(s.idle) - m_F_d_Li2Double(m_nIdleTime);
        // The wall-clock interval: all processors' jiffies shared out.
        const double time = (m_F_d_Li2Double(s.total) - m_F_d_Li2Double(m_nSystemTime)) / s.processors;
        // With 4 processors, 400 jiffies more in total and 100 more idle, time is 100 and the idle
        // share 100 / 100 * 100 / 4 = 25. That gives 75.5 with the rounding half, cut to 75.
        result = static_cast<int>(100.0 - idle / time * 100.0 / s.processors + 0.5);
    }
    m_nIdleTime = s.idle;
    m_nSystemTime = s.total;
    return result;
}

} // namespace MyLib
