#pragma once
// The backup and export jobs of the main window: a worker thread does the work while the modal
// wait dialog shows its progress; both functions return when the worker has ended, with the
// summary to show (failures per camera or file, a stop), empty when all went well.

#include "JobShared.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace MyLib {
class CEnvObj;
class CPlayBack;
class CWaitDlg;
}

namespace dud::player {


struct JobContext {
    MyLib::CEnvObj* env = nullptr;
    std::vector<std::string>* roots = nullptr;
    std::string dbPath;
    MyLib::CPlayBack* engine = nullptr;
    QWidget* parent = nullptr;
    std::string packageFolder;   // the player copy's source; empty = beside the program
    // Called on the user-interface thread once the wait dialog exists (tests drive it here).
    std::function<void(MyLib::CWaitDlg&)> onDialog;
};

// One camera's export: (camera 0..63, progress, keep-going) -> something was exported.
using ExportOne = std::function<bool(int camera, std::atomic<int>* progress, const std::atomic<bool>* keepGoing)>;

std::string runBackupJob(const JobContext& context, const JobChoice& choice);
// Every camera of the mask in order, through `exportOne` or, when empty, the engine's AVI export
// (default names, 1000000000 bytes per file, sound).
std::string runExportJob(const JobContext& context, const JobChoice& choice, ExportOne exportOne = {});

// "<text> CAM%02d" of camera + 1.
std::string exportCaption(const std::string& text, int camera);
// Numbered text `id` of the language library, `fallback` when it has none.
std::string numberedText(MyLib::CEnvObj* env, int id, const char* fallback);

} // namespace dud::player
