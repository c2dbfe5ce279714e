#include "RecordBackupRun.h"

#include "CRecBackup.h"

namespace dud::devices::internal {

namespace {
template <class Worker>
int32_t run(const stDef_RecordBackupInfo& info) {
    Worker worker;
    const bool done = worker.m_F_b_GetBackupInfo(info) && worker.m_F_b_BackupFiles();
    if (info.pOutcome) {
        *info.pOutcome = done ? dud::devices::BackupOutcome {} : worker.m_F_r_Outcome();
        // Each failure's line keeps its cause; a failure without one is never reported as done.
        if (!done && info.pOutcome->cause == dud::devices::BackupOutcome::Cause::Completed)
            *info.pOutcome = {dud::devices::BackupOutcome::Cause::Other, dud::platform::DiskFault::None, "not completed"};
    }
    return done ? 1 : 0;
}
} // namespace

int32_t runEmbeddedBackup(const stDef_RecordBackupInfo& info) { return run<CRecBackup_Embedded>(info); }

int32_t runPcBackup(const stDef_RecordBackupInfo& info) { return run<CRecBackup_PC>(info); }

} // namespace dud::devices::internal
