#pragma once
// Starts the fake recorder program (DudFakeNvr) on a loopback port for one test and reads what
// it recorded. The fake is killed when the object goes away.

#include <testsupport/ChildProcess.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dud::test {

// One logged request taken apart: method, path (without the query), the query's values
// percent-decoded by name (a repeated name keeps its last value), and the body.
struct DecodedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string body;
};
DecodedRequest decodeRequest(const std::string& raw);

class FakeNvr {
public:
    // `baseDir` holds the fake's document root ("root") and request log ("log"); empty means a
    // fresh folder below tempDir().
    explicit FakeNvr(std::string baseDir = {});
    FakeNvr(const FakeNvr&) = delete;
    FakeNvr& operator=(const FakeNvr&) = delete;

    // Starts the fake with these extra arguments (see the program for switches and faults);
    // false when it does not start or does not report its port.
    bool start(const std::vector<std::string>& args = {});

    uint16_t port() const { return port_; }
    const std::string& root() const { return root_; }
    // Writes a document below the root (folders made as needed).
    void putFile(const std::string& relativePath, const std::string& bytes) const;

    // Feeds the motion-data stream of `camera` (the fake started with "--motion SEED"): the text
    // goes out at once as one part to the camera's open stream, or to the next one that opens.
    void pushMotionPart(int camera, const std::string& text);
    // Closes the camera's motion-data stream connection (the open one, or the next one).
    void dropMotionStream(int camera);

    // Every complete request received so far, raw bytes in order of arrival.
    std::vector<std::string> requests() const;
    // Waits until at least `count` requests are recorded; false on time-out.
    bool waitForRequests(size_t count, int timeoutMs = 5000) const;
    // Connections accepted so far.
    int connections() const;

    static std::string programPath();

private:
    std::string base_;
    std::string root_;
    std::string log_;
    std::string push_;
    int pushed_ = 0;
    uint16_t port_ = 0;
    ChildProcess child_;
};

} // namespace dud::test
