#pragma once
// Constant tables shared by the console, the device layer and the services: layouts, division
// names, language files, recorder address kinds, stream transports, connection-state pictures and
// the cell spans of the 6- and 32-view layouts.

#include <consoleshared/HalvernExport.h>

#include <cstdint>

namespace nsDUD {

// Connection state of one recorder channel, as written into its video ring header.
enum emDef_ConnectStat {
    emVal_Stat_NotStarted = 0,
    emVal_Stat_Connecting = 1,
    emVal_Stat_Streaming = 2,
    emVal_Stat_Disconnecting = 3,
    emVal_Stat_Closed = 4,
    emVal_Stat_ConnectFailed = 5,
    emVal_Stat_StreamError = 6,
};

// Default capabilities of one recorder model.
struct stDef_NVR_CAP_Info {
    uint8_t byKind;
    char16_t szModel[32];
    int32_t nChannels;
    int32_t nAudioIn;
    int32_t nAlarmIn;
    int32_t nAlarmOut;
};

} // namespace nsDUD

class HALVERN_EXPORT CPreDef {
public:
    static constexpr int vs_nRowChars = 50;

    static const int s_nDivWndCountArray[7];
    static const char16_t s_sDivisionName[7][vs_nRowChars];
    static const char16_t s_sLanguage[8][vs_nRowChars];
    static const char16_t s_sNVRDstTypeName[3][vs_nRowChars];
    static const char16_t s_sNVRStreamTypeName[3][vs_nRowChars];
    static const char16_t s_sConnectStatImgFileName[7][vs_nRowChars];
    // View i of the 32-view layout covers the 8 x 8 grid cells from s_nLeftTop[i] to
    // s_nRightBottom[i]; the 6-view layout likewise on a 3 x 3 grid. Cells are numbered row by row.
    static const int s_nLeftTop[32];
    static const int s_nRightBottom[32];
    static const int s_nLeftTop6[6];
    static const int s_nRightBottom6[6];
    static const nsDUD::stDef_NVR_CAP_Info s_stNVR_Default_Cap_Array[4];
};
