#include <platform/Names.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace dud::platform {

std::string namespaceValue() {
    const char* ns = std::getenv("DUD_NAMESPACE");
    return ns ? std::string(ns) : std::string();
}

std::string namespaceTag() {
    // Appended rather than concatenated: GCC 12 warns falsely on "literal" + std::string.
    std::string tag = "u";
    tag += std::to_string(getuid());
    const std::string ns = namespaceValue();
    if (!ns.empty()) {
        tag += '.';
        tag += ns;
    }
    return tag;
}

namespace {

bool makePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // A folder another user could write into would let them plant our lock files and sockets.
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::string runtimeDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (xdg && *xdg) {
        dir = std::string(xdg) + "/dud";
    } else {
        dir = "/tmp/dud-";
        dir += std::to_string(getuid());
    }
    return makePrivateFolder(dir) ? dir : std::string();
}

std::string scopedName(std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = namespaceTag();
    out += '.';
    for (unsigned char c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (safe) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

} // namespace dud::platform
