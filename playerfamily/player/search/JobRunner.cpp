/*
 * Runs one accepted choice as a backup or an export on its own thread while the calling thread
 * sits in the dialog's event loop. Both jobs keep the dialog and the summary on the caller's stack
 * and pass a closure to a shared runner, which starts the thread, shows the dialog and joins. The
 * worker touches the dialog through its shared values and the posted OK, and the summary is read
 * after the join, so it needs no lock.
 */
#include "JobRunner.h"

#include "CPBBackup.h"
#include "CWaitDlg.h"

#include <corvanel/CPlayBack.h>
#include <platform/CancelToken.h>
#include <platform/Tick.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace dud::player {

namespace {

constexpr unsigned long kExportFileBytes = 1000000000ul;

// Runs `work` on a named worker under the modal wait dialog; the worker posts OK when done.
void runUnderDialog(const JobContext& context, MyLib::CWaitDlg& dialog, const std::function<void()>& work) {
    std::thread worker([&dialog, &work] {
        dud::platform::setThreadName("PlayerJob");
        // The wait dialog comes up meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        work();
        dialog.m_S_PostOK();
    });
    // The worker has already been started here, so the callback may overlap the job. It must not
    // throw: unwinding past a joinable thread ends the program.
    if (context.onDialog)
        context.onDialog(dialog);
    dialog.exec();
    // The closure and the dialog are borrowed by reference, so the worker has to end before this
    // frame does; the join also makes its writes to the summary visible to the caller.
    worker.join();
}

} // namespace

std::string exportCaption(const std::string& text, int camera) {
    char buffer[260];
    // Camera 4 with the text "Export" gives "Export CAM05". The result is cut at 259 bytes, so an
    // overlong text loses the camera number first.
    std::snprintf(buffer, sizeof buffer, "%s CAM%02d", text.c_str(), camera + 1);
    return buffer;
}

std::string numberedText(MyLib::CEnvObj* env, int id, const char* fallback) {
    std::string text;
    if (env)
        env->m_F_n_LoadString(id, text, "", "");
    // The fallback must not be null, since a string is built from it.
    return text.empty() ? fallback : text;
}

std::string runBackupJob(const JobContext& context, const JobChoice& choice) {
    MyLib::CWaitDlg dialog(context.env, context.parent);
    dialog.m_S_SetCaption(numberedText(context.env, 2170, "Backup"));
    dialog.m_S_SetStartTick(dud::platform::tickCountMs());
    std::string summary;
    runUnderDialog(context, dialog, [&] {
        MyLib::CPBBackup job;
        job.m_S_SetPackageFolder(context.packageFolder);
        bool ok = job.m_F_b_Prepare(choice.destination.c_str(), choice.start, choice.end, choice.typeMask.c_str(),
                                    choice.cameraMask.c_str(), context.env, context.roots,
                                    context.dbPath.empty() ? nullptr : context.dbPath.c_str(),
                                    &dialog.m_F_r_CurrentItem());
        ok = ok && job.m_F_b_Run(dialog.m_F_p_KeepGoing());
        // Taken before the player copy, so the outcome of the run is kept even if the copy changes
        // the report.
        summary = job.m_F_s_GetReport();
        // The player copy follows whatever the run did.
        if (choice.copyPlayer && !job.m_F_s_GetBackupFolder().empty()) {
            job.m_F_b_CopyPlayer(context.env ? context.env->m_F_s_GetLangDllName().c_str() : "lang_eng.dll");
            if (!job.m_F_s_GetReport().empty() && job.m_F_s_GetReport() != summary)
                summary += (summary.empty() ? "" : "\n") + job.m_F_s_GetReport();
        }
        (void)ok;
    });
    return summary;
}

std::string runExportJob(const JobContext& context, const JobChoice& choice, ExportOne exportOne) {
    if (!exportOne) {
        MyLib::CPlayBack* engine = context.engine;
        std::string typeMask = choice.typeMask;
        const JobChoice copy = choice;
        exportOne = [engine, typeMask, copy](int camera, std::atomic<int>* progress,
                                             const std::atomic<bool>* keepGoing) mutable {
            if (!engine)
                return false;
            MyLib::PB_INFO_S info {};
            info.Channel = camera;
            return engine->m_F_b_ConvertToAvi(copy.destination.c_str(), copy.start, copy.end, &info,
                                              typeMask.data(), true, kExportFileBytes, progress, keepGoing, nullptr);
        };
    }
    MyLib::CWaitDlg dialog(context.env, context.parent);
    std::atomic<int> progress {0};
    std::string summary;
    const std::string text = numberedText(context.env, 2164, "Export");
    runUnderDialog(context, dialog, [&] {
        for (int camera = 0; camera < 64 && camera < static_cast<int>(choice.cameraMask.size()); ++camera) {
            if (choice.cameraMask[size_t(camera)] != '1')
                continue;
            // Zeroed before the new caption goes out, to keep the last camera's percentage from
            // showing beside it.
            progress = 0;
            dialog.m_S_SetCaption(exportCaption(text, camera));
            dialog.m_S_SetProgress(&progress);
            dialog.m_S_SetStartTick(dud::platform::tickCountMs());
            // Goes on after a stop: each further export ends before it writes.
            if (!exportOne(camera, &progress, dialog.m_F_p_KeepGoing()) && dialog.m_F_b_KeepGoing())
                summary += exportCaption("Nothing exported for", camera) + "\n";
        }
        // Cameras that fail after a cancel add no line of their own; this one speaks for them.
        if (!dialog.m_F_b_KeepGoing())
            summary += "The export was cancelled.\n";
    });
    if (!summary.empty())
        summary.pop_back();
    return summary;
}

} // namespace dud::player
