#pragma once
// Loopback peers for the HTTP client's tests: the loopback address, a port nobody listens on, and
// a listener that accepts connections but never says a word.

#include <testsupport/ClosedPort.h>
#include <testsupport/LoopbackListener.h>

namespace dud::test {

constexpr const char* kHost = "127.0.0.1";

// Connections complete through the backlog; nothing is ever answered.
class SilentPeer {
public:
    SilentPeer() : listener_(8) {}
    int port() const { return listener_.port(); }

private:
    LoopbackListener listener_;
};

} // namespace dud::test
