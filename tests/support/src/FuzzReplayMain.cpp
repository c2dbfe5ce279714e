// The main of a fuzz target's replay test: feeds LLVMFuzzerTestOneInput every file of the folders
// (or files) named on the command line, each whole and cut short at a few lengths, the way a
// fuzzer would reach them. Fails when no seed was found, so an emptied corpus does not pass.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run(const std::vector<uint8_t>& bytes) {
    // A copy of exactly the length given, so a read past it is caught by the sanitizers.
    std::vector<uint8_t> copy(bytes);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> seeds;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& entry : fs::directory_iterator(argv[i], ec))
                if (entry.is_regular_file())
                    seeds.push_back(entry.path());
        } else if (fs::is_regular_file(argv[i], ec)) {
            seeds.emplace_back(argv[i]);
        }
    }
    std::sort(seeds.begin(), seeds.end());
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz replay: no seeds found\n");
        return 1;
    }
    run({});
    for (const fs::path& seed : seeds) {
        const std::vector<uint8_t> bytes = readAll(seed);
        run(bytes);
        for (size_t cut : {bytes.size() / 2, bytes.size() > 0 ? bytes.size() - 1 : 0, size_t {1}})
            if (cut < bytes.size())
                run(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    std::printf("fuzz replay: %zu seeds\n", seeds.size());
    return 0;
}
