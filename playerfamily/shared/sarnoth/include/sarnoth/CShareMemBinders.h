#pragma once
// One binder per shared record: each opens the named mapping of its record (ShareRecords.h) and
// hands out the view. Opening writes the record's fixed header fields (pictures, audio, bitmaps)
// at every successful open, also when the mapping existed; pixels and data stay. A negative
// index formats its minus sign ("VP-01") and that mapping is opened, but the result is 0 and no
// index is kept. Closing (destructor, m_S_CloseSM) only unmaps this process's view.
//
// A binder may carry a name scope (m_S_SetNameScope): its mapping is then private to the holders
// of that scope; a process-private one has no name on the system at all, so nothing of it
// outlives the process (and only this binder holds it). Move-only.

#include <oskavel/CShareMem.h>
#include <sarnoth/SarnothExport.h>
#include <sarnoth/ShareRecords.h>

#include <string>

namespace MyLib {

class SARNOTH_EXPORT CShareMemBinder : public CShareMem {
public:
    // A prefix put before the mapping's name at the next open ("" for the shared name); with
    // `processPrivate` the next open makes a new mapping of this binder alone (none opens without
    // create).
    void m_S_SetNameScope(const std::string& scope, bool processPrivate = false) {
        m_strScope = scope;
        m_bProcessPrivate = processPrivate;
    }
    // The index of the last successful open (-1, or 0 for the unindexed records, before one).
    int m_F_n_GetIndex() const { return m_nIndex; }
    // The name the next open of `index` uses.
    std::string m_F_s_MappingName(int index) const;

protected:
    CShareMemBinder(const char* pattern, int size, int initialIndex);
    // 1 when the mapping of pattern(index) is mapped and index >= 0, else 0.
    int initIndexed(int index, bool create);
    // 1 when the mapping of the pattern is mapped, else 0.
    int initSingle(bool create);
    // Writes the fixed header fields into a freshly mapped view.
    virtual void writeHeader(void* view) {}

private:
    const char* m_pPattern;
    int m_nRecordSize;
    int m_nIndex;
    std::string m_strScope;
    bool m_bProcessPrivate = false;
};

template <class Record>
class CShareMemIndexedT : public CShareMemBinder {
public:
    // 1 when mapped and `index` is not negative, else 0.
    int m_F_n_Init(int index, bool create) { return initIndexed(index, create); }
    // The record while mapped, else null.
    Record* m_F_p_GetData() const { return static_cast<Record*>(m_F_p_GetView()); }

protected:
    CShareMemIndexedT(const char* pattern, int initialIndex = 0)
        : CShareMemBinder(pattern, static_cast<int>(sizeof(Record)), initialIndex) {}
};

template <class Record>
class CShareMemSingleT : public CShareMemBinder {
public:
    int m_F_n_Init(bool create) { return initSingle(create); }
    Record* m_F_p_GetData() const { return static_cast<Record*>(m_F_p_GetView()); }

protected:
    explicit CShareMemSingleT(const char* name) : CShareMemBinder(name, static_cast<int>(sizeof(Record)), 0) {}
};

class SARNOTH_EXPORT CShareMemSystem : public CShareMemSingleT<SYS_INFO_S> {
public:
    CShareMemSystem();
};
class SARNOTH_EXPORT CShareMemCamInfo : public CShareMemIndexedT<CAM_INFO_S> {
public:
    CShareMemCamInfo();
};
class SARNOTH_EXPORT CShareMemCamVideoDataDec : public CShareMemIndexedT<VIDEO_D_S> {
public:
    CShareMemCamVideoDataDec();
protected:
    void writeHeader(void* view) override;
};
class SARNOTH_EXPORT CShareMemCamVideoDataEnc : public CShareMemIndexedT<VIDEO_E_S> {
public:
    CShareMemCamVideoDataEnc();
};
class SARNOTH_EXPORT CShareMemAudioDataEnc : public CShareMemIndexedT<AUDIO_E_S> {
public:
    CShareMemAudioDataEnc();
};
class SARNOTH_EXPORT CShareMemCamText : public CShareMemIndexedT<TEXT_S> {
public:
    CShareMemCamText();
};
class SARNOTH_EXPORT CShareMemPBCamInfo : public CShareMemIndexedT<PB_INFO_S> {
public:
    CShareMemPBCamInfo();
};
class SARNOTH_EXPORT CShareMemPBCamVideoDataDec : public CShareMemIndexedT<VIDEO_D_S> {
public:
    CShareMemPBCamVideoDataDec();
protected:
    void writeHeader(void* view) override;
};
class SARNOTH_EXPORT CShareMemPBCamText : public CShareMemIndexedT<TEXT_S> {
public:
    CShareMemPBCamText();
};
class SARNOTH_EXPORT CShareMemAudioDataDec : public CShareMemSingleT<AUDIO_D_S> {
public:
    CShareMemAudioDataDec();
protected:
    void writeHeader(void* view) override;
};
class SARNOTH_EXPORT CShareMemBMP : public CShareMemIndexedT<BMP_INFO_S> {
public:
    CShareMemBMP();
protected:
    void writeHeader(void* view) override;
};
class SARNOTH_EXPORT CShareMemWdt : public CShareMemSingleT<SW_WDT_S> {
public:
    CShareMemWdt();
};

} // namespace MyLib
