#pragma once
// The recording writers. CRecord writes one stream of one channel and decides itself when to
// switch files (span, size, UTC day, stream identity); CRecordAT writes an audio or text stream
// whose caller opens each file. Both read their settings from the shared records each time
// (SYS_INFO_S: RecordEnable, RecordRoot, MaxFileSize, FileSpanMs, PreAlarmFileSpanMs;
// CAM_INFO_S of the header's channel: RecordMode, EventActive, PreAlarmMs) and keep pre-alarm
// files (".timg"/".tdat") in a pending list until an alarm makes the recent ones permanent or
// they age past the pre-alarm window.
//
// A writer belongs to one thread. A channel without a CAM_INFO_S (above 64) is not recorded.
// An open, write or seek failure is logged; the writer then removes its partial files and goes
// idle until the next key frame (CRecord) or the next open (CRecordAT).

#include <drumlet/CMyFile.h>
#include <drumlet/CRecordProfile.h>
#include <drumlet/RecordFormats.h>

#include <atomic>
#include <list>
#include <memory>
#include <string>

namespace MyLib {

class CEnvObj;
struct SYS_INFO_S;
struct CAM_INFO_S;

// What both writers share: files, paths, the pending list and the close steps.
class DRUMLET_EXPORT CRecordBase {
public:
    explicit CRecordBase(CEnvObj* env);
    virtual ~CRecordBase();
    CRecordBase(const CRecordBase&) = delete;
    CRecordBase& operator=(const CRecordBase&) = delete;

    // Data and index file both open.
    bool m_F_n_IsOpen() const { return m_oData.m_F_b_IsOpen() && m_oIndex.m_F_b_IsOpen(); }

protected:
    struct ProfileDeleter {
        void operator()(CRecordProfile* p) const { p->m_S_DeleteSelf(); }
    };

    // Takes the kind: its letter and catalogue object.
    void takeKind(RECORD_DATA_TYPE kind);
    // The CAM_INFO_S of a channel, or null (logged once per channel) when it has none.
    CAM_INFO_S* camInfo(int channel);
    // Builds data and index paths for the start time; ".timg"/".tdat" in temporary mode.
    void m_S_GetFileName(const std::string& root, uint64_t start, bool temporary);
    // Creates folders and opens both files; on failure closes and deletes both. True when open.
    bool openBoth();
    // Appends to the data file, counting its size; false (files dropped, writer idle) on failure.
    bool writeData(const void* data, unsigned length);
    bool writeIndex(const dud::drumlet::IndexEntry& entry);
    // The close steps both writers share; nothing unless both files are open.
    void closeCommon();
    // Closes and deletes both files (a failed or empty file).
    void dropFiles();
    void m_S_AddTmpFileToList();
    void m_S_DelOldTmpFile(uint64_t upTo);
    void m_S_ResetIndexHeader(uint64_t upTo);
    void m_S_RenameTmpFile();
    uint64_t preAlarmMs() const;

    CEnvObj* m_pEnv;
    SYS_INFO_S* m_pSys = nullptr;
    CAM_INFO_S* m_pCam = nullptr;
    RECORD_DATA_TYPE m_nKind = RECORD_NONE;
    char m_cLetter = 'N';
    std::unique_ptr<CRecordProfile, ProfileDeleter> m_pProfile;
    CMyFile m_oData;
    CMyFile m_oIndex;
    std::string m_strDataPath;
    std::string m_strIndexPath;
    FILE_HEADER m_stHeader {};
    dud::drumlet::FrameHeader m_stFrame {};
    dud::drumlet::IndexEntry m_stIndex {};
    uint64_t m_nKeyOffset = 0;
    uint64_t m_nDataSize = 0;
    uint64_t m_nIndexSize = 0;
    bool m_bWriteFailed = false;
    std::list<FILE_LIST_S> m_listTmpFile;
    uint64_t m_nAlarmTm = 0;
    bool m_bAlarm = false;
    bool m_bTmpFile = false;
    int m_nLoggedNoCam = -1;   // the channel last said to have no camera record
};

class DRUMLET_EXPORT CRecord : public CRecordBase {
public:
    // Closes in progress in all writers of the process; five or more postpone switches.
    static std::atomic<int32_t> vm_nCloseCount;

    explicit CRecord(CEnvObj* env);
    ~CRecord() override;

    void m_S_Write(RECORD_DATA_TYPE kind, const void* header, uint64_t time, const unsigned char* payload,
                   unsigned length, bool keyFrame, unsigned char attr1, unsigned short attr2);
    void m_S_OpenFile(uint64_t start);
    void m_S_CloseFile();
    uint64_t m_F_n_GetFileOpenTm() const { return m_F_n_IsOpen() ? m_stHeader.nStartTm : 0; }
    uint64_t m_F_n_GetAlarmTm() const { return m_nAlarmTm; }
    uint8_t m_F_n_GetRecMode() const { return m_stFrame.nFlags; }
    bool m_F_n_IsTmpFile() const { return m_bTmpFile; }
    uint64_t m_F_n_GetPreCloseTm() const { return m_nPreCloseTm; }

private:
    void m_S_CheckOpenFile(uint64_t time);
    void m_S_CheckAlarm(uint64_t time);
    bool m_F_n_DefFileHeader(const FILE_HEADER& other) const;

    std::string m_strRoot;
    uint64_t m_nDeadline = 0;
    int m_nDay = 0;
    uint64_t m_nPreCloseTm = 0;
    uint8_t m_nState = 0;
};

class DRUMLET_EXPORT CRecordAT : public CRecordBase {
public:
    explicit CRecordAT(CEnvObj* env);
    ~CRecordAT() override;

    void m_S_OpenFile(RECORD_DATA_TYPE kind, const void* header, uint64_t start, bool preAlarm, uint64_t alarmTm);
    void m_S_Write(uint64_t time, const unsigned char* payload, unsigned length, bool keyFrame, unsigned char state,
                   uint64_t alarmTm);
    void m_S_CloseFile();

private:
    void checkAlarmArg(uint64_t alarmTm);
};

} // namespace MyLib
