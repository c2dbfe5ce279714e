#pragma once
// The system record "DUD_SYS_INFO": window ids and process ids of the programs, the logged-in
// account, the connect selection, the audio source, time zones, monitor rectangles and the
// program folder. Each field has one writing program; no lock.

#include <consoleshared/HalvernExport.h>
#include <consoleshared/UnalignedField.h>

#include <common/CShareMem.h>
#include <common/WinRecords.h>

#include <cstddef>
#include <cstdint>

namespace nsDUD {

using stDef_Rect = RECT;

#pragma pack(push, 1)
struct stDef_SYS_INFO {
    uint64_t hWndConsole;              // 0 at the console's shut-down
    uint64_t hWndPlayer;
    uint64_t hWndDecoder;
    uint64_t hWndStreaming;
    uint32_t nPidConsole;
    uint32_t nPidPlayer;
    uint32_t nPidDecoder;
    uint32_t nPidStreaming;
    uint8_t byDivision;                // layout index 0-6 of the main division
    uint8_t byDivisionPrev;            // its layout before a switch to a single view
    uint8_t byAudioSource;             // 0 mute, 1 live, 2 playback
    uint8_t bySpare1[6];
    CWideText<32> szAccount;           // NUL-terminated
    CWideText<9> szRights;             // nine '0'/'1', no terminator
    uint8_t byTimeZoneConsole[172];    // TIME_ZONE_INFORMATION
    uint8_t byConnectKind;             // 0 recorder, 1 group, 2 division
    uint8_t byConnectNumber;
    uint8_t byPlayerDivision;
    uint8_t byPlayerDivisionPrev;
    uint8_t byPlayerFullScreen;
    int32_t nPlayerFocus;              // 0-15
    uint8_t bySpare2[8];
    uint8_t byTimeZonePlayer[172];     // TIME_ZONE_INFORMATION
    uint8_t bySpare3[208];
    uint8_t byMonitorCount;            // at most vs_nMaxMonitor
    CUnaligned<stDef_Rect> stMonitor[10];
    CWideText<260> szProgramFolder;    // NUL-terminated, ends with a slash
};
#pragma pack(pop)

static_assert(sizeof(stDef_SYS_INFO) == 1389);
static_assert(offsetof(stDef_SYS_INFO, nPidConsole) == 32);
static_assert(offsetof(stDef_SYS_INFO, byDivision) == 48);
static_assert(offsetof(stDef_SYS_INFO, byAudioSource) == 50);
static_assert(offsetof(stDef_SYS_INFO, szAccount) == 57);
static_assert(offsetof(stDef_SYS_INFO, szRights) == 121);
static_assert(offsetof(stDef_SYS_INFO, byTimeZoneConsole) == 139);
static_assert(offsetof(stDef_SYS_INFO, byConnectKind) == 311);
static_assert(offsetof(stDef_SYS_INFO, byPlayerFullScreen) == 315);
static_assert(offsetof(stDef_SYS_INFO, nPlayerFocus) == 316);
static_assert(offsetof(stDef_SYS_INFO, byTimeZonePlayer) == 328);
static_assert(offsetof(stDef_SYS_INFO, byMonitorCount) == 708);
static_assert(offsetof(stDef_SYS_INFO, stMonitor) == 709);
static_assert(offsetof(stDef_SYS_INFO, szProgramFolder) == 869);

} // namespace nsDUD

// The two choices of the console player that its playback thread polls while the panes and menus
// change them (and the console and its watchdog give the sound back to live video): one relaxed
// atomic access each, as they date nothing. In the mapping nPlayerFocus is 4-byte aligned.
namespace dud::consoleshared {
namespace internal {
template <class T>
T* systemField(const nsDUD::stDef_SYS_INFO& r, size_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(const_cast<nsDUD::stDef_SYS_INFO*>(&r)) + offset);
}
template <class T>
T loadSystemField(const nsDUD::stDef_SYS_INFO& r, size_t offset) {
    return __atomic_load_n(systemField<T>(r, offset), __ATOMIC_RELAXED);
}
template <class T>
void storeSystemField(nsDUD::stDef_SYS_INFO& r, size_t offset, T value) {
    __atomic_store_n(systemField<T>(r, offset), value, __ATOMIC_RELAXED);
}
} // namespace internal

inline int32_t playerFocus(const nsDUD::stDef_SYS_INFO& r) {
    return internal::loadSystemField<int32_t>(r, offsetof(nsDUD::stDef_SYS_INFO, nPlayerFocus));
}
inline void setPlayerFocus(nsDUD::stDef_SYS_INFO& r, int32_t slot) {
    internal::storeSystemField(r, offsetof(nsDUD::stDef_SYS_INFO, nPlayerFocus), slot);
}
inline uint8_t audioSource(const nsDUD::stDef_SYS_INFO& r) {
    return internal::loadSystemField<uint8_t>(r, offsetof(nsDUD::stDef_SYS_INFO, byAudioSource));
}
inline void setAudioSource(nsDUD::stDef_SYS_INFO& r, uint8_t source) {
    internal::storeSystemField(r, offsetof(nsDUD::stDef_SYS_INFO, byAudioSource), source);
}
} // namespace dud::consoleshared

class HALVERN_EXPORT CShareMemSystem {
public:
    static constexpr int vs_nMaxMonitor = 10;

    // Opens (or, with `create`, creates zero-filled) "DUD_SYS_INFO"; 1 on success, else 0.
    int m_F_n_Init(bool create);
    // The record while the mapping is open, else null.
    nsDUD::stDef_SYS_INFO* m_F_p_GetData() const;

private:
    CShareMem m_objShm;
};
