#pragma once
// The environment of a player-family process: its base is the binder of the system record; it
// owns one binder per shared record, opens each mapping on its first request and keeps it until
// a close operation or its destruction, so every caller sees the same view. It also holds the
// language file name and the language document.
//
// Threads: build and m_F_n_Init on one thread; afterwards the getters may be called from any
// thread (an open mapping is a plain read; the first request of one is opened once under a
// lock). Language, zero and close operations belong to one thread at a time.

#include <oskavel/CXmlObj.h>
#include <sarnoth/CLangXMLObj.h>
#include <sarnoth/CShareMemBinders.h>
#include <sarnoth/SarnothExport.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace MyLib {

class SARNOTH_EXPORT CEnvObj : public CShareMem {
public:
    static constexpr int kCameras = 65;   // cameras 0..64
    static constexpr int kSlotRoom = 64;  // play binders held
    static constexpr int kPlaySlots = 17; // play slots 0..16 reachable
    static constexpr int kPictures = 7;   // pictures 0..6

    // Everything closed; language file "Lang_Eng.dll".
    CEnvObj();
    ~CEnvObj() override;
    CEnvObj(const CEnvObj&) = delete;
    CEnvObj& operator=(const CEnvObj&) = delete;

    // Opens or creates "SYS_INFO"; 1 when its view exists, else 0. With `processPrivate` every
    // record of this object is this process's alone (same layouts, no name on the system), so an
    // engine running inside another program never meets a standalone player's records and a
    // killed process leaves none behind.
    int m_F_n_Init(bool processPrivate = false);

    SYS_INFO_S* m_F_p_GetShmSystem() const { return m_pSystem.load(std::memory_order_acquire); }
    // Each getter: null for an index outside its range (compared as unsigned) or when the mapping
    // cannot be opened (create false and nobody created it); the next request tries again.
    CAM_INFO_S* m_F_p_GetShmCamInfo(int camera, bool create);
    PB_INFO_S* m_F_p_GetPBShmCamInfo(int slot, bool create);
    VIDEO_D_S* m_F_p_GetLiveVideoDec(int camera, bool create);
    VIDEO_D_S* m_F_p_GetPBVideoDec(int slot, bool create);
    VIDEO_E_S* m_F_p_GetLiveVideoEnc(int camera, bool create);
    AUDIO_D_S* m_F_p_GetShmAudioDec(bool create);
    AUDIO_E_S* m_F_p_GetShmAudioEnc(int camera, bool create);
    TEXT_S* m_F_p_GetShmCamText(int camera, bool create);
    TEXT_S* m_F_p_GetPBShmCamText(int slot, bool create);
    BMP_INFO_S* m_F_p_GetShmBMP(int picture, bool create);
    SW_WDT_S* m_F_p_GetShmWdt(bool create);
    // The size given when this process opened the camera's encoded mapping; 0 when out of range
    // or never requested.
    long m_F_n_GetLiveVideoEncMemSize(int camera) const;
    long m_F_n_GetShmAudioEncMemSize(int camera) const;

    // Fill an open mapping with zeros for every holder; nothing for a closed one or an index out
    // of range.
    void m_S_ZeroMemShmCamInfo(int camera);
    void m_S_ZeroMemShmCamVideoDataDec(int camera);
    void m_S_ZeroMemShmCamText(int camera);
    void m_S_ZeroMemPBShmCamInfo(int slot);
    void m_S_ZeroMemPBShmCamVideoDataDec(int slot);
    void m_S_ZeroMemPBShmCamText(int slot);
    void m_S_ZeroMemShmCamLiveVideoEnc(int camera);
    // Unmap this process's view; the next request opens it again.
    void m_S_CloseMemPBShmCamVideoDataDec(int slot);
    void m_S_CloseMemPBShmCamText(int slot);
    void m_S_CloseMemLiveShmCamVideoDataDec(int camera);
    void m_S_CloseMemLiveShmCamText(int camera);

    CXmlObj* m_F_p_GetSystemXMLObj() { return &m_oSystemXml; }
    CXmlObj* m_F_p_GetScheduleXMLObj() { return &m_oScheduleXml; }
    CXmlObj* m_F_p_GetCameraXMLObj() { return &m_oCameraXml; }
    CXmlObj* m_F_p_GetEventXMLObj() { return &m_oEventXml; }
    CXmlObj* m_F_p_GetEMailXMLObj() { return &m_oEMailXml; }

    // Stores the name lower-cased when it is a bare file name holding ".dll", else "Lang_Eng.dll".
    void m_S_SetLangDllName(const std::string& name);
    std::string m_F_s_GetLangDllName() const { return m_strLangDll; }
    // Text `id` of `dll` (the stored name when empty or without ".dll") in `folder` (the system
    // record's ProgramFolder when empty; the program folder before m_F_n_Init) into the buffer;
    // the bytes copied, 0 when not found or for a null buffer or size below 1.
    int m_F_n_LoadString(int id, char* buffer, int size, const char* dll, const char* folder);
    // The same through a 10240-byte buffer.
    int m_F_n_LoadString(int id, std::string& out, const char* dll, const char* folder);
    // The key's text from the language document, the default when missing; the length of out.
    int m_F_n_LoadString(const std::string& key, std::string& out, const std::string& defaultText);
    // Loads the language document; it, or null when it did not load (keyed lookups then give
    // their defaults).
    CLangXMLObj* m_F_p_SetLangXml(const std::string& path);
    CLangXMLObj* m_F_p_GetLangXml() { return &m_oLang; }
    bool m_F_b_IsLangXmlOpen() const;

private:
    template <class Binder>
    auto* getIndexed(Binder& binder, int index, int limit, bool create);
    template <class Binder>
    auto* getSingle(Binder& binder, bool create);
    template <class Binder>
    Binder* allocated(std::atomic<Binder*>& slot);
    template <class Binder, size_t N>
    void scoped(std::array<Binder, N>& binders);

    std::atomic<SYS_INFO_S*> m_pSystem {nullptr};
    std::mutex m_csOpen;   // guards every first open and allocation below
    std::string m_strScope;
    bool m_bProcessPrivate = false;
    CShareMemAudioDataDec m_oAudioDec;
    std::array<CShareMemCamInfo, kCameras> m_aCamInfo;
    std::array<CShareMemPBCamInfo, kSlotRoom> m_aPBCamInfo;
    std::array<CShareMemCamVideoDataDec, kCameras> m_aLiveVideo;
    std::array<CShareMemPBCamVideoDataDec, kSlotRoom> m_aPBVideo;
    std::array<CShareMemCamText, kCameras> m_aLiveText;
    std::array<CShareMemPBCamText, kSlotRoom> m_aPBText;
    std::array<CShareMemBMP, kPictures> m_aBmp;
    std::atomic<CShareMemWdt*> m_pWdt {nullptr};
    std::array<std::atomic<CShareMemCamVideoDataEnc*>, kCameras> m_aLiveVideoEnc {};
    std::array<std::atomic<CShareMemAudioDataEnc*>, kCameras> m_aAudioEnc {};
    CXmlObj m_oSystemXml;
    CXmlObj m_oScheduleXml;
    CXmlObj m_oCameraXml;
    CXmlObj m_oEventXml;
    CXmlObj m_oEMailXml;
    CLangXMLObj m_oLang;
    std::string m_strLangDll;
    std::vector<std::string> m_listStrings;
};

} // namespace MyLib
