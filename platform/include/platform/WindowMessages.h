#pragma once
// Messages between programs, in place of window handles, WM_COPYDATA and posted messages.
//
// A window id is a 64-bit number that names a receiving endpoint: a Unix-domain socket
// "<runtimeDir>/<scopedName("win.<id>")>" on which the receiving program listens. Only peers of
// the same user are accepted (checked with SO_PEERCRED). Messages are delivered in order on the
// thread that owns the endpoint (the GUI or event-loop thread). A message is a kind and at most
// kMaxMessageBytes bytes; anything malformed is dropped with its connection. A hostile peer of
// the same user cannot close or fill an endpoint: at most kMaxConnections are open at once (more
// are refused), a message not complete within kMessageWindowMs of the connection is dropped with
// it, a connection ends once its message is acknowledged, and the endpoint keeps listening when
// descriptors run out (and listens again under the same id after any other accept error).

#include <platform/DudPlatformExport.h>

#include <QByteArray>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dud::platform {

using WindowId = uint64_t;
inline constexpr uint32_t kMaxMessageBytes = 1u << 20;
inline constexpr size_t kMaxConnections = 32;
inline constexpr int kMessageWindowMs = 2000;

class DUDPLATFORM_EXPORT MessageEndpoint : public QObject {
    Q_OBJECT
public:
    explicit MessageEndpoint(QObject* parent = nullptr);
    ~MessageEndpoint() override;

    // Starts listening under a new window id, unique on this machine while the process lives.
    // False (and id() 0) when the socket cannot be made. The first call of a process removes the
    // sockets of this user's ended processes: those whose owner holds their lock file no longer.
    bool listen();
    WindowId id() const;
    void close();

signals:
    // Emitted on the endpoint's thread; a sender waiting in sendMessage() is released when the
    // connected slots have returned.
    void messageReceived(quint32 kind, const QByteArray& data);

private:
    void acceptAll();
    void readFrom(uint64_t connection);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Delivers a message and waits until the receiver has handled it, at most `timeoutMs`
// (the WM_COPYDATA contract). False when the window is not alive or the time ran out.
// Any thread; must not be used to send to an endpoint of the calling thread.
DUDPLATFORM_EXPORT bool sendMessage(WindowId to, uint32_t kind, const QByteArray& data,
                                    int timeoutMs = 5000);

// Queues a message without waiting for it to be handled (the PostMessage contract).
DUDPLATFORM_EXPORT bool postMessage(WindowId to, uint32_t kind, const QByteArray& data = {});

// Raises this process's soft limit of open files to its hard limit (once; a diagnostic line says
// so), so that a burst of connections does not exhaust the usual 1024. Called by listen(); the
// programs call it at start.
DUDPLATFORM_EXPORT void raiseOpenFileLimit();

// True when an endpoint with that id is listening (a live window).
DUDPLATFORM_EXPORT bool isWindowAlive(WindowId id);

} // namespace dud::platform
