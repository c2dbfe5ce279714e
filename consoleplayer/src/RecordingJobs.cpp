/*
 * Backs up or exports the chosen cameras one after another on a worker thread. JobChoice::of
 * gathers the input first, and the worker then owns that copy. Both loops look at the wait
 * dialog's flag before starting a camera, and a camera that fails does not stop the ones after it.
 * The OK is posted after the last camera, whatever the result; the report goes back as the return
 * value.
 */
#include "RecordingJobs.h"

#include "CopyField.h"
#include "PlayerTexts.h"

#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CWaitDlg.h>
#include <consoleplayer/PlayEngine.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/ChannelLimits.h>

#include <common/CSFunc.h>

#include <devices/CWndNvrBase.h>
#include <devices/RecordBackup.h>

#include <pennisk/Pennisk.h>

#include <platform/CancelToken.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace dud::consoleplayer::internal {

namespace {

// The wait dialog comes up before the work starts.
constexpr auto kDialogUpMs = std::chrono::milliseconds(100);

// Camera numbers count from 0 but are shown from 1: Cam 1 of "Lot" reads "Lot-C02".
QString cameraOf(const CSimpleSearchDlg::stCamInfo& cam) {
    return cam.sNvrName + QString::asprintf("-C%02d", cam.Cam + 1);
}

// What the operator reads of a failed backup: the cause in the language's text where it has one,
// else as the backup's line says it.
QString causeOf(const dud::devices::BackupOutcome& outcome) {
    using Cause = dud::devices::BackupOutcome::Cause;
    using dud::platform::DiskFault;
    // Neither switch has a default: a cause added later ends at the backup's own words, a disk
    // fault added later at the general disk error text.
    switch (outcome.cause) {
    case Cause::Cancelled: return text("BackupCauseCancelled", "cancelled");
    case Cause::Disk:
        switch (outcome.disk) {
        case DiskFault::NoRoom: return text("BackupCauseNoRoom", dud::platform::describe(outcome.disk));
        case DiskFault::ReadOnly: return text("BackupCauseReadOnly", dud::platform::describe(outcome.disk));
        case DiskFault::NotAFolder: return text("BackupCauseNotAFolder", dud::platform::describe(outcome.disk));
        case DiskFault::Gone: return text("BackupCauseGone", dud::platform::describe(outcome.disk));
        case DiskFault::Denied: return text("BackupCauseDenied", dud::platform::describe(outcome.disk));
        case DiskFault::InUse: return text("BackupCauseInUse", dud::platform::describe(outcome.disk));
        case DiskFault::None:
        case DiskFault::Other: break;
        }
        // A disk failure without a specific fault gets the general text too, so DiskFault::None is
        // not described as such.
        return text("BackupCauseDiskError", dud::platform::describe(DiskFault::Other));
    case Cause::Unreachable: return text("BackupCauseUnreachable", "the recorder cannot be reached");
    case Cause::Silent: return text("BackupCauseSilent", "the recorder did not answer");
    case Cause::ConnectionLost: return text("BackupCauseConnectionLost", "the connection to the recorder was lost");
    case Cause::TooSlow: return text("BackupCauseTooSlow", "the recorder sends too slowly");
    case Cause::Refused: return text("BackupCauseRefused", "the recorder's reply cannot be used");
    case Cause::Completed:
    case Cause::Other: break;
    }
    return QString::fromStdString(outcome.words);
}

} // namespace

JobChoice JobChoice::of(const CSimpleSearchDlg& dialog, const CQuilletApp* app) {
    JobChoice choice;
    choice.folder = dialog.m_sFolder.toStdString();
    choice.start = dialog.vm_nStart;
    choice.end = dialog.vm_nEnd;
    // The mask is copied up to its terminating zero, so "10100" becomes a string of five
    // characters.
    choice.recordMask = dialog.m_szRecordMask;
    choice.cameras = dialog.m_lstCam;
    // Without an application the target kind stays -1, and backupOrder then leaves the backup's
    // name empty.
    if (app) {
        choice.targetKind = app->vm_nTargetKind;
        choice.targetId = app->vm_nTargetId;
        choice.targetName = app->m_sTargetName.toStdString();
    }
    return choice;
}

// Camera 5 in row 2 for recorder 3 "Front gate" gives a '1' at index 5, the renaming "CH005_CH002"
// and the name "N003_Front_gate". The three outputs are reset first, so nothing of an earlier
// camera remains in them.
void backupOrder(const JobChoice& choice, int cam, int row, std::string& channelMask, std::vector<std::string>& renames,
                 std::string& backupName) {
    channelMask.assign(64, '0');
    // A camera number outside the range leaves the mask all '0'.
    if (cam >= 0 && cam < dud::consoleshared::kMaxCameras)
        channelMask[size_t(cam)] = '1';
    renames.clear();
    if (cam != row) {
        char rename[32];
        // Two ints of any value fit: at most 27 characters and the terminating zero.
        std::snprintf(rename, sizeof rename, "CH%03d_CH%03d", cam, row);
        renames.emplace_back(rename);
    }
    static const char kLetters[3] = {'N', 'G', 'D'};
    backupName.clear();
    // The check also guards the index into kLetters, so a fourth target kind needs a letter there
    // and a wider range here.
    if (choice.targetKind >= 0 && choice.targetKind <= 2) {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "%c%03d_", kLetters[choice.targetKind], choice.targetId);
        // The target's name becomes a folder name: no separators, no leading dots, bounded.
        backupName = prefix + dud::pennisk::safeNamePart(choice.targetName).toStdString();
    }
}

