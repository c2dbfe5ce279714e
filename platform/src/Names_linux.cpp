#include <platform/Names.h>

#include <platform/Debug.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/file.h>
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

// Why `path` cannot be our private folder, or "" when it is one (made 0700 when missing).
std::string privateFolderProblem(const std::string& path, bool create) {
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + path + ": " + std::strerror(errno);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return path + " is not a folder";
    if (st.st_uid != getuid())
        return path + " belongs to user " + std::to_string(st.st_uid);
    // A folder another user could write into would let them plant our lock files and sockets.
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return "cannot make " + path + " private: " + std::strerror(errno);
    return {};
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// Our own folder for the record of the fallback runtime folder: nobody else can make it first.
std::string stateFolder(std::string& problem) {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
        base = state;
    } else {
        const std::string home = homeFolder();
        if (home.empty()) {
            problem = "no home folder to record the runtime folder in";
            return {};
        }
        base = home + "/.local/state";
    }
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    const std::string dir = base + "/dud";
    problem = privateFolderProblem(dir, true);
    return problem.empty() ? dir : std::string();
}

std::string readRecord(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The fallback when the session has no runtime folder: a folder with a random name under
// $TMPDIR (else /tmp), made by us and recorded in our state folder, so that every program of
// both families finds the same one and no other user can make it first.
std::string recordedFolder(std::string& problem) {
    const std::string state = stateFolder(problem);
    if (state.empty())
        return {};
    const std::string record = state + "/runtime-folder";
    // One resolver at a time, so two programs starting together agree.
    const int lock = ::open((state + "/runtime-folder.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        problem = "cannot lock " + state + "/runtime-folder.lock: " + std::strerror(errno);
        if (lock >= 0)
            ::close(lock);
        return {};
    }
    std::string dir = readRecord(record);
    const std::string tmp = [] {
        const char* t = std::getenv("TMPDIR");
        return std::string(t && *t ? t : "/tmp");
    }();
    const std::string prefix = tmp + "/dud-" + std::to_string(getuid()) + "-";
    if (dir.rfind(prefix, 0) != 0 || dir.find('/', prefix.size()) != std::string::npos ||
        !privateFolderProblem(dir, false).empty()) {
        std::string pattern = prefix + "XXXXXX";
        if (!mkdtemp(pattern.data())) {
            problem = "cannot create a folder in " + tmp + ": " + std::strerror(errno);
            ::close(lock);
            return {};
        }
        dir = pattern;
        const std::string part = record + ".new";
        {
            std::ofstream out(part, std::ios::trunc);
            out << dir << '\n';
        }
        if (std::rename(part.c_str(), record.c_str()) != 0) {
            problem = "cannot record the runtime folder in " + record + ": " + std::strerror(errno);
            ::close(lock);
            return {};
        }
    }
    ::close(lock);
    return dir;
}

// The family's folder before it is checked; "" with `problem` set when there is none.
std::string runtimeCandidate(std::string& problem) {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        return std::string(xdg) + "/dud";
    const std::string runUser = "/run/user/" + std::to_string(getuid());
    if (privateFolderProblem(runUser, false).empty())
        return runUser + "/dud";
    return recordedFolder(problem);
}

} // namespace

std::string runtimeDir() {
    std::string problem;
    const std::string dir = runtimeCandidate(problem);
    if (!dir.empty()) {
        problem = privateFolderProblem(dir, true);
        if (problem.empty())
            return dir;
    }
    debugLine("runtime folder refused: " + problem);
    return {};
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
