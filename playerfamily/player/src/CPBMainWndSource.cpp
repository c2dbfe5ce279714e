// The main window's recording source, language and option menus.

#include "CPBMainWnd.h"
#include "CPBRender.h"
#include "CPBWndCtrl.h"
#include "CPBWndView.h"
#include "PlayerSource.h"

#include <drumlet/PathSnapshot.h>
#include <oskavel/IniFile.h>
#include <oskavel/MyFunc.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/LangText.h>
#include <sarnoth/ShareRecords.h>
#include <platform/PathParts.h>

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

using namespace dud::player;

namespace {
// Its presence beside the player selects source mode 1 and it also holds that mode's folder and
// language, so one name serves both the test and the read.
constexpr const char* kLangIni = "Lang.ini";
// The recording roots read from the console's settings, whose count is written outside the player.
constexpr unsigned long kMostRoots = 256;

bool fileExists(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); }

// The console program beside which the player may be installed; a bare file name only.
std::string consoleProgramName(const MyLib::CMyRegKey& reg) {
    const std::string name = reg.m_F_s_ReadSZ("InstallPlayer", "ConsoleProgram", "Fyrnwald.exe");
    // The name is joined to the player's folder for a file test, so a value that would lead
    // elsewhere falls back to the default: "../x.exe" gives "Fyrnwald.exe".
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return "Fyrnwald.exe";
    return name;
}
} // namespace

// The first match wins: Lang.ini gives mode 1 even when the console program is there too, the
// console program gives mode 0, and anything else gives mode 2. Each mode takes its language from
// a different place, which is why the language is applied only after the branches.
void CPBMainWnd::m_S_ChooseSource() {
    const std::string folder = playerFolder();
    const std::string langIni = folder + "/" + kLangIni;
    std::string lang;
    if (fileExists(langIni)) {
        m_nSourceMode = 1;
        const dud::oskavel::IniFile ini(langIni);
        // At most 260 bytes are kept, and backslashes become slashes so that the value can be
        // joined to the player's folder: "Rec\Cam" becomes "Rec/Cam".
        m_sSelFolder = ini.value("Player", "Device").substr(0, 260);
        std::replace(m_sSelFolder.begin(), m_sSelFolder.end(), '\\', '/');
        m_sDeviceFolder = folder + "/" + m_sSelFolder;
        m_S_LoadBackupFolder();
        m_bConsole = false;
        lang = ini.value("Lang", "dll");
    } else if (fileExists(folder + "/" + consoleProgramName(m_Reg))) {
        m_nSourceMode = 0;
        m_vRoots.clear();
        const unsigned long count = m_Reg.m_F_n_ReadDWORD("SaveInfo", "Count", 0);
        if (count > kMostRoots)
            MyLib::g_S_Debug("Player: the settings count %lu recording roots; the first %lu are read", count, kMostRoots);
        // With a count of 300, Path0 to Path255 are read. The list was cleared first because the
        // loop only appends.
        for (unsigned long i = 0; i < count && i < kMostRoots; ++i)
            m_vRoots.push_back(m_Reg.m_F_s_ReadSZ("SaveInfo", ("Path" + std::to_string(i)).c_str(), ""));
        m_sDbPath = m_Reg.m_F_s_ReadSZ("System", "FileDB", "");
        if (m_pSystem)
            m_pSystem->TimeZone = machineZone();
        m_bConsole = true;
        m_sSelFolder.clear();
        lang = m_Reg.m_F_s_ReadSZ("Parameter\\Lang", "Current", "");
    } else {
        // Set before the call below, because m_S_SelectFolder picks where to store the folder by
        // this mode. An empty stored path makes that call open the folder picker, and a cancelled
        // picker leaves the roots as they were.
        m_nSourceMode = 2;
        m_S_SelectFolder(m_Reg.m_F_s_ReadSZ("InstallPlayer", "SelPath", "").c_str());
        m_bConsole = false;
        lang = m_Reg.m_F_s_ReadSZ("InstallPlayer", "Lang", "");
    }
    // Mode 0 fills the roots and database path directly, so without this call the engine would not
    // get them.
    m_S_RefreshPaths();
    if (m_pEnv) {
        m_pEnv->m_S_SetLangDllName(safeLangName(lang));
        // Text 1000 (the language's own name) is in every language file.
        if (m_F_s_Text(1000).empty())
            MyLib::g_S_Debug("Player: no texts from %s in %s; menus and tips stay blank", safeLangName(lang).c_str(),
                             playerFolder().c_str());
    }
}

