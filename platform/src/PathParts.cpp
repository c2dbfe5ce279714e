/*
 * Splits paths at their last slash by text alone, without asking the file system, and tests single
 * names.
 */
#include <platform/PathParts.h>

namespace dud::platform {

std::string fileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The slash stays: "a/b" gives "a/", a bare name gives "".
std::string folderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string parentFolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // For "/a" the root slash itself is the parent, not an empty string.
    return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

bool isPlainFileName(std::string_view name) {
    // The explicit length 3 keeps the zero byte in the searched set.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace dud::platform
