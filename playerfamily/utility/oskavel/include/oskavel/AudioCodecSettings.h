#pragma once
// Which variant of G.711 and of G.726 the recordings hold: the player family's callers read these
// per-user settings when they make an audio decoder and hand the answer to the decoder's
// constructor. Store "PlayerCodecs" ($XDG_CONFIG_HOME/DUD/PlayerCodecs.ini), group "Audio":
// "G711Law" is "ulaw" or "alaw", "G726Packing" is "rtp" or "bigendian". A missing or unknown
// value is the live streams' choice: u-law and the RTP packing. Any thread.

#include <oskavel/OskavelExport.h>

#include <murrowell/AudioVariants.h>

namespace dud::oskavel {

OSKAVEL_EXPORT dud::murrowell::G711Law recordingG711Law();
OSKAVEL_EXPORT bool setRecordingG711Law(dud::murrowell::G711Law law);
OSKAVEL_EXPORT dud::murrowell::G726Packing recordingG726Packing();
OSKAVEL_EXPORT bool setRecordingG726Packing(dud::murrowell::G726Packing packing);

} // namespace dud::oskavel
