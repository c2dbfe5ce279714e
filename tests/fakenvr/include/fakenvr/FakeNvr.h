#pragma once
// Starts the fake recorder program (DudFakeNvr) on a loopback port for one test, or for the cases
// of a suite (forget() between them), and reads what it recorded. The fake is killed when the
// object goes away.

#include <testsupport/ChildProcess.h>
#include <testsupport/WaitFor.h>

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
    bool waitForRequests(size_t count, int timeoutMs = dud::test::kHangMs) const;
    // Connections accepted so far.
    int connections() const;

    // For the next case of a suite that shares this fake: empties the root (its folder stays, the
    // fake holds it open) and forgets the requests and connections so far, so the case sees the
    // fake as a fresh one started alike. What start() was told stays. Only for a fake without
    // --motion, whose state lies in its root and its log alone, and when no request of the case
    // before is still on its way.
    void forget();

    static std::string programPath();

private:
    std::string base_;
    std::string root_;
    std::string log_;
    std::string push_;
    int pushed_ = 0;
    size_t forgottenRequests_ = 0;
    int forgottenConnections_ = 0;
    uint16_t port_ = 0;
    ChildProcess child_;
};

// The fake recorder the cases of a suite share, where they leave it as they found it: started in
// the suite's SetUpTestSuite, while the process's own environment is in force, so it outlives
// every case's sweep of its children; forgotten (FakeNvr::forget) before each case; ended in
// TearDownTestSuite. A fixture holds `FakeNvr& fake = SuiteFakeNvr::fake();` and calls
// SuiteFakeNvr::forCase() in SetUp.
class SuiteFakeNvr {
public:
    static bool start(const std::vector<std::string>& args = {});
    static void stop();
    // The suite's fake (one that never started when start() was not called).
    static FakeNvr& fake();
    // Whether it runs, after forgetting what the case before did.
    static bool forCase();
};

} // namespace dud::test
