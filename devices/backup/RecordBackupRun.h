#pragma once
// The recording backup as the recorder objects call it: one backup order run by the worker of the
// recorder's kind. The workers and the player family's client they fetch through stay behind
// this header (CRecBackup.h), so a recorder object is compiled against none of them.

#include <cstdint>

struct stDef_RecordBackupInfo;

namespace dud::devices::internal {

// The info phase, then the file phase: 1 when both succeed, 0 when either fails; the order's
// pOutcome, when given, says why.
int32_t runEmbeddedBackup(const stDef_RecordBackupInfo& info);
int32_t runPcBackup(const stDef_RecordBackupInfo& info);

} // namespace dud::devices::internal