// m_Paths holds bare pointers into member strings, and assigning to one of those can leave its
// pointer stale. Call this after any change to m_vRoots, m_sDbPath or m_sDeviceFolder, before
// m_Paths is read again.
void CPBMainWnd::m_S_RefreshPaths() {
    m_Paths.pFolders = &m_vRoots;
    m_Paths.pDbPath = m_sDbPath.c_str();
    m_Paths.pDbPrefix = m_sDeviceFolder.c_str();
    // The engine's threads read a copy of their own: these strings change with the next folder.
    m_PlayBack.m_S_SetPaths(dud::drumlet::PathSnapshot::copyOf(&m_Paths));
}

// Needs m_sDeviceFolder set beforehand, as the roots, the database path and backup.ini are all
// found through it.
void CPBMainWnd::m_S_LoadBackupFolder() {
    m_bConsole = false;
    m_vRoots.clear();
    // A missing folder gives no roots: the player stays idle.
    MyLib::g_S_EnumerateFolders(m_sDeviceFolder.c_str(), m_vRoots, false, true);
    m_sDbPath = m_sDeviceFolder + "/file.db";
    const dud::oskavel::IniFile backup(m_sDeviceFolder + "/backup.ini");
    // Times follow the zone recorded with the backup, where a plain folder uses this machine's
    // zone.
    if (m_pSystem)
        decodeZone(backup.value("TimeZone", "Info"), m_pSystem->TimeZone);
    m_S_RefreshPaths();
}

void CPBMainWnd::m_S_LoadPlainFolder(const char* folder) {
    m_bConsole = false;
    // Replaces the whole list with exactly one root, a null folder counting as empty text, so
    // front() on the next line is valid.
    m_vRoots.assign(1, folder ? folder : "");
    m_sDbPath = m_vRoots.front() + "/file.db";
    if (m_pSystem)
        m_pSystem->TimeZone = machineZone();
    m_S_RefreshPaths();
}

// A null or empty folder asks the user, and cancelling returns before anything is stored or
// loaded. The argument is copied first, so the caller's text may change while the members are
// reassigned.
void CPBMainWnd::m_S_SelectFolder(const char* folder) {
    std::string chosen = folder ? folder : "";
    if (chosen.empty()) {
        const std::string title = m_F_s_Text(2510);
        // While the window is still being built the picker has no owner.
        CSFunc::FolderTexts refusals;
        if (m_pEnv && m_pEnv->m_F_b_IsLangXmlOpen()) {
            m_pEnv->m_F_n_LoadString("FolderNotFound", refusals.notFound, "This folder does not exist:");
            m_pEnv->m_F_n_LoadString("FolderIsFile", refusals.isFile, "This is a file, not a folder:");
        }
        if (!MyLib::g_F_n_GetFolder(&chosen, title.c_str(), m_pSlider ? this : nullptr, nullptr, nullptr, false,
                                    refusals) ||
            chosen.empty())
            return;
    }
    // From here on the folder found by the search replaces the one picked: it is stored, shown in
    // the message and loaded.
    const SourceFolder source = walkUpToSource(chosen);
    chosen = source.folder;
    m_Reg.m_S_WriteSZ("InstallPlayer", "SelPath", chosen.c_str());
    m_sSelFolder = chosen;
    // This case only informs. It still goes on to the plain load below, so the folder becomes the
    // single root.
    if (source.kind == SourceFolder::kNothing) {
        MyLib::g_S_Debug("Player: no recordings in %s", chosen.c_str());
        // Said once the window is up; at start-up the stored folder is only logged.
        if (m_pSlider) {
            std::string title = m_F_s_Text(2510), text = m_F_s_Text(2511);
            if (title.empty())
                title = "Select Folder";
            if (text.empty())
                text = "No recordings were found in this folder.";
            QMessageBox::information(this, QString::fromStdString(title), QString::fromStdString(text + "\n" + chosen));
        }
    }
    // The device folder must be set before the backup load, which reads it. For a plain folder it
    // is cleared, so the database prefix handed to the engine is empty.
    if (source.kind == SourceFolder::kBackup) {
        m_sDeviceFolder = chosen;
        m_S_LoadBackupFolder();
    } else {
        m_sDeviceFolder.clear();
        m_S_LoadPlainFolder(chosen.c_str());
    }
    if (m_nSourceMode == 1) {
        // Stored relative only when the folder lies below the program folder.
        const std::string relative = relativeBelow(playerFolder(), m_sSelFolder);
        // The next start joins this value to the player's folder again, so a relative path keeps
        // working when both are moved together. For a folder elsewhere, Lang.ini keeps its earlier
        // value and m_sSelFolder stays as chosen.
        if (!relative.empty()) {
            m_sSelFolder = relative;
            dud::oskavel::IniFile ini(playerFolder() + "/" + kLangIni);
            ini.setValue("Player", "Device", relative);
            ini.save();
        }
    } else if (m_nSourceMode == 2) {
        m_Reg.m_S_WriteSZ("InstallPlayer", "SelPath", m_sSelFolder.c_str());
    }
    m_S_RefreshPaths();
}

