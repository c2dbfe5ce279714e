#pragma once
// A recording tree for a fuzz target: one root in a scratch folder of its own, with the system
// log of the process beside it, emptied before each input.

#include <testsupport/ScratchFolder.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace dud::test {

class ScratchTree {
public:
    explicit ScratchTree(const char* name) : folder_(name), root_(folder_.path() + "/root") {
        // The repair notes what it fixed in the system log of the user's settings folder.
        ::setenv("XDG_CONFIG_HOME", (folder_.path() + "/config").c_str(), 1);
    }
    const std::string& root() const { return root_; }
    // Empties the root and makes `sub` below it; the folder's path.
    std::string fresh(const std::string& sub) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        std::filesystem::create_directories(root_ + "/" + sub, ec);
        return root_ + "/" + sub;
    }
    static void write(const std::string& path, const uint8_t* data, size_t size) {
        ScratchFolder::write(path, data, size);
    }

private:
    ScratchFolder folder_;
    std::string root_;
};

} // namespace dud::test
