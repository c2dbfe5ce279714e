#pragma once
// The engine's message to the player and the in-process token table behind SYS_INFO_S::MainWnd.
// A receiver registers a handler for a 32-bit token together with the QObject whose thread runs
// it, and writes the token into MainWnd. Posted messages are queued calls on that thread; sent
// ones run to completion before the engine goes on (directly when the sender is on that thread,
// else as a blocking queued call, so that thread must not wait for the engine meanwhile).

#include <corvanel/CorvanelExport.h>
#include <corvanel/PlaybackPorts.h>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace MyLib {
struct SYS_INFO_S;
}

namespace dud::corvanel {

constexpr uint32_t kPlaybackMessage = 2024;   // WM_USER + 1000
constexpr int kPlaybackEnded = 3;             // posted, lParam 0: the clock reached an end of the range
constexpr int kPlaybackNoRecording = 9;       // sent, lParam slot (or -1 for an export)

using PlaybackHandler = std::function<void(uint32_t message, int wParam, intptr_t lParam)>;

// A token (never 0) for the handler; `context` names the thread and must outlive the entry.
CORVANEL_EXPORT uint32_t registerPlaybackReceiver(QObject* context, PlaybackHandler handler);
// After this returns no new call starts for the token; queued ones are dropped.
CORVANEL_EXPORT void unregisterPlaybackReceiver(uint32_t token);

// The local notifier: delivers to the receiver whose token the system record's MainWnd holds at
// the time of each message; nothing when none is registered.
CORVANEL_EXPORT std::unique_ptr<Notifier> makeTokenNotifier(MyLib::SYS_INFO_S* system);

} // namespace dud::corvanel