// Assigning m_pPopup destroys the menu built before, of either kind. The window keeps ownership,
// so the returned pointer holds only until the next build.
QMenu* CPBMainWnd::m_F_p_BuildAudioMenu() {
    m_pPopup = std::make_unique<QMenu>(this);
    // Without system information the mode is -1, which equals no index, so no item is ticked.
    const int mode = m_pSystem ? dud::sarnoth::audioMode(*m_pSystem) : -1;
    for (int i = 0; i < 3; ++i) {
        QAction* item = m_pPopup->addAction(QString::fromStdString(m_F_s_Text(2146 + i)));
        // Ids run from 3027 to 3029, and m_S_OnMenuCommand subtracts 3027 to get the mode back:
        // 3028 sets mode 1.
        item->setData(kCmdAudioOff + i);
        item->setCheckable(true);
        item->setChecked(i == mode);
    }
    connect(m_pPopup.get(), &QMenu::triggered, this, [this](QAction* a) { OnCommand(a->data().toInt()); });
    return m_pPopup.get();
}

QMenu* CPBMainWnd::m_F_p_BuildInfoMenu() {
    m_pPopup = std::make_unique<QMenu>(this);
    // The order must match m_bDisplayFlags and the ids from kCmdShowDate on, because position i
    // links text, flag and command.
    const int texts[4] = {2061, 2062, 2075, 2352};
    for (int i = 0; i < 4; ++i) {
        QAction* item = m_pPopup->addAction(QString::fromStdString(m_F_s_Text(texts[i])));
        item->setData(kCmdShowDate + i);
        item->setCheckable(true);
        item->setChecked(m_bDisplayFlags[i]);
    }
    m_pPopup->addSeparator();
    m_pPopup->addAction(QString::fromStdString(m_F_s_Text(2510)))->setData(int(kCmdSelectFolder));
    // Offered in mode 2 only, the one mode that reads its language from the registry value a
    // choice here is written to.
    if (m_nSourceMode == 2) {
        QMenu* languages = m_pPopup->addMenu(QString::fromStdString(m_F_s_Text(2054)));
        // Item n carries id 3036 + n and m_S_OnLanguageCommand looks its name up at n, so list and
        // menu are rebuilt together.
        m_vLangNames.clear();
        const std::string current = safeLangName(m_Reg.m_F_s_ReadSZ("InstallPlayer", "Lang", "Lang_ENG.dll"));
        std::vector<std::string> files;
        MyLib::g_S_EnumerateFiles(playerFolder().c_str(), "*", files, false);
        std::sort(files.begin(), files.end());
        for (const std::string& path : files) {
            std::string name = dud::platform::fileNameOf(path);
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            // Ids 3036 to 3136 leave room for 101 languages. With 100 names held one more is taken
            // and gets 3136; with 101 the rest are skipped.
            if (lower.find("lang_") == std::string::npos || m_vLangNames.size() > size_t(kCmdLanguageLast - kCmdLanguageFirst))
                continue;
            m_vLangNames.push_back(lower);
            std::string title;
            // Each file supplies its own title. It is opened by its name as found on disk, since
            // lower case may not match on a case-sensitive file system.
            MyLib::g_F_n_LoadString(1000, title, name.c_str(), m_pSystem ? m_pSystem->ProgramFolder : nullptr);
            QAction* item = languages->addAction(QString::fromStdString(title));
            item->setData(kCmdLanguageFirst + int(m_vLangNames.size()) - 1);
            item->setCheckable(true);
            item->setChecked(lower == current);
        }
    }
    // Qt reports choices in the submenu through this parent menu too, so one connection serves
    // both. Actions without data are not commands and are ignored.
    connect(m_pPopup.get(), &QMenu::triggered, this, [this](QAction* a) {
        if (a->data().isValid())
            OnCommand(a->data().toInt());
    });
    return m_pPopup.get();
}

