#pragma once
// A private folder for a fuzz target's files, on /dev/shm when there is one (many small writes
// stay in memory), removed with everything in it when the object ends. Header-only and free of
// the test framework, so the fuzz builds can use it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace dud::test {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string folder = (base / (name + "XXXXXX")).string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        path_ = folder;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return path_; }

    // Writes `size` bytes to `file`, replacing it.
    static void write(const std::string& file, const uint8_t* data, size_t size) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

private:
    std::string path_;
};

} // namespace dud::test
