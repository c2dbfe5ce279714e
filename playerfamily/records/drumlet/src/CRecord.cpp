/*
 * Writes camera frames into pairs of files, one for data and one for the index of key frames. The
 * video writer picks its own moments to open and close, judged at key frames; the audio and text
 * writer is opened by its caller. Both share the closing steps, which complete the header and
 * register the file. While no alarm is active, recordings go to temporary files kept in a list: an
 * alarm turns the recent ones into permanent files, and the others are deleted once they are older
 * than the pre-alarm time.
 */
#include <drumlet/CRecord.h>

#include <drumlet/CRecordFn.h>

#include "FileUtil.h"

#include <oskavel/MyFunc.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace MyLib {

using dud::drumlet::FrameHeader;
using dud::drumlet::IndexEntry;
using dud::drumlet::kHeaderSize;
using dud::drumlet::kKeyFrameBit;

namespace {

// a - b, or 0 when b is larger: a cut never wraps into "delete everything".
uint64_t minusSaturated(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

} // namespace

// ---- shared steps

CRecordBase::CRecordBase(CEnvObj* env) : m_pEnv(env) {
    if (m_pEnv)
        m_pSys = m_pEnv->m_F_p_GetShmSystem();
}

CRecordBase::~CRecordBase() = default;

// Sets the letter used in file names and the profile that registers finished files, so it has to
// run before a file of the new kind is opened.
void CRecordBase::takeKind(RECORD_DATA_TYPE kind) {
    m_pProfile.reset();
    m_nKind = kind;
    m_cLetter = dud::drumlet::kindLetter(kind);
    m_pProfile.reset(dud::drumlet::internal::makeProfile(kind).release());
}

// Null means no camera record. The last channel reported is remembered, so repeated calls for it
// do not fill the log.
CAM_INFO_S* CRecordBase::camInfo(int channel) {
    CAM_INFO_S* cam = m_pEnv ? m_pEnv->m_F_p_GetShmCamInfo(channel, false) : nullptr;
    if (!cam && m_nLoggedNoCam != channel) {
        m_nLoggedNoCam = channel;
        g_S_Debug("Recording: channel %d has no camera record, its frames are not recorded", channel);
    }
    return cam;
}

uint64_t CRecordBase::preAlarmMs() const { return m_pCam ? m_pCam->PreAlarmMs : 0; }

// A permanent file is written as .img1 and loses the final character when it is closed, so a plain
// .img is a finished one. Temporary pairs end in .timg and .tdat.
void CRecordBase::m_S_GetFileName(const std::string& root, uint64_t start, bool temporary) {
    const std::string base = dud::drumlet::dataFileBase(root, m_stHeader.nChannel, m_cLetter, start);
    m_strDataPath = base + (temporary ? ".timg" : ".img1");
    m_strIndexPath = base + (temporary ? ".tdat" : ".dat");
}

// Starts a new pair with zeroed sizes and a cleared failure flag. If the index cannot be opened,
// dropFiles also removes the data file just created.
bool CRecordBase::openBoth() {
    m_nDataSize = 0;
    m_nIndexSize = 0;
    m_bWriteFailed = false;
    g_F_n_CreateDirectorys(m_strDataPath.c_str());
    g_F_n_CreateDirectorys(m_strIndexPath.c_str());
    if (m_oData.m_F_b_Open(m_strDataPath.c_str(), CMyFile::kNewFile, true) &&
        m_oIndex.m_F_b_Open(m_strIndexPath.c_str(), CMyFile::kNewFile, true))
        return true;
    dropFiles();
    return false;
}

void CRecordBase::dropFiles() {
    // Noted before closing, because afterwards neither file counts as open.
    const bool heldData = m_oData.m_F_b_IsOpen();
    const bool heldIndex = m_oIndex.m_F_b_IsOpen();
    m_oData.m_S_Close();
    m_oIndex.m_S_Close();
    // Only what this writer created: a file another writer holds is not ours to delete.
    if (heldData)
        ::unlink(m_strDataPath.c_str());
    if (heldIndex)
        ::unlink(m_strIndexPath.c_str());
    g_F_n_RemoveDirectorys(dud::drumlet::folderOf(m_strDataPath).c_str());
    m_nKeyOffset = 0;
}

// The first failure makes later writes to either file do nothing until openBoth clears the flag. A
// caller can therefore issue several writes and test m_bWriteFailed once. m_nDataSize is also the
// offset at which the next block will start.
bool CRecordBase::writeData(const void* data, unsigned length) {
    if (m_bWriteFailed)
        return false;
    if (!m_oData.m_F_b_WriteAll(data, length)) {
        m_bWriteFailed = true;
        return false;
    }
    m_nDataSize += length;
    return true;
}

bool CRecordBase::writeIndex(const IndexEntry& entry) {
    if (m_bWriteFailed)
        return false;
    if (!m_oIndex.m_F_b_WriteAll(&entry, sizeof entry)) {
        m_bWriteFailed = true;
        return false;
    }
    m_nIndexSize += sizeof entry;
    return true;
}

// Finishes the open pair. The order matters: the header is completed, a temporary file joins the
// list, and only then is the alarm handled, so the file just closed is treated like the earlier
// ones.
void CRecordBase::closeCommon() {
    m_nKeyOffset = 0;
    if (m_bWriteFailed) {
        // A full or failing disk: what was written cannot be trusted, remove it and go idle.
        dropFiles();
        return;
    }
    if (m_stHeader.nStartTm == 0) {
        // Closed before any key frame: nothing to play, so no file and no record.
        dropFiles();
        return;
    }
    // The header was first written without the final end time, so it is written again over the
    // start of the file. This bypasses writeData, as the file does not grow.
    m_oData.m_F_n_Seek(0, 0);
    m_oData.m_S_Write(&m_stHeader, sizeof m_stHeader);
    m_oData.m_S_Close();
    m_oIndex.m_S_Close();
    if (m_strDataPath.find(".timg") != std::string::npos)
        m_S_AddTmpFileToList();
    if (m_bAlarm) {
        // With an alarm at 100000 and a pre-alarm time of 15000 the cut is 85000. Files ending by
        // then are deleted, the oldest one left gets its index header moved past the cut, and the
        // remaining files become permanent.
        const uint64_t cut = minusSaturated(m_nAlarmTm, preAlarmMs());
        m_S_DelOldTmpFile(cut);
        m_S_ResetIndexHeader(cut);
        m_S_RenameTmpFile();
        m_bAlarm = false;
    } else if (m_pCam) {
        // Without an alarm the cut follows the last frame, so the list holds about the pre-alarm
        // time and does not keep growing.
        m_S_DelOldTmpFile(minusSaturated(m_stFrame.nTime, preAlarmMs()));
    }
    if (m_pProfile && m_strDataPath.find(".img") != std::string::npos) {
        // Removes the trailing 1 of .img1. The profile is given the final name, and the file
        // itself is renamed right after.
        const std::string finalName = m_strDataPath.substr(0, m_strDataPath.size() - 1);
        m_pProfile->m_F_b_AddRecord(finalName.c_str(), &m_stHeader, static_cast<int>(m_nDataSize));
        std::rename(m_strDataPath.c_str(), finalName.c_str());
    }
}

void CRecordBase::m_S_AddTmpFileToList() {
    FILE_LIST_S item {};
    // The size test keeps one byte free, and the zeroed item supplies the terminator that memcpy
    // does not write.
    if (m_strDataPath.size() >= sizeof item.szPath) {
        g_S_Debug("Recording: %s is too long to keep as a pre-alarm file, deleted", m_strDataPath.c_str());
        dud::drumlet::delFile(m_strDataPath.c_str());
        return;
    }
    std::memcpy(item.szPath, m_strDataPath.c_str(), m_strDataPath.size());
    item.nStartTm = m_stHeader.nStartTm;
    item.nEndTm = m_stHeader.nEndTm;
    m_listTmpFile.push_back(item);
}

// Files are appended as they close, so the oldest is in front and the loop can stop at the first
// one ending after `upTo`. UINT64_MAX empties the list.
void CRecordBase::m_S_DelOldTmpFile(uint64_t upTo) {
    while (!m_listTmpFile.empty() && m_listTmpFile.front().nEndTm <= upTo) {
        dud::drumlet::delFile(m_listTmpFile.front().szPath);
        m_listTmpFile.pop_front();
    }
}

// Copies the first index entry later than `upTo` over entry 0 of the oldest temporary file, so
// that readers start there. With key frames at 80000, 84000 and 88000 and a cut of 85000, the
// header becomes the entry of 88000. The data stays as it is, and without a later entry the header
// is unchanged.
void CRecordBase::m_S_ResetIndexHeader(uint64_t upTo) {
    if (m_listTmpFile.empty())
        return;
    const std::string index = dud::drumlet::replaceExtension(m_listTmpFile.front().szPath, "tdat");
    CMyFile file;
    if (!file.m_F_b_Open(index.c_str(), CMyFile::kExisting, true))
        return;
    const uint64_t length = file.m_F_n_GetLength();
    for (uint64_t i = 1; i < length / sizeof(IndexEntry); ++i) {
        IndexEntry entry {};
        file.m_F_n_Seek(static_cast<int64_t>(i * sizeof entry), 0);
        if (file.m_F_n_Read(&entry, sizeof entry) != sizeof entry)
            return;
        if (entry.nTime > upTo) {
            file.m_F_n_Seek(0, 0);
            file.m_S_Write(&entry, sizeof entry);
            return;
        }
    }
}

// Makes the listed files permanent, oldest first: .timg becomes .img and .tdat becomes .dat. The
// list is empty afterwards.
void CRecordBase::m_S_RenameTmpFile() {
    while (!m_listTmpFile.empty()) {
        const FILE_LIST_S item = m_listTmpFile.front();
        m_listTmpFile.pop_front();
        const std::string data = item.szPath;
        const std::string finalData = dud::drumlet::replaceExtension(data, "img");
        // Measured under the old name, before the rename. m_nDataSize cannot be used, as it
        // belongs to the file written last.
        const uint64_t size = [&] {
            CMyFile f;
            return f.m_F_b_Open(data.c_str(), CMyFile::kReadShared, false) ? f.m_F_n_GetLength() : 0;
        }();
        std::rename(data.c_str(), finalData.c_str());
        if (m_pProfile) {
            // The file's own times with the stream's identity: the current header's times belong
            // to the file just closed.
            FILE_HEADER header = m_stHeader;
            header.nStartTm = item.nStartTm;
            header.nEndTm = item.nEndTm;
            m_pProfile->m_F_b_AddRecord(finalData.c_str(), &header, static_cast<int>(size));
        }
        std::rename(dud::drumlet::replaceExtension(data, "tdat").c_str(),
                    dud::drumlet::replaceExtension(data, "dat").c_str());
    }
}

// ---- the video writer

std::atomic<int32_t> CRecord::vm_nCloseCount {0};

CRecord::CRecord(CEnvObj* env) : CRecordBase(env) {
    if (m_pEnv)
        m_pCam = m_pEnv->m_F_p_GetShmCamInfo(0, false);
}

// Closing can add one more temporary file to the list, so the list is cleared after it.
CRecord::~CRecord() {
    m_S_CloseFile();
    m_S_DelOldTmpFile(UINT64_MAX);
}

// True when the stream has changed so that a new file is needed. Start time, end time and record
// mode are not compared, because the writer sets them itself.
bool CRecord::m_F_n_DefFileHeader(const FILE_HEADER& o) const {
    const FILE_HEADER& h = m_stHeader;
    return strncmp(h.szCamName, o.szCamName, sizeof h.szCamName) != 0 || h.nChannel != o.nChannel ||
           h.nStreamId != o.nStreamId || h.nWidth != o.nWidth || h.nHeight != o.nHeight ||
           h.nEncoding != o.nEncoding || h.nFourCC != o.nFourCC;
}

// Updates the state stored with each frame. A change from 0 to another state counts as an alarm
// and is acted on at the next successful close. Mode 1 causes it too, so switching to that mode
// also keeps the waiting pre-alarm files. Modes other than 1 to 3 leave the state as it was.
void CRecord::m_S_CheckAlarm(uint64_t time) {
    if (!m_pCam)
        return;
    const uint8_t previous = m_nState;
    const uint8_t mode = m_pCam->RecordMode;
    if (mode == 1)
        m_nState = 1;
    else if (mode == 2 || mode == 3)
        m_nState = m_pCam->EventActive == 1 ? mode : 0;
    if (previous == 0 && m_nState != 0) {
        m_nAlarmTm = time;
        m_bAlarm = true;
    }
}

// Files are opened and changed at key frames, so a file starts with one, and other frames are
// dropped while nothing is open.
void CRecord::m_S_Write(RECORD_DATA_TYPE kind, const void* header, uint64_t time, const unsigned char* payload,
                        unsigned length, bool keyFrame, unsigned char attr1, unsigned short attr2) {
    if (!header || (length && !payload))
        return;
    if (!m_pSys && m_pEnv)
        m_pSys = m_pEnv->m_F_p_GetShmSystem();
    if (keyFrame) {
        FILE_HEADER given;
        std::memcpy(&given, header, sizeof given);
        const std::string root = m_pSys ? std::string(m_pSys->RecordRoot, strnlen(m_pSys->RecordRoot,
                                                                                  sizeof m_pSys->RecordRoot))
                                        : std::string();
        if (kind != m_nKind || root != m_strRoot || m_F_n_DefFileHeader(given)) {
            // Has to come before the members change: closing writes m_stHeader and registers
            // through m_pProfile, which still describe the old stream.
            m_S_CloseFile();
            if (given.nChannel != m_stHeader.nChannel || !m_pCam)
                m_pCam = camInfo(given.nChannel);
            takeKind(kind);
            m_strRoot = root;
            m_stHeader = given;
        }
        m_S_CheckOpenFile(time);
    }
    if (!m_F_n_IsOpen())
        return;
    m_S_CheckAlarm(time);
    // The mask clears bit 7 of the state before the key frame flag is added.
    uint8_t flags = m_nState & 0x7F;
    if (keyFrame) {
        // Written before the frame, while m_nDataSize is still the offset where the frame will
        // start.
        writeIndex({static_cast<uint32_t>(m_nDataSize), time});
        flags |= kKeyFrameBit;
    }
    const uint64_t at = m_nDataSize;
    m_stHeader.nEndTm = time;
    // Each frame carries the offset of the key frame before it, 0 for the first. With key frames
    // at 500 and 9000, the one at 9000 stores 500 and the frames after it store 9000, which is why
    // m_nKeyOffset changes after the write.
    m_stFrame = {length, static_cast<uint32_t>(m_nKeyOffset), time, flags, attr1, attr2};
    writeData(&m_stFrame, sizeof m_stFrame);
    writeData(payload, length);
    if (keyFrame)
        m_nKeyOffset = at;
    if (m_bWriteFailed) {
        g_S_Debug("Recording: writing %s failed, recording stops until the next key frame", m_strDataPath.c_str());
        dropFiles();
    }
}

// Decides at a key frame whether to go on with the open file, start another or stop. When
// recording is switched off or the mode is outside 1 to 3, the waiting temporary files are deleted
// as well.
void CRecord::m_S_CheckOpenFile(uint64_t time) {
    const uint8_t mode = m_pCam ? m_pCam->RecordMode : 0;
    if (!m_pSys || m_pSys->RecordEnable == 0 || mode < 1 || mode > 3) {
        m_S_CloseFile();
        m_S_DelOldTmpFile(UINT64_MAX);
        return;
    }
    const bool temporary = mode != 1 && m_pCam->EventActive != 1;
    // A change of alarm state does not end the file by itself; it moves the deadline. A temporary
    // file that meets an alarm may grow to the normal span counted from its start, and is made
    // permanent when closed. In the other direction, the open file ends one pre-alarm span from
    // now.
    if (temporary != m_bTmpFile) {
        m_bTmpFile = temporary;
        m_S_CheckAlarm(time);
        m_nDeadline = temporary ? time + static_cast<uint64_t>(std::max(0, m_pSys->PreAlarmFileSpanMs))
                                : m_stHeader.nStartTm + static_cast<uint64_t>(std::max(0, m_pSys->FileSpanMs));
    }
    if (m_F_n_IsOpen()) {
        // While five or more video writers are closing, this one keeps its file beyond the limits
        // and tests again at the next key frame.
        if (vm_nCloseCount.load() >= 5)
            return;
        // The file continues while it is before its deadline, within the size limit and on the
        // same UTC day. With a deadline of 1060000, a key frame at 1059999 stays and one at
        // 1060000 starts a new file.
        if (time < m_nDeadline && m_nDataSize <= static_cast<uint64_t>(std::max(0, m_pSys->MaxFileSize)) &&
            dud::drumlet::utcDate(time).day == m_nDay)
            return;
    }
    m_S_OpenFile(time);
}

void CRecord::m_S_OpenFile(uint64_t start) {
    // Closes first, since the old file's header still needs the times that are overwritten next.
    m_S_CloseFile();
    m_stHeader.nStartTm = start;
    m_stHeader.nEndTm = 0;
    m_stHeader.nRecordMode = m_pCam ? m_pCam->RecordMode : 0;
    m_nKeyOffset = 0;
    // The first index entry acts as a header. The key frame that follows adds its own entry, so
    // readers start at entry 1.
    m_stIndex = {kHeaderSize, start};
    if (m_strRoot.empty())
        return;
    m_S_GetFileName(m_strRoot, start, m_bTmpFile);
    m_nDay = dud::drumlet::utcDate(start).day;
    if (!openBoth())
        return;
    writeData(&m_stHeader, sizeof m_stHeader);
    writeIndex(m_stIndex);
    if (m_bWriteFailed) {
        dropFiles();
        return;
    }
    const int span = m_pSys ? (m_bTmpFile ? m_pSys->PreAlarmFileSpanMs : m_pSys->FileSpanMs) : 0;
    m_nDeadline = start + static_cast<uint64_t>(std::max(0, span));
    CMyRegKey().m_S_WriteSZ("System", "LastRecordPath", m_strRoot.c_str());
}

// The counter is shared by the video writers and covers just the closing work, which
// m_S_CheckOpenFile uses to hold back further file changes.
void CRecord::m_S_CloseFile() {
    if (!m_F_n_IsOpen())
        return;
    ++vm_nCloseCount;
    m_nPreCloseTm = m_stFrame.nTime;
    closeCommon();
    --vm_nCloseCount;
}

// ---- the audio and text writer

CRecordAT::CRecordAT(CEnvObj* env) : CRecordBase(env) {}

CRecordAT::~CRecordAT() {
    m_S_CloseFile();
    m_S_DelOldTmpFile(UINT64_MAX);
}

// An alarm is recognised by a time that differs from the remembered one, so passing the same value
// with each frame raises it once. Without a camera record nothing is remembered, and a later call
// can still raise it.
void CRecordAT::checkAlarmArg(uint64_t alarmTm) {
    if (alarmTm != m_nAlarmTm && m_pCam) {
        m_bAlarm = true;
        m_nAlarmTm = alarmTm;
    }
}

void CRecordAT::m_S_OpenFile(RECORD_DATA_TYPE kind, const void* header, uint64_t start, bool preAlarm,
                             uint64_t alarmTm) {
    // Checked before closing, so that the file about to be closed already takes part in the alarm.
    checkAlarmArg(alarmTm);
    m_S_CloseFile();
    if (!header)
        return;
    if (kind != m_nKind)
        takeKind(kind == RECORD_AUDIO || kind == RECORD_TEXT ? kind : RECORD_NONE);
    m_nKind = kind;
    m_bTmpFile = preAlarm;
    std::memcpy(&m_stHeader, header, sizeof m_stHeader);
    m_pCam = camInfo(m_stHeader.nChannel);
    // A start time of 0 means that no key frame has arrived. closeCommon deletes such a file, and
    // m_S_Write sets the real start; the file name uses the `start` passed in.
    m_stHeader.nStartTm = 0;
    m_stHeader.nEndTm = 0;
    m_stFrame = {};
    m_nKeyOffset = 0;
    m_stIndex = {kHeaderSize, start};
    if (!m_pSys && m_pEnv)
        m_pSys = m_pEnv->m_F_p_GetShmSystem();
    const std::string root =
        m_pSys ? std::string(m_pSys->RecordRoot, strnlen(m_pSys->RecordRoot, sizeof m_pSys->RecordRoot)) : "";
    if (root.empty())
        return;
    m_S_GetFileName(root, start, preAlarm);
    openBoth();
}

void CRecordAT::m_S_Write(uint64_t time, const unsigned char* payload, unsigned length, bool keyFrame,
                          unsigned char state, uint64_t alarmTm) {
    if (!m_F_n_IsOpen()) {
        // With recording switched off and no file open, the waiting temporary files are deleted
        // here.
        if (!m_pSys || m_pSys->RecordEnable == 0)
            m_S_DelOldTmpFile(UINT64_MAX);
        return;
    }
    if (length && !payload)
        return;
    uint8_t flags = state;
    checkAlarmArg(alarmTm);
    if (keyFrame) {
        // The file header is written with the first key frame, so that frame's index offset lies
        // behind it. Frames that come earlier are not stored.
        if (m_stHeader.nStartTm == 0) {
            m_stHeader.nStartTm = time;
            writeData(&m_stHeader, sizeof m_stHeader);
        }
        const IndexEntry entry {static_cast<uint32_t>(m_nDataSize), time};
        // The first key frame is entered twice: once as the index header, once as an ordinary
        // entry.
        if (m_nIndexSize == 0)
            writeIndex(entry);
        writeIndex(entry);
        flags |= kKeyFrameBit;
    }
    if (m_stHeader.nStartTm != 0) {
        const uint64_t at = m_nDataSize;
        m_stHeader.nEndTm = time;
        m_stFrame = {length, static_cast<uint32_t>(m_nKeyOffset), time, flags, 0, 0};
        writeData(&m_stFrame, sizeof m_stFrame);
        writeData(payload, length);
        if (keyFrame)
            m_nKeyOffset = at;
    }
    if (m_bWriteFailed) {
        g_S_Debug("Recording: writing %s failed, the file is dropped", m_strDataPath.c_str());
        dropFiles();
    }
}

void CRecordAT::m_S_CloseFile() {
    if (!m_F_n_IsOpen())
        return;
    closeCommon();
}

} // namespace MyLib