// popup() returns while the menu is still open, so the menu has to live in m_pPopup and not in a
// local.
void CPBMainWnd::m_S_ShowAudioMenu() { m_F_p_BuildAudioMenu()->popup(QCursor::pos()); }

void CPBMainWnd::m_S_ShowInfoMenu() { m_F_p_BuildInfoMenu()->popup(QCursor::pos()); }

void CPBMainWnd::m_S_OnMenuCommand(int id) {
    if (id >= kCmdAudioOff && id <= kCmdAudioSelected) {
        if (m_pSystem)
            dud::sarnoth::setAudioMode(*m_pSystem, uint8_t(id - kCmdAudioOff));
    } else if (id >= kCmdShowDate && id <= kCmdShowText) {
        // The flag is flipped here, not read from the item's tick; the next menu build takes its
        // ticks from the flags.
        m_bDisplayFlags[id - kCmdShowDate] = !m_bDisplayFlags[id - kCmdShowDate];
        m_S_ApplyDisplayFlags();
    } else if (id == kCmdSelectFolder) {
        m_S_SelectFolder("");
    }
}

// Ids refer to the list of the last information menu built. Before the first build it is empty, so
// every id is ignored.
void CPBMainWnd::m_S_OnLanguageCommand(int id) {
    const int index = id - kCmdLanguageFirst;
    if (index < 0 || index >= int(m_vLangNames.size()))
        return;
    m_Reg.m_S_WriteSZ("InstallPlayer", "Lang", m_vLangNames[size_t(index)].c_str());
    if (m_pEnv)
        m_pEnv->m_S_SetLangDllName(safeLangName(m_vLangNames[size_t(index)]));
    // Tips already set still hold the old language's text, while the menus fetch theirs at each
    // build.
    m_S_LoadToolTips();
}

void CPBMainWnd::m_S_ApplyDisplayFlags() {
    // PlayCount is capped at the 16 slots, and zero or less skips the loop.
    const int count = m_pSystem ? std::min(m_pSystem->PlayCount, int32_t(kSlotCount)) : 0;
    for (int slot = 0; slot < count; ++slot) {
        MyLib::PB_INFO_S* info = m_pEnv ? m_pEnv->m_F_p_GetPBShmCamInfo(slot, false) : nullptr;
        if (!info)
            continue;
        info->ShowDate = m_bDisplayFlags[0];
        info->ShowTime = m_bDisplayFlags[1];
        info->ShowTitle = m_bDisplayFlags[2];
        info->ShowText = m_bDisplayFlags[3];
    }
    if (!m_pGrid)
        return;
    // The flags are written to the slots first, then every view that has a renderer is told to
    // place its overlay again.
    for (int i = 0; i < m_pGrid->m_F_n_GetViewCount(); ++i)
        if (MyLib::CPBWndView* view = m_pGrid->m_F_p_GetView(i))
            if (MyLib::CPBRender* render = view->m_F_p_GetRender())
                render->m_S_MoveOSD();
}
