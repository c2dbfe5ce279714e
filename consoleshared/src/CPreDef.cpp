#include <consoleshared/CPreDef.h>

const int CPreDef::s_nDivWndCountArray[7] = {1, 4, 6, 9, 16, 32, 64};

const char16_t CPreDef::s_sDivisionName[7][vs_nRowChars] = {
    u"Division 1", u"Division 4", u"Division 6", u"Division 9",
    u"Division 16", u"Division 32", u"Division 64",
};

const char16_t CPreDef::s_sLanguage[8][vs_nRowChars] = {
    u"lang_cht.xml", u"lang_eng.xml", u"lang_cz.xml", u"lang_de.xml",
    u"lang_es.xml", u"lang_pl.xml", u"lang_pt.xml", u"lang_sk.xml",
};

const char16_t CPreDef::s_sNVRDstTypeName[3][vs_nRowChars] = {u"IP", u"Domain", u"KIRV ID"};

const char16_t CPreDef::s_sNVRStreamTypeName[3][vs_nRowChars] = {u"HTTP", u"TCP", u"UDP"};

const char16_t CPreDef::s_sConnectStatImgFileName[7][vs_nRowChars] = {
    u"NoInit.png", u"CONNECTING.png", u"PREVIEW_ERR.png", u"DISCONNECTING.png",
    u"CONNECT_CLOSE.png", u"CONNECT_FAIL.png", u"STREAM_ERR.png",
};

const int CPreDef::s_nLeftTop[32] = {
    9, 12, 33, 36,
    0, 1, 2, 3, 4, 5, 6, 7, 15, 23, 31, 39, 47, 55, 63, 62, 61, 60, 59, 58, 57, 56, 48, 40, 32, 24, 16, 8,
};
const int CPreDef::s_nRightBottom[32] = {
    27, 30, 51, 54,
    0, 1, 2, 3, 4, 5, 6, 7, 15, 23, 31, 39, 47, 55, 63, 62, 61, 60, 59, 58, 57, 56, 48, 40, 32, 24, 16, 8,
};
const int CPreDef::s_nLeftTop6[6] = {0, 2, 5, 6, 7, 8};
const int CPreDef::s_nRightBottom6[6] = {4, 2, 5, 6, 7, 8};

// The maker's own recorder models; nothing in the system reads these rows.
const nsDUD::stDef_NVR_CAP_Info CPreDef::s_stNVR_Default_Cap_Array[4] = {
    {1, u"NVR-4", 4, 1, 4, 1},
    {1, u"NVR-8", 8, 1, 8, 1},
    {1, u"NVR-16", 16, 1, 16, 2},
    {0, u"PC-NVR", 64, 0, 0, 0},
};
