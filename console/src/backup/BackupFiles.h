#pragma once
// The file chooser of the configuration backup and restore: a non-native QFileDialog with the
// filter "pck files (*.pck)", behind a seam that tests replace to answer it.

#include <QString>

#include <functional>

class QDateTime;
class QWidget;

namespace dud::console::internal {

// (parent, save, suggested file name) -> the chosen path; empty when cancelled.
using BackupFileChooser = std::function<QString(QWidget*, bool, const QString&)>;

// The chooser in use; tests assign their own and put the returned one back.
BackupFileChooser& backupFileChooser();

// "DUD_System_Backup_" + local date and time with milliseconds + ".pck".
QString backupFileName(const QDateTime& local);

}  // namespace dud::console::internal
