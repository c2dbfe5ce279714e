/*
 * Opens named shared-memory records and fills in the fixed header fields of those that have some.
 * The mapping name is the scope followed by a fixed text or by a pattern with the index in it.
 * Both init methods open the mapping first and then call writeHeader on its view, whether the
 * caller asked to create the record or just to open it. The derived classes supply the name and,
 * for pictures and sound, their own writeHeader.
 */
#include <sarnoth/CShareMemBinders.h>

#include <cstdio>

namespace MyLib {

namespace {
constexpr uint32_t kFourCcYv12 = 0x32315659;   // "YV12" read as a little-endian number

// Every open writes the fixed fields, a reader's too, while the picture's writer may be at work:
// the same values each time, each stored whole, and the size, time and pixels left alone.
void writePictureHeader(VIDEO_D_S* record) {
    __atomic_store_n(&record->Bih.biSize, 40u, __ATOMIC_RELAXED);
    __atomic_store_n(&record->Bih.biPlanes, uint16_t(1), __ATOMIC_RELAXED);
    // YV12 averages 12 bits per pixel: 8 for luma, plus two colour planes at quarter resolution
    // that add 2 each.
    __atomic_store_n(&record->Bih.biBitCount, uint16_t(12), __ATOMIC_RELAXED);
    __atomic_store_n(&record->Bih.biCompression, kFourCcYv12, __ATOMIC_RELAXED);
}
} // namespace

CShareMemBinder::CShareMemBinder(const char* pattern, int size, int initialIndex)
    : m_pPattern(pattern), m_nRecordSize(size), m_nIndex(initialIndex) {}

std::string CShareMemBinder::m_F_s_MappingName(int index) const {
    // Pattern "VD%03d" with index 7 gives "VD007". snprintf cuts a number part longer than 31
    // characters; the scope is added outside this buffer and is not limited by it.
    char name[32];
    std::snprintf(name, sizeof name, m_pPattern, index);
    return m_strScope + name;
}

int CShareMemBinder::initIndexed(int index, bool create) {
    if (!m_F_n_OpenShareMem(m_F_s_MappingName(index).c_str(), m_nRecordSize, create, m_bProcessPrivate))
        return 0;
    writeHeader(m_F_p_GetView());
    if (index < 0)
        return 0;
    // Recorded only after a successful open, so a failed call keeps the earlier index.
    m_nIndex = index;
    return 1;
}

int CShareMemBinder::initSingle(bool create) {
    if (!m_F_n_OpenShareMem((m_strScope + m_pPattern).c_str(), m_nRecordSize, create, m_bProcessPrivate))
        return 0;
    writeHeader(m_F_p_GetView());
    return 1;
}

CShareMemSystem::CShareMemSystem() : CShareMemSingleT("SYS_INFO") {}
CShareMemCamInfo::CShareMemCamInfo() : CShareMemIndexedT("CAM_INFO%03d") {}
CShareMemCamVideoDataDec::CShareMemCamVideoDataDec() : CShareMemIndexedT("VD%03d") {}
CShareMemCamVideoDataEnc::CShareMemCamVideoDataEnc() : CShareMemIndexedT("VE%03d", -1) {}
CShareMemAudioDataEnc::CShareMemAudioDataEnc() : CShareMemIndexedT("AE%03d") {}
CShareMemCamText::CShareMemCamText() : CShareMemIndexedT("T%03d") {}
CShareMemPBCamInfo::CShareMemPBCamInfo() : CShareMemIndexedT("PB_INFO%03d") {}
CShareMemPBCamVideoDataDec::CShareMemPBCamVideoDataDec() : CShareMemIndexedT("VP%03d") {}
CShareMemPBCamText::CShareMemPBCamText() : CShareMemIndexedT("PT%03d") {}
CShareMemAudioDataDec::CShareMemAudioDataDec() : CShareMemSingleT("AD") {}
CShareMemBMP::CShareMemBMP() : CShareMemIndexedT("BMP_%03d") {}
CShareMemWdt::CShareMemWdt() : CShareMemSingleT("SW_WDT") {}

void CShareMemCamVideoDataDec::writeHeader(void* view) {
    writePictureHeader(static_cast<VIDEO_D_S*>(view));
}

void CShareMemPBCamVideoDataDec::writeHeader(void* view) {
    writePictureHeader(static_cast<VIDEO_D_S*>(view));
}

void CShareMemAudioDataDec::writeHeader(void* view) {
    auto* record = static_cast<AUDIO_D_S*>(view);
    // Describes mono 16-bit PCM. The derived fields must agree with the others: 1 channel * 16
    // bits / 8 = 2 bytes per block, and 8000 samples * 2 = 16000 bytes per second.
    record->Format.wFormatTag = 1;
    record->Format.nChannels = 1;
    record->Format.nSamplesPerSec = 8000;
    record->Format.nAvgBytesPerSec = 16000;
    record->Format.nBlockAlign = 2;
    record->Format.wBitsPerSample = 16;
}

void CShareMemBMP::writeHeader(void* view) {
    auto* record = static_cast<BMP_INFO_S*>(view);
    // 40 is the size of a BITMAPINFOHEADER and compression 0 means plain RGB. Width, height and
    // bit depth are left untouched here.
    record->Bih.biSize = 40;
    record->Bih.biPlanes = 1;
    record->Bih.biCompression = 0;
}

} // namespace MyLib
