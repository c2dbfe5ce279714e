#pragma once
// The two variants the recordings of some recorders differ in: the G.711 law and the bit packing
// of G.726 codewords. The console's live streams use u-law (or what the stream names) and the RTP
// packing; the player family's callers pick from their settings.

namespace dud::murrowell {

enum class G711Law { ULaw, ALaw };
// Rtp: the first codeword in the least significant bits of each byte (RFC 3551);
// BigEndian: the first codeword in the most significant bits (ITU-T's and AAL2's order).
enum class G726Packing { Rtp, BigEndian };

} // namespace dud::murrowell
