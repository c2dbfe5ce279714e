#pragma once
// The demand table "DUD_RunTick": per channel a tick stamped again and again by whoever wants
// the channel live; the streaming service watches the first half, the decoder service the
// second. A tick that stops changing means nobody wants the channel any more. Ticks are read
// and written whole (relaxed atomics) and only compared for change.

#include <consoleshared/HalvernExport.h>

#include <common/CShareMem.h>

#include <cstddef>
#include <cstdint>

class HALVERN_EXPORT CShmRunTick {
public:
    static constexpr int vs_nMaxNum = 2048;

    struct st_RunTick {
        uint32_t nStreamTick[2048];
        uint32_t nDecodeTick[2048];
    };

    CShmRunTick() = default;
    CShmRunTick(const CShmRunTick&) = delete;
    CShmRunTick& operator=(const CShmRunTick&) = delete;

    // Opens (or, with `create`, creates zero-filled) "DUD_RunTick"; 1 and the data pointer kept,
    // else 0 and a null data pointer.
    int m_F_n_Init(bool create);
    st_RunTick* m_F_p_GetData() const { return pm_stData; }

    // recorder x 128 + camera x 2 + stream; -1 when the recorder is outside 0-15, the camera
    // outside 0-63 or the stream outside 0-1.
    static int s_F_n_CalcID(int recorder, int camera, int stream);

    // Writes `tick` into both halves at the channel's index. False when unbound or the channel
    // is outside the table (nothing written).
    bool m_F_b_StampDemand(int recorder, int camera, int stream, uint32_t tick);
    // The same with the current system tick.
    bool m_F_b_StampDemand(int recorder, int camera, int stream);
    // The stamps at channel index `id`; 0 when unbound or `id` is outside 0-2047.
    uint32_t m_F_n_GetStreamTick(int id) const;
    uint32_t m_F_n_GetDecodeTick(int id) const;

private:
    CShareMem m_objShm;
    st_RunTick* pm_stData = nullptr;
};

static_assert(sizeof(CShmRunTick::st_RunTick) == 16384);
static_assert(offsetof(CShmRunTick::st_RunTick, nDecodeTick) == 8192);
