/*
 * Maps a command id to a sheet mode, runs the sheet modally and acts on its result: mode 0 hands
 * the choice to the window for playing, modes 1 and 2 fill a job context from the window, block
 * until the job has ended and show the summary if there is one. An unknown id is left to the
 * caller, while a cancelled sheet still counts as handled.
 */
#include "SearchCommands.h"

#include "CPBMainWnd.h"
#include "CPBSearchDlg.h"
#include "CPBSearchSheet.h"
#include "JobRunner.h"

#include <QMessageBox>

namespace dud::player {

bool runSearchCommand(CPBMainWnd& window, int id) {
    int mode = 0;
    if (id == kCmdSearch)
        mode = 0;
    else if (id == kCmdBackup)
        mode = 1;
    else if (id == kCmdConvert)
        mode = 2;
    else
        return false;
    MyLib::CEnvObj* env = window.m_F_p_Env();
    const std::string title = sheetTitle(env, mode, window.m_F_s_SelFolder());
    // The sheet lives until its job has ended.
    CPBSearchSheet sheet(env, window.m_F_b_Console(), mode, title, &window);
    sheet.m_F_p_Normal()->m_S_SetPathInfo(window.m_F_p_PathInfo());
    if (sheet.exec() != QDialog::Accepted)
        return true;
    const SearchResult& result = sheet.m_F_r_Result();
    if (mode == 0) {
        // Loads the set; playing begins when the user presses play.
        window.m_S_StartPlay(result.cameraMask.c_str(), result.start, result.end, result.typeMask.c_str(),
                             result.secondStream);
        return true;
    }
    if (result.destination.empty())
        return true;
    std::vector<std::string> roots = window.m_F_r_Roots();
    JobContext context;
    context.env = env;
    // The job borrows this local copy by pointer, which is enough because it returns only after
    // its worker has ended.
    context.roots = &roots;
    context.dbPath = window.m_F_s_DbPath();
    context.engine = &window.m_F_r_Engine();
    context.parent = &window;
    const std::string summary = mode == 1 ? runBackupJob(context, result) : runExportJob(context, result);
    if (!summary.empty())
        QMessageBox::information(&window, QString::fromStdString(title), QString::fromStdString(summary));
    return true;
}

} // namespace dud::player