JobReport runBackup(JobChoice choice, CWaitDlg& wait) {
    dud::platform::setThreadName("PlayerBackup");
    // A job can end almost at once, for example when no camera has a known recorder kind; the
    // pause lets the dialog come up before the OK is posted.
    std::this_thread::sleep_for(kDialogUpMs);
    JobReport report;
    for (const CSimpleSearchDlg::stCamInfo& cam : choice.cameras) {
        // Goes on instead of leaving the loop, so that the remaining cameras are all listed as not
        // started.
        if (!wait.m_F_b_KeepRunning()) {
            report.notStarted << cameraOf(cam);
            continue;
        }
        std::string channelMask;
        std::vector<std::string> renames;
        stDef_RecordBackupInfo info;
        backupOrder(choice, cam.Cam, cam.row, channelMask, renames, info.sBackupName);
        info.sTargetFolder = choice.folder;
        info.nStartTm = choice.start;
        info.nEndTm = choice.end;
        // The order borrows its strings: the record mask from `choice`, the channel mask and
        // renamings from this pass of the loop. They have to stay unchanged until
        // m_F_n_RecordBackup returns.
        info.pRecordType = choice.recordMask.c_str();
        info.pChannel = channelMask.c_str();
        int reserved = 0;
        info.pReserved = &reserved;
        info.sAddress = cam.IP.toStdString();
        info.nPort = cam.port;
        info.pChannelMap = &renames;
        info.pProgress = wait.m_F_p_Progress();
        info.pCancel = wait.m_F_p_CancelToken();
        dud::devices::BackupOutcome outcome;
        info.pOutcome = &outcome;
        CWndNvrBase* nvr = CWndNvrBase::s_F_p_CreateNvrObject(cam.Type, nullptr, &CAppEnv::s_objEnv);
        // Nothing was created here, so skipping the delete below is right; the other cameras still
        // get their turn.
        if (!nvr) {
            report.failed << cameraOf(cam) + QStringLiteral(": ") + text("BackupCauseNoKind", "no backup for its kind of recorder");
            continue;
        }
        // 0 means the backup did not complete, and `outcome` then holds the cause. A cancel during
        // the backup arrives here as well, as "cancelled", while the cameras after it count as not
        // started.
        if (nvr->m_F_n_RecordBackup(info) == 0)
            report.failed << cameraOf(cam) + QStringLiteral(": ") + causeOf(outcome);
        nvr->m_S_DeleteSelf(&nvr);
    }
    wait.m_S_PostOK();
    return report;
}

JobReport runAviExport(JobChoice choice, PlayEngine* engine, CWaitDlg& wait, std::atomic<int32_t>& percent) {
    dud::platform::setThreadName("PlayerAviExport");
    std::this_thread::sleep_for(kDialogUpMs);
    JobReport report;
    const QString converting = text("Converting", "Converting. Please wait.");
    // Like the backup, the export makes its folder when it is missing.
    CSFunc::s_F_n_CreateDirectorys(choice.folder + "/");
    for (const CSimpleSearchDlg::stCamInfo& cam : choice.cameras) {
        // With no engine the loop still runs, so the report lists every camera as not started.
        if (!engine || !wait.m_F_b_KeepRunning()) {
            report.notStarted << cameraOf(cam);
            continue;
        }
        // Filled anew for each camera, since the engine gets a pointer to it; it has to live until
        // convertToAvi returns.
        CShmPlaybackCamInfo::stDef_Info record {};
        record.nCamera = cam.Cam;
        copyField(record.szUser, cam.UID);
        copyField(record.szPassword, cam.PWD);
        copyField(record.szAddress, cam.IP);
        record.nPort = cam.port;
        wait.m_S_StartItem(converting + cameraOf(cam));
        // Set back before the engine starts writing to it, so the new camera does not begin with
        // the last one's progress.
        percent = 0;
        CPlayback::stDef_ConvertToAvi avi;
        avi.pEnv = &CAppEnv::s_objEnv;
        avi.sFolder = choice.folder;
        avi.nStartTime = choice.start;
        avi.nEndTime = choice.end;
        avi.pCamInfo = &record;
        avi.pRecordMask = choice.recordMask.data();
        avi.nAudio = 1;
        avi.nMaxFileSize = 0x40000000;
        avi.pPercent = &percent;
        avi.pCancel = wait.m_F_p_CancelToken();
        // The recorder's name becomes part of file names: no separators, no leading dots, bounded.
        avi.sNameTemplate = dud::pennisk::safeNamePart(cam.sNvrName.toStdString()).toStdString() + "-<OriginalName>";
        // The flag is read again because convertToAvi may return true although the user stopped
        // it, and a cut-short export must not pass as complete. With three cameras and a cancel
        // during the second, the first is in neither list, the second in `failed`, the third in
        // `notStarted`.
        if (!engine->convertToAvi(avi) || !wait.m_F_b_KeepRunning())
            report.failed << cameraOf(cam);
    }
    wait.m_S_PostOK();
    return report;
}

} // namespace dud::consoleplayer::internal
