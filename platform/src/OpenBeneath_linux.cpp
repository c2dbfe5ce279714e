#include <platform/OpenBeneath.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dud::platform {

namespace {

constexpr int kMostLinks = 40;
// A last part swapped between its look and its open is looked at again, this many times.
constexpr int kMostSwaps = 8;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&&) = delete;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Puts the parts of `path` in front of `parts`, in their order.
void prepend(std::deque<std::string>& parts, std::string_view path) {
    std::vector<std::string> split;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        split.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    parts.insert(parts.begin(), split.begin(), split.end());
}

int fail(int error) {
    errno = error;
    return -1;
}

} // namespace

int openBeneath(int folder, const std::string& folderPath, const std::string& name, int flags) {
    // The folders walked into below `folder`; a part is looked up in the last of them.
    std::vector<Descriptor> walked;
    const auto here = [&] { return walked.empty() ? folder : walked.back().get(); };
    std::deque<std::string> rest;
    prepend(rest, name);
    int links = 0, swaps = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (walked.empty())
                return fail(EXDEV);
            walked.pop_back();
            continue;
        }
        Descriptor node(::openat(here(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat seen {};
        if (node.get() < 0 || ::fstat(node.get(), &seen) != 0)
            return -1;
        if (S_ISLNK(seen.st_mode)) {
            if (++links > kMostLinks)
                return fail(ELOOP);
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(node.get(), "", target, sizeof target);
            if (length <= 0 || size_t(length) >= sizeof target)
                return fail(length < 0 ? errno : ENAMETOOLONG);
            std::string_view to(target, size_t(length));
            if (to.front() == '/') {
                // Only a link back into the folder itself, then walked from the folder again.
                if (folderPath.empty() || to.compare(0, folderPath.size(), folderPath) != 0 ||
                    (to.size() > folderPath.size() && to[folderPath.size()] != '/'))
                    return fail(EXDEV);
                to.remove_prefix(folderPath.size());
                walked.clear();
            }
            prepend(rest, to);
            continue;
        }
        if (!rest.empty()) {
            if (!S_ISDIR(seen.st_mode))
                return fail(ENOTDIR);
            walked.push_back(std::move(node));
            continue;
        }
        // The last part, opened for its use from the same folder: it must still be what was
        // looked at, else (it became a link meanwhile) it is looked at again.
        const int fd = ::openat(here(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino)
            return fd;
        const int error = fd < 0 ? errno : EAGAIN;
        if (fd >= 0)
            ::close(fd);
        if (error != ELOOP && error != EAGAIN && error != ENOTDIR)
            return fail(error);
        if (++swaps > kMostSwaps)
            return fail(error);
        rest.push_front(part);
    }
    // The name ends in a folder reached through ".", ".." or a link: that folder.
    return ::openat(here(), ".", flags | O_CLOEXEC);
}

} // namespace dud::platform
