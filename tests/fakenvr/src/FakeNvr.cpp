/*
 * Runs the fake recorder as a child process and exchanges files with it through three folders
 * below one base: documents to serve in root, received requests in log, motion parts and drops in
 * push. start() hands the folders over and takes the port from the child's first output line, so
 * port() is 0 until then. Requests are read back from numbered files; forgetting moves the
 * starting offsets on and leaves the log alone. The suite functions keep one such object for all
 * cases of a suite.
 */
#include <fakenvr/FakeNvr.h>
#include <nvrhttp/QueryText.h>

#include <testsupport/TestEnvironment.h>

#include <platform/Tick.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "BuildPaths.h"

namespace fs = std::filesystem;

namespace dud::test {

namespace {
// A file that cannot be opened gives an empty string, which connections() counts as zero.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
} // namespace

FakeNvr::FakeNvr(std::string baseDir) : base_(std::move(baseDir)) {
    if (base_.empty()) {
        // Shared by all objects of the process, so two fakes without a base folder never get the
        // same one.
        static std::atomic<int> counter{0};
        base_ = tempDir() + "/fakenvr-" + std::to_string(++counter);
    }
    root_ = base_ + "/root";
    log_ = base_ + "/log";
    push_ = base_ + "/push";
    fs::create_directories(root_);
    fs::create_directories(log_);
    fs::create_directories(push_);
}

// Cuts at the first and last space of the request line: "GET /a?x=1 HTTP/1.1" has them at 3 and
// 10, so the target is "/a?x=1" and the path "/a". With fewer than two spaces every field stays
// empty.
DecodedRequest decodeRequest(const std::string& raw) {
    DecodedRequest out;
    const std::string line = raw.substr(0, raw.find("\r\n"));
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string::npos || last == first)
        return out;
    out.method = line.substr(0, first);
    const std::string target = line.substr(first + 1, last - first - 1);
    const size_t mark = target.find('?');
    out.path = target.substr(0, mark);
    if (mark != std::string::npos)
        out.query = dud::nvrhttp::decodeQuery(target.substr(mark + 1));
    const size_t body = raw.find("\r\n\r\n");
    if (body != std::string::npos)
        out.body = raw.substr(body + 4);
    return out;
}

std::string FakeNvr::programPath() {
    return DUD_FAKENVR_PROGRAM;
}

bool FakeNvr::start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--root", root_, "--log", log_, "--push", push_, "--watch-stdin"};
    all.insert(all.end(), args.begin(), args.end());
    if (!child_.start(programPath(), all))
        return false;
    const auto line = child_.readLine();
    // Matches only at position 0; any other first line, or none, counts as a failed start.
    if (!line || line->rfind("port ", 0) != 0)
        return false;
    port_ = static_cast<uint16_t>(std::stoi(line->substr(5)));
    return port_ != 0;
}

void FakeNvr::putFile(const std::string& relativePath, const std::string& bytes) const {
    const fs::path path = fs::path(root_) / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
// Puts a file into the push folder whole (by rename), named in push order.
void pushFile(const std::string& folder, const std::string& tmpFolder, int order, int camera, const char* kind,
              const std::string& bytes) {
    char name[64];
    // Zero-padded so that names sort in push order: the third push, a part for camera 2, is
    // "00000003.c2.part". Parts and drops of all cameras share the one counter.
    std::snprintf(name, sizeof name, "%08d.c%d.%s", order, camera, kind);
    const fs::path tmp = fs::path(tmpFolder) / (std::string(name) + ".tmp");
    {
        // The inner block closes the stream, so all bytes are written out before the rename makes
        // the file visible.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(tmp, fs::path(folder) / name);
}
} // namespace

void FakeNvr::pushMotionPart(int camera, const std::string& text) {
    pushFile(push_, base_, ++pushed_, camera, "part", text);
}

void FakeNvr::dropMotionStream(int camera) {
    pushFile(push_, base_, ++pushed_, camera, "drop", {});
}

std::vector<std::string> FakeNvr::requests() const {
    std::vector<std::string> out;
    // Numbering goes on across forget(): after three forgotten requests the first file looked for
    // is "0004.req". The first missing number ends the list.
    for (size_t i = forgottenRequests_ + 1;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04zu.req", i);
        const fs::path path = fs::path(log_) / name;
        if (!fs::exists(path))
            return out;
        out.push_back(readWhole(path));
    }
}

// Counts only requests since the last forget(), and looks at least once even with a time-out of 0.
bool FakeNvr::waitForRequests(size_t count, int timeoutMs) const {
    const int64_t deadline = platform::monotonicMs() + timeoutMs;
    while (requests().size() < count) {
        if (platform::monotonicMs() >= deadline)
            return false;
        usleep(2000);
    }
    return true;
}

int FakeNvr::connections() const {
    const std::string text = readWhole(fs::path(log_) / "connections");
    return (text.empty() ? 0 : std::stoi(text)) - forgottenConnections_;
}

void FakeNvr::forget() {
    // connections() already has the old offset taken off, so adding it restores the full total: 5
    // in the file with 2 forgotten gives 3, and 2 + 3 = 5.
    forgottenConnections_ += connections();
    forgottenRequests_ += requests().size();
    for (const fs::directory_entry& entry : fs::directory_iterator(root_))
        fs::remove_all(entry.path());
}

namespace {
std::unique_ptr<FakeNvr> g_suiteFake; // only the test thread touches it
} // namespace

bool SuiteFakeNvr::start(const std::vector<std::string>& args) {
    g_suiteFake = std::make_unique<FakeNvr>();
    return g_suiteFake->start(args);
}

void SuiteFakeNvr::stop() {
    g_suiteFake.reset();
}

// start() and stop() destroy the object held so far, so a reference taken before them must not be
// used afterwards.
FakeNvr& SuiteFakeNvr::fake() {
    if (!g_suiteFake)
        g_suiteFake = std::make_unique<FakeNvr>();
    return *g_suiteFake;
}

bool SuiteFakeNvr::forCase() {
    if (!g_suiteFake || g_suiteFake->port() == 0)
        return false;
    g_suiteFake->forget();
    return true;
}

} // namespace dud::test
