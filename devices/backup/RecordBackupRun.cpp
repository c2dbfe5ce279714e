#include "RecordBackupRun.h"

#include "CRecBackup.h"

namespace dud::devices::internal {

namespace {
template <class Worker>
int32_t run(const stDef_RecordBackupInfo& info) {
    Worker worker;
    return worker.m_F_b_GetBackupInfo(info) && worker.m_F_b_BackupFiles() ? 1 : 0;
}
} // namespace

int32_t runEmbeddedBackup(const stDef_RecordBackupInfo& info) { return run<CRecBackup_Embedded>(info); }

int32_t runPcBackup(const stDef_RecordBackupInfo& info) { return run<CRecBackup_PC>(info); }

} // namespace dud::devices::internal
