#pragma once
// The console player's backup and AVI export workers. Each works on a choice copied from the
// selection dialog and the application at OK, so nothing of either is read off the GUI thread;
// with the wait dialog it shares only its keep-running flag, the percent and the item texts, all
// atomic or locked.

#include <consoleplayer/CSimpleSearchDlg.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CQuilletApp;
class CWaitDlg;

namespace dud::consoleplayer {
class PlayEngine;
}

namespace dud::consoleplayer::internal {

// What a backup or an export works on; copied on the GUI thread once the selection dialog ended
// with OK.
struct JobChoice {
    std::string folder;                                // UTF-8
    uint64_t start = 0;                                // ms since 1970 UTC
    uint64_t end = 0;
    std::string recordMask;                            // '1' per wanted record type
    std::vector<CSimpleSearchDlg::stCamInfo> cameras;  // the ticked cameras in list order
    int targetKind = -1;                               // the application's target: 0 recorder, 1 group, 2 division
    int targetId = -1;
    std::string targetName;                            // UTF-8

    static JobChoice of(const CSimpleSearchDlg& dialog, const CQuilletApp* app);
};

// The cameras a job did not complete; the caller reads it once the worker has ended.
struct JobReport {
    QStringList failed;     // their backup ("<camera>: <cause>") or export did not complete
    QStringList notStarted; // left after a cancel
};

// A backup order's camera part: 64 channel characters with '1' at the camera, the renaming
// "CH%03d_CH%03d" when the camera's number is not its row, and the backup folder's name from the
// target ("N003_<name>", empty without a target).
void backupOrder(const JobChoice& choice, int cam, int row, std::string& channelMask, std::vector<std::string>& renames,
                 std::string& backupName);

// Backs each camera up through a recorder object of its kind, handing each the wait dialog's
// keep-running flag and progress text; the cameras after a cancel are not started. Posts OK to
// the dialog at the end. On the worker thread.
JobReport runBackup(JobChoice choice, CWaitDlg& wait);
// Exports each camera through the engine (null: none is started) while the wait dialog's
// keep-running flag stays set, each camera's progress in `percent`. Posts OK to the dialog at the
// end. On the worker thread.
JobReport runAviExport(JobChoice choice, PlayEngine* engine, CWaitDlg& wait, std::atomic<int32_t>& percent);

} // namespace dud::consoleplayer::internal
