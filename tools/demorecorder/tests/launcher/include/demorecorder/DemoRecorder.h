#pragma once
// Starts the demo recorder (DudDemoRecorder) as a child process for a test, its data in a fresh
// folder below the test's temporary folder, and reads its two loopback ports. It is killed when
// the object goes away.

#include <testsupport/ChildProcess.h>

#include <string>
#include <vector>

namespace dud::test {

class DemoRecorder {
public:
    // `args` are added to the recorder's own (--cameras, --user, --password, --recorded-minutes),
    // `env` ("NAME=value") to its environment; false, with the reason in error(), when it does
    // not start or report both ports in time. With `keepLog` its standard error goes to logFile()
    // rather than the test's own.
    bool start(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {},
               bool keepLog = false);
    // The next start runs the recorder under this soft limit of descriptors (RLIMIT_NOFILE), set
    // before it runs (by util-linux's prlimit); 0, the default, leaves the test's own.
    void limitDescriptors(int soft) { limit_ = soft; }
    int httpPort() const { return http_; }
    int rtspPort() const { return rtsp_; }
    const std::string& dataFolder() const { return data_; }
    const std::string& logFile() const { return log_; }
    const std::string& error() const { return error_; }
    ChildProcess& process() { return child_; }

private:
    ChildProcess child_;
    std::string data_;
    std::string log_;
    std::string error_;
    int http_ = 0;
    int rtsp_ = 0;
    int limit_ = 0;
};

} // namespace dud::test
