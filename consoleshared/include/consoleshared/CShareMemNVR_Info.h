#pragma once
// The per-recorder record "DUD_NVR_INFO%03d". Only its name and size are fixed; no program
// reads or writes its content.

#include <consoleshared/HalvernExport.h>

#include <common/CShareMem.h>

#include <cstdint>

namespace nsDUD {
struct stDef_NVR_INFO {
    uint8_t byData[2027];
};
static_assert(sizeof(stDef_NVR_INFO) == 2027);
} // namespace nsDUD

class HALVERN_EXPORT CShareMemNVR_Info {
public:
    // 0 for a negative index (nothing opened); else keeps the index and opens (or creates)
    // "DUD_NVR_INFO%03d"; 1 on success.
    int m_F_n_Init(int index, bool create);
    nsDUD::stDef_NVR_INFO* m_F_p_GetData() const;
    int m_F_n_GetIndex() const { return m_nIndex; }

private:
    CShareMem m_objShm;
    int m_nIndex = -1;
};
