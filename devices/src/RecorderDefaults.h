#pragma once
// What the device layer reads for a recorder entry's missing attributes: no recorder object without
// a stored type, and streams over TCP unless the entry says otherwise.

#include <consoleshared/RecorderEntry.h>

namespace dud::devices::internal {

inline constexpr dud::consoleshared::RecorderEntryDefaults kRecorderDefaults {
    .type = -1, .streamType = 1, .httpPort = 80, .rtspPort = 554, .playbackPort = 8866, .userOfType = nullptr};

} // namespace dud::devices::internal
