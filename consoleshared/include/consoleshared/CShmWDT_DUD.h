#pragma once
// The watchdog table "DUD_SW_WDT": per watched program (0 the console, 1 the decoder service,
// 2 the streaming service) its path, last heartbeat and time-out. Each program writes only its
// own slot; the watchdog only reads. A slot with an empty path is not watched.

#include <consoleshared/HalvernExport.h>
#include <consoleshared/UnalignedField.h>

#include <common/CShareMem.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nsWDT {

struct stDef_SW_WDT_S {
    nsDUD::CWideText<260> szPath[3];   // NUL-terminated
    uint32_t nHeartbeat[3];            // 32-bit millisecond ticks
    uint32_t nTimeoutMs[3];
};
static_assert(sizeof(stDef_SW_WDT_S) == 1584);
static_assert(offsetof(stDef_SW_WDT_S, nHeartbeat) == 1560);
static_assert(offsetof(stDef_SW_WDT_S, nTimeoutMs) == 1572);

} // namespace nsWDT

class HALVERN_EXPORT CShmWDT_DUD {
public:
    static constexpr int vs_nSlots = 3;

    // Opens (or, with `create`, creates zero-filled) "DUD_SW_WDT"; 1 on success, else 0.
    int m_F_n_Init(bool create);
    // The record while the mapping is open, else null.
    nsWDT::stDef_SW_WDT_S* m_F_p_GetData() const;

    // Writes the program's slot: path and time-out. False when unbound, the slot is outside 0-2
    // or the path does not fit its 259 units (then the slot is left unwatched: empty path).
    bool m_F_b_SetSlot(int slot, std::u16string_view path, uint32_t timeoutMs);
    // Stamps the slot's heartbeat with `tick`; false when unbound or the slot is outside 0-2.
    bool m_F_b_StampHeartbeat(int slot, uint32_t tick);
    // The slot's last heartbeat (0 when unbound or outside 0-2).
    uint32_t m_F_n_GetHeartbeat(int slot) const;

private:
    CShareMem m_objShm;
};
