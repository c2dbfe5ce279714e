#pragma once
// The message kinds the console family exchanges between its programs' windows
// (dud::platform::sendMessage / postMessage). Data kinds 0-2 are the console's data messages; the
// window messages sit above 0xFFFF, where no data kind lies.

#include <cstdint>

namespace dud::consoleshared {

enum MessageKind : uint32_t {
    // Console -> console player, no data: the console's language changed.
    kMsgLanguageChanged = 0,
    // Console -> console player: a command text ("NVR_ID=%s", "Group_ID=%s", "Division_ID=%s") in
    // UTF-16LE with its terminator (2 * length + 2 bytes).
    kMsgPlayerCommand = 1,
    // Console -> decoder service, then streaming service, no data: system.xml changed, reload it.
    kMsgReloadSystemXml = 2,

    // Window messages, no data.
    kMsgClose = 0x10000,   // close the window (and end the program)
    kMsgRaise = 0x10001,   // restore the window, show it and bring it to the front
};

} // namespace dud::consoleshared
