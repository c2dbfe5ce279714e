#include <rtspserver/RtspServer.h>

#include <testsupport/TestEnvironment.h>

#include <platform/Tick.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dud::test {

bool RtspServer::start(const std::vector<std::string>& args) {
    const std::string program = testsBinDir() + "/DudRtspServer";
    if (!proc_.start(program, args)) {
        error_ = "cannot run " + program;
        return false;
    }
    const int64_t end = platform::monotonicMs() + kStartTimeoutMs;
    while (platform::monotonicMs() < end) {
        const auto line = proc_.readLine(static_cast<int>(end - platform::monotonicMs()));
        if (!line)
            break;
        if (line->rfind("PORT ", 0) == 0) {
            port_ = std::stoi(line->substr(5));
            if (port_ > 0)
                return true;
        }
    }
    error_ = "DudRtspServer did not print \"PORT <n>\" within " + std::to_string(kStartTimeoutMs / 1000) +
             " s (exit code " + std::to_string(proc_.waitExit(0)) + ")";
    return false;
}

std::string RtspServer::url(const std::string& user, const std::string& password, const std::string& path) const {
    return "rtsp://" + user + ":" + password + "@127.0.0.1:" + std::to_string(port_) + path;
}

int RtspServer::clients() {
    while (const auto line = proc_.readLine(1)) {
        if (*line == "CLIENT")
            ++clients_;
    }
    return clients_;
}

} // namespace dud::test
