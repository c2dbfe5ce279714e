#include <platform/Debug.h>

#include <string>
#include <unistd.h>

namespace dud::platform {

void debugLine(std::string_view line) {
    std::string out(line);
    if (out.empty() || out.back() != '\n')
        out += '\n';
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

} // namespace dud::platform
