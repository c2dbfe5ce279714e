/*
 * Builds the recorder's command line, runs it as a child and reads its output line by line: "http
 * N" and "rtsp N" lines fill in the ports, and "ready" ends the wait.
 */
#include <demorecorder/DemoRecorder.h>

#include <testsupport/TestEnvironment.h>

#include <atomic>
#include <optional>

#include "BuildPaths.h"

namespace dud::test {

bool DemoRecorder::start(const std::vector<std::string>& args, const std::vector<std::string>& env, bool keepLog) {
    // Shared by all objects in the process and atomic, so each start, even from parallel threads,
    // gets its own number.
    static std::atomic<int> count {0};
    data_ = tempDir() + "/demo-recorder-" + std::to_string(count++);
    log_ = keepLog ? data_ + ".log" : std::string();
    std::vector<std::string> all = {"--data", data_, "--watch-stdin"};
    all.insert(all.end(), args.begin(), args.end());
    std::string program = DUD_DEMO_RECORDER;
    if (limit_ > 0) {
        // Goes in front, as prlimit runs what follows "--": a limit of 256 gives "--nofile=256: --
        // program --data ...", the empty part after the colon leaving the hard limit alone.
        all.insert(all.begin(), {"--nofile=" + std::to_string(limit_) + ":", "--", program});
        program = "/usr/bin/prlimit";
    }
    if (!child_.start(program, all, env, log_)) {
        error_ = "the demo recorder did not start";
        return false;
    }
    // Painting and encoding the loops and writing the recordings takes a while on a busy machine.
    for (std::optional<std::string> line; (line = child_.readLine(120'000));) {
        if (line->rfind("http ", 0) == 0)
            http_ = std::stoi(line->substr(5));
        else if (line->rfind("rtsp ", 0) == 0)
            rtsp_ = std::stoi(line->substr(5));
        else if (*line == "ready")
            return http_ > 0 && rtsp_ > 0;
    }
    error_ = "the demo recorder was not ready within two minutes";
    return false;
}

} // namespace dud::test
