/*
 * Hands out typed pointers to shared-memory records for cameras, playback slots and pictures, and
 * loads language text. A getter checks its index, looks at the binder without a lock, and opens
 * the record under m_csOpen when the binder holds none yet, so later calls take the short path.
 * m_F_n_Init sets the scope that binders put before their record names, so it belongs before the
 * getters. The encoder and SW_WDT binders are made on the heap at first request, while the others
 * are plain members. Text loading takes the program folder from the system record when there is
 * one.
 */
#include <sarnoth/CEnvObj.h>

#include <sarnoth/LangText.h>

#include <oskavel/MyFunc.h>
#include <oskavel/MyReg.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

namespace MyLib {

namespace {
constexpr int kSystemSize = static_cast<int>(sizeof(SYS_INFO_S));
constexpr int kLangBufferSize = 10240;

// A negative index turns into a huge unsigned number, so one comparison rejects both ends: -1
// becomes 4294967295, which is above the limit.
bool inRange(int index, int limit) {
    return static_cast<unsigned>(index) < static_cast<unsigned>(limit);
}
} // namespace

CEnvObj::CEnvObj() : m_strLangDll(kLangEngDll) {}

CEnvObj::~CEnvObj() {
    m_listStrings.clear();
    // The heap-made binders belong to this object. Exchanging the slot with null first means that
    // the slot no longer shows a binder that is being deleted.
    delete m_pWdt.exchange(nullptr);
    for (auto& binder : m_aLiveVideoEnc)
        delete binder.exchange(nullptr);
    for (auto& binder : m_aAudioEnc)
        delete binder.exchange(nullptr);
    m_pSystem = nullptr;
}

// Passes the current scope to a whole array of binders. A mapping name is built from the scope at
// the moment of opening, so this has to happen before the records are opened.
template <class Binder, size_t N>
void CEnvObj::scoped(std::array<Binder, N>& binders) {
    for (Binder& binder : binders)
        binder.m_S_SetNameScope(m_strScope, m_bProcessPrivate);
}

int CEnvObj::m_F_n_Init(bool processPrivate) {
    std::lock_guard lock(m_csOpen);
    // A scope of this process alone: the process id and this object, so two environments of one
    // process stay apart too. Its records have no system name (only its own binders hold them),
    // so none outlives the process, however it ends; the scope labels them.
    m_bProcessPrivate = processPrivate;
    // With process id 1234 the scope reads "P1234_", then this object's address in decimal, then
    // "_", and the system record is named by that scope followed by "SYS_INFO". Without the
    // private flag the scope is empty, so processes using the same plain names meet in the same
    // records.
    m_strScope = processPrivate ? 'P' + std::to_string(::getpid()) + '_' +
                                      std::to_string(reinterpret_cast<uintptr_t>(this)) + "_"
                                : "";
    m_oAudioDec.m_S_SetNameScope(m_strScope, m_bProcessPrivate);
    scoped(m_aCamInfo);
    scoped(m_aPBCamInfo);
    scoped(m_aLiveVideo);
    scoped(m_aPBVideo);
    scoped(m_aLiveText);
    scoped(m_aPBText);
    scoped(m_aBmp);
    // Cleared before the mapping is opened again, so no stale view is offered meanwhile, and it
    // stays null when the open fails.
    m_pSystem = nullptr;
    if (!m_F_n_OpenShareMem((m_strScope + "SYS_INFO").c_str(), kSystemSize, true, m_bProcessPrivate))
        return 0;
    // The release store makes the pointer visible only after the mapping is in place.
    m_pSystem.store(static_cast<SYS_INFO_S*>(m_F_p_GetView()), std::memory_order_release);
    return 1;
}

// Double-checked opening: the look without a lock serves the usual case, and the second look under
// the lock catches a thread that opened the record while this one waited. The create flag counts
// only for the call that really opens. A failed open returns null, and the next call tries again
// as long as the binder still has no data.
template <class Binder>
auto* CEnvObj::getIndexed(Binder& binder, int index, int limit, bool create) {
    using Record = std::remove_pointer_t<decltype(binder.m_F_p_GetData())>;
    if (!inRange(index, limit))
        return static_cast<Record*>(nullptr);
    if (Record* data = binder.m_F_p_GetData())
        return data;
    std::lock_guard lock(m_csOpen);
    if (Record* data = binder.m_F_p_GetData())
        return data;
    return binder.m_F_n_Init(index, create) ? binder.m_F_p_GetData() : nullptr;
}

// Same scheme as getIndexed, for records that exist once and need no index check.
template <class Binder>
auto* CEnvObj::getSingle(Binder& binder, bool create) {
    using Record = std::remove_pointer_t<decltype(binder.m_F_p_GetData())>;
    if (Record* data = binder.m_F_p_GetData())
        return data;
    std::lock_guard lock(m_csOpen);
    if (Record* data = binder.m_F_p_GetData())
        return data;
    return binder.m_F_n_Init(create) ? binder.m_F_p_GetData() : nullptr;
}

// Creates the binder on first request. The scope is set before the release store, so a thread that
// finds the pointer by the acquire load also finds the scope. The lock is released on return,
// before getIndexed or getSingle takes the same lock to open the record.
template <class Binder>
Binder* CEnvObj::allocated(std::atomic<Binder*>& slot) {
    if (Binder* binder = slot.load(std::memory_order_acquire))
        return binder;
    std::lock_guard lock(m_csOpen);
    Binder* binder = slot.load(std::memory_order_acquire);
    if (!binder) {
        binder = new Binder;
        binder->m_S_SetNameScope(m_strScope, m_bProcessPrivate);
        slot.store(binder, std::memory_order_release);
    }
    return binder;
}

CAM_INFO_S* CEnvObj::m_F_p_GetShmCamInfo(int camera, bool create) {
    // Entry 0 merely stands in to form a valid reference when the index is bad. getIndexed
    // receives the original number, so camera -1 returns null before the binder is touched. The
    // other array getters do the same.
    return getIndexed(m_aCamInfo[inRange(camera, kCameras) ? camera : 0], camera, kCameras, create);
}

PB_INFO_S* CEnvObj::m_F_p_GetPBShmCamInfo(int slot, bool create) {
    return getIndexed(m_aPBCamInfo[inRange(slot, kPlaySlots) ? slot : 0], slot, kPlaySlots, create);
}

VIDEO_D_S* CEnvObj::m_F_p_GetLiveVideoDec(int camera, bool create) {
    return getIndexed(m_aLiveVideo[inRange(camera, kCameras) ? camera : 0], camera, kCameras, create);
}

VIDEO_D_S* CEnvObj::m_F_p_GetPBVideoDec(int slot, bool create) {
    return getIndexed(m_aPBVideo[inRange(slot, kPlaySlots) ? slot : 0], slot, kPlaySlots, create);
}

TEXT_S* CEnvObj::m_F_p_GetShmCamText(int camera, bool create) {
    return getIndexed(m_aLiveText[inRange(camera, kCameras) ? camera : 0], camera, kCameras, create);
}

TEXT_S* CEnvObj::m_F_p_GetPBShmCamText(int slot, bool create) {
    return getIndexed(m_aPBText[inRange(slot, kPlaySlots) ? slot : 0], slot, kPlaySlots, create);
}

BMP_INFO_S* CEnvObj::m_F_p_GetShmBMP(int picture, bool create) {
    return getIndexed(m_aBmp[inRange(picture, kPictures) ? picture : 0], picture, kPictures, create);
}

VIDEO_E_S* CEnvObj::m_F_p_GetLiveVideoEnc(int camera, bool create) {
    // Checked here as well as in getIndexed, because allocated would otherwise be called with a
    // slot outside the array.
    if (!inRange(camera, kCameras))
        return nullptr;
    return getIndexed(*allocated(m_aLiveVideoEnc[camera]), camera, kCameras, create);
}

AUDIO_E_S* CEnvObj::m_F_p_GetShmAudioEnc(int camera, bool create) {
    if (!inRange(camera, kCameras))
        return nullptr;
    return getIndexed(*allocated(m_aAudioEnc[camera]), camera, kCameras, create);
}

AUDIO_D_S* CEnvObj::m_F_p_GetShmAudioDec(bool create) {
    return getSingle(m_oAudioDec, create);
}

SW_WDT_S* CEnvObj::m_F_p_GetShmWdt(bool create) {
    return getSingle(*allocated(m_pWdt), create);
}

long CEnvObj::m_F_n_GetLiveVideoEncMemSize(int camera) const {
    if (!inRange(camera, kCameras))
        return 0;
    // A size query neither allocates a binder nor opens a record; a camera whose encoder record
    // was never requested reports 0.
    const auto* binder = m_aLiveVideoEnc[camera].load(std::memory_order_acquire);
    return binder ? binder->m_F_n_GetMemSize() : 0;
}

long CEnvObj::m_F_n_GetShmAudioEncMemSize(int camera) const {
    if (!inRange(camera, kCameras))
        return 0;
    const auto* binder = m_aAudioEnc[camera].load(std::memory_order_acquire);
    return binder ? binder->m_F_n_GetMemSize() : 0;
}

void CEnvObj::m_S_ZeroMemShmCamInfo(int camera) {
    if (inRange(camera, kCameras))
        m_aCamInfo[camera].m_S_ZeroMem();
}

void CEnvObj::m_S_ZeroMemShmCamVideoDataDec(int camera) {
    if (inRange(camera, kCameras))
        m_aLiveVideo[camera].m_S_ZeroMem();
}

void CEnvObj::m_S_ZeroMemShmCamText(int camera) {
    if (inRange(camera, kCameras))
        m_aLiveText[camera].m_S_ZeroMem();
}

void CEnvObj::m_S_ZeroMemPBShmCamInfo(int slot) {
    if (inRange(slot, kPlaySlots))
        m_aPBCamInfo[slot].m_S_ZeroMem();
}

void CEnvObj::m_S_ZeroMemPBShmCamVideoDataDec(int slot) {
    if (inRange(slot, kPlaySlots))
        m_aPBVideo[slot].m_S_ZeroMem();
}

void CEnvObj::m_S_ZeroMemPBShmCamText(int slot) {
    if (inRange(slot, kPlaySlots))
        m_aPBText[slot].m_S_ZeroMem();
}

void CEnvObj::m_S_ZeroMemShmCamLiveVideoEnc(int camera) {
    if (!inRange(camera, kCameras))
        return;
    // Without a binder there is nothing to clear, so none is created for it.
    if (auto* binder = m_aLiveVideoEnc[camera].load(std::memory_order_acquire))
        binder->m_S_ZeroMem();
}

// A later m_F_p_GetPBVideoDec call goes through getIndexed again and reopens the record if the
// binder then reports no data. The other close methods work alike.
void CEnvObj::m_S_CloseMemPBShmCamVideoDataDec(int slot) {
    if (inRange(slot, kPlaySlots))
        m_aPBVideo[slot].m_S_CloseSM();
}

void CEnvObj::m_S_CloseMemPBShmCamText(int slot) {
    if (inRange(slot, kPlaySlots))
        m_aPBText[slot].m_S_CloseSM();
}

void CEnvObj::m_S_CloseMemLiveShmCamVideoDataDec(int camera) {
    if (inRange(camera, kCameras))
        m_aLiveVideo[camera].m_S_CloseSM();
}

void CEnvObj::m_S_CloseMemLiveShmCamText(int camera) {
    if (inRange(camera, kCameras))
        m_aLiveText[camera].m_S_CloseSM();
}

void CEnvObj::m_S_SetLangDllName(const std::string& name) {
    m_strLangDll = g_F_s_SafeLangDllName(name);
}

int CEnvObj::m_F_n_LoadString(int id, char* buffer, int size, const char* dll, const char* folder) {
    if (!buffer || size < 1)
        return 0;
    std::string given = dll ? dll : "";
    // The cast to unsigned char matters, since tolower is undefined for negative char values.
    // Lower case lets the search below match "X.DLL" as well as "x.dll".
    std::transform(given.begin(), given.end(), given.begin(), [](unsigned char c) { return std::tolower(c); });
    // A null name, or one without ".dll" in it, falls back to the configured language library; any
    // other goes through g_F_s_SafeLangDllName first.
    const std::string name = given.find(".dll") == std::string::npos ? m_strLangDll : g_F_s_SafeLangDllName(given);
    std::string where = folder ? folder : "";
    if (where.empty()) {
        // The length is bounded by the field size, so a folder that fills the whole field without
        // a terminator is still read correctly. Folder and file name are joined as they are, so
        // the folder has to end with its separator.
        if (const SYS_INFO_S* system = m_F_p_GetShmSystem()) {
            where.assign(system->ProgramFolder, strnlen(system->ProgramFolder, sizeof system->ProgramFolder));
        } else {
            INI ini;
            g_S_GetINI("", &ini);
            where = ini.m_strFolder;
        }
    }
    return g_F_n_LoadDllString(id, buffer, size, (where + name).c_str());
}

int CEnvObj::m_F_n_LoadString(int id, std::string& out, const char* dll, const char* folder) {
    std::vector<char> buffer(kLangBufferSize, '\0');
    const int n = m_F_n_LoadString(id, buffer.data(), kLangBufferSize, dll, folder);
    // The output is replaced in any case: a result of 0 or less leaves it empty, not at its former
    // text.
    out = n > 0 ? buffer.data() : "";
    return n;
}

int CEnvObj::m_F_n_LoadString(const std::string& key, std::string& out, const std::string& defaultText) {
    return m_oLang.m_F_n_GetLangStr(key, out, defaultText);
}

// The returned pointer refers to a member of this object, so the caller must not delete it; null
// means that the file could not be loaded.
CLangXMLObj* CEnvObj::m_F_p_SetLangXml(const std::string& path) {
    return m_oLang.m_F_r_Xml().m_F_b_LoadXMLFile(path) ? &m_oLang : nullptr;
}

bool CEnvObj::m_F_b_IsLangXmlOpen() const {
    return const_cast<CLangXMLObj&>(m_oLang).m_F_r_Xml().m_F_b_IsOpen();
}

} // namespace MyLib
