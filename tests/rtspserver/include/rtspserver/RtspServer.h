#pragma once
// Starts the test RTSP server (DudRtspServer) on a free loopback port for one test and counts the
// connections it reports. The start waits generously (an MPEG-4 server encodes its clip first, and
// a busy machine makes that slow) and says what it waited for when it gives up.

#include <testsupport/ChildProcess.h>

#include <string>
#include <vector>

namespace dud::test {

class RtspServer {
public:
    // How long a start may take before it counts as failed.
    static constexpr int kStartTimeoutMs = 60000;

    // Starts the server with `args` (DudRtspServer's options) and waits for its port. On failure
    // the reason is in error().
    bool start(const std::vector<std::string>& args = {});
    int port() const { return port_; }
    const std::string& error() const { return error_; }
    // "rtsp://user:password@127.0.0.1:<port><path>", the credentials as given.
    std::string url(const std::string& user, const std::string& password, const std::string& path) const;
    // TCP connections the server has accepted so far (its "CLIENT" lines).
    int clients();
    ChildProcess& process() { return proc_; }


private:
    ChildProcess proc_;
    int port_ = 0;
    int clients_ = 0;
    std::string error_;
};

} // namespace dud::test
