/*
 * Copies the recordings picked by time, type and camera into one folder per host below the
 * destination. m_F_b_Prepare comes first: it stores the choice, makes the folder and lets
 * CLoadDataByFile fill m_listFile with catalogue paths. m_F_b_Run then writes backup.ini, copies
 * the catalogues with their data files, and last the files named by the rows of fileNew.db. Target
 * paths enter m_listCreated before they are written, so that undo() can remove them after a stop
 * or failure. m_F_b_CopyPlayer relies on the destination and host folder that m_F_b_Prepare set.
 */
#include "CPBBackup.h"

#include <drumlet/CLoadDataByFile.h>
#include <drumlet/CRecordFn.h>
#include <drumlet/CRecordProfile.h>
#include <lumbrith/Lumbrith.h>
#include <oskavel/IniFile.h>
#include <oskavel/MyFunc.h>
#include <platform/PathParts.h>
#include <platform/Tick.h>
#include <sarnoth/CEnvObj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dud::player {

namespace {

// A source that is not a regular file, a folder for instance, counts as Missing, which the backup
// skips; Failed ends the run.
CopyResult realCopy(const std::string& source, const std::string& target, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return CopyResult::Missing;
    if (fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec))
        return CopyResult::Copied;
    // The text is taken before the remove below, which reuses ec and would overwrite the reason
    // for the failed copy.
    error = ec.message();
    // A copy that breaks off, on a full disk for instance, can leave a partial target behind.
    fs::remove(target, ec);
    return CopyResult::Failed;
}

std::atomic<CopyFileFn> g_copy {&realCopy};

// The path without its last `count` components (separator `sep`); empty when it has fewer.
std::string stripComponents(const std::string& path, char sep, int count) {
    size_t end = path.size();
    for (int i = 0; i < count; ++i) {
        // The search starts one character before the last cut, so the separator just found is not
        // found again. "/r/ch1/a/b/c" with count 3 shrinks to "/r/ch1/a/b", "/r/ch1/a" and then
        // "/r/ch1".
        const size_t at = path.rfind(sep, end == 0 ? 0 : end - 1);
        if (at == std::string::npos || end == 0)
            return {};
        end = at;
    }
    return path.substr(0, end);
}

std::string toSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// A name a catalogue lists: a bare file name, nothing that leaves its folder.
bool isBareName(const std::string& name) {
    // Both separators are refused whichever one the catalogue's own path uses. A NUL is refused
    // because the joined paths are handed on through c_str(), which would cut the name there.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Compares whole components of the path text without touching the disk, so "/rec10/x" is not below
// "/rec". "/rec" is not below itself either, which is what makes removeEmptyFolders halt at its
// stop folder.
bool isBelow(const fs::path& path, const fs::path& folder) {
    if (folder.empty())
        return false;
    const fs::path p = path.lexically_normal();
    // Joining "" gives the folder a trailing separator whether or not it had one; the loop below
    // ends at the empty last component this produces.
    const fs::path f = (folder / "").lexically_normal();
    auto fi = f.begin();
    auto pi = p.begin();
    for (; fi != f.end() && !fi->empty(); ++fi, ++pi)
        if (pi == p.end() || *pi != *fi)
            return false;
    return pi != p.end();
}

// Looks at components, so a name such as "a..b" passes. It is asked separately from isBelow, whose
// normalising folds ".." away: "/rec/a/../b" would count as below "/rec".
bool hasDotDot(const std::string& path) {
    for (const auto& part : fs::path(path))
        if (part == "..")
            return true;
    return false;
}

// The index file of a data file: everything after the last "." becomes "dat".
std::string indexOf(const std::string& dataPath) {
    const size_t dot = dataPath.rfind('.');
    return dot == std::string::npos ? dataPath + ".dat" : dataPath.substr(0, dot + 1) + "dat";
}

// Removes `folder` and each parent left empty, stopping below `stop`.
void removeEmptyFolders(fs::path folder, const fs::path& stop) {
    std::error_code ec;
    // Removing a folder may leave its parent empty, so the loop climbs until it meets a folder
    // that still has content, an error, or `stop`.
    while (isBelow(folder, stop)) {
        if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec) || !fs::remove(folder, ec))
            return;
        folder = folder.parent_path();
    }
}

} // namespace

void setBackupCopyFunction(CopyFileFn fn) { g_copy.store(fn ? fn : &realCopy); }

std::string flattenRoot(const std::string& root) {
    std::string r = root;
    if (r.find('/') != std::string::npos) {
        // The mount prefix goes together with its slashes, so "/mnt/partRec/ch" does not begin
        // with "_". A root elsewhere keeps its leading slash as an underscore: "/data/rec" becomes
        // "_data_rec".
        const size_t at = r.find("/mnt/partRec/");
        if (at != std::string::npos)
            r.erase(at, std::strlen("/mnt/partRec/"));
    }
    std::string out;
    for (char c : r) {
        // The colon is dropped, not replaced, or "D:\Rec" would become "D__Rec".
        if (c == ':')
            continue;
        out += (c == '/' || c == '\\') ? '_' : c;
    }
    return out;
}

std::string safeHostName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\0')
            break;
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and each
        // byte of a UTF-8 letter would turn into "_".
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
        // Dots are skipped while nothing has been kept yet: "..nvr" gives "nvr", while "nvr.1"
        // keeps its dot.
        if (out.empty() && c == '.')
            continue;
        out += c;
    }
    if (out.size() > 64)
        out.resize(64);
    return out.empty() ? "host" : out;
}

} // namespace dud::player

namespace MyLib {

using dud::player::CopyResult;
using namespace dud::player;

// A null environment is passed on as a null system record, for which the other overload uses this
// machine's host name, device id 0 and an all-zero time zone.
bool CPBBackup::m_F_b_Prepare(const char* destination, uint64_t start, uint64_t end, const char* typeMask,
                              const char* cameraMask, CEnvObj* env, std::vector<std::string>* roots,
                              const char* dbPath, dud::player::SharedText* currentItem) {
    return m_F_b_Prepare(destination, start, end, typeMask, cameraMask, env ? env->m_F_p_GetShmSystem() : nullptr,
                         roots, dbPath, currentItem);
}

bool CPBBackup::m_F_b_Prepare(const char* destination, uint64_t start, uint64_t end, const char* typeMask,
                              const char* cameraMask, const SYS_INFO_S* system, std::vector<std::string>* roots,
                              const char* dbPath, dud::player::SharedText* currentItem) {
    m_strDestination = destination ? destination : "";
    // Trailing slashes go so that later joins with "/" give single separators; a lone "/" is kept.
    while (m_strDestination.size() > 1 && m_strDestination.back() == '/')
        m_strDestination.pop_back();
    m_nStart = start;
    m_nEnd = end;
    m_strTypeMask = typeMask ? typeMask : "00000";
    m_pCurrentItem = currentItem;
    m_listFile.clear();
    m_listCreated.clear();
    m_strReport.clear();
    m_listRoots = roots ? *roots : std::vector<std::string> {};
    // Stays empty without a database path, which switches off the lookup relative to the device
    // folder in m_F_b_CopyDatabaseFiles.
    m_strDbFolder = dbPath && *dbPath ? fs::path(dbPath).parent_path().string() : std::string();

    // strnlen bounds the read, since a name that fills the whole array has no terminating zero.
    std::string host = system ? std::string(system->HostName, strnlen(system->HostName, sizeof system->HostName))
                              : std::string();
    if (host.empty()) {
        // The buffer starts zeroed and its last byte is withheld from gethostname, so a cut-off
        // name is still terminated.
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof buffer - 1) == 0)
            host = buffer;
    }
    char id[32];
    std::snprintf(id, sizeof id, "%lld", static_cast<long long>(system ? system->DeviceId : 0));
    m_strHostFolder = dud::player::safeHostName(host) + "_" + id;
    m_aTimeZone.assign(sizeof(TIME_ZONE_INFORMATION), 0);
    if (system)
        std::memcpy(m_aTimeZone.data(), &system->TimeZone, sizeof system->TimeZone);

    m_strBackupFolder = m_strDestination + "/" + m_strHostFolder;
    std::error_code ec;
    // create_directories also returns false for a folder that already exists, so its result is
    // ignored and is_directory decides. The empty destination is tested first; otherwise the
    // folder would be made directly below "/".
    if (m_strDestination.empty() || (fs::create_directories(m_strBackupFolder, ec), !fs::is_directory(m_strBackupFolder))) {
        m_strReport = "Cannot create the folder " + m_strBackupFolder + ".";
        return false;
    }
    const std::string newDb = m_strBackupFolder + "/fileNew.db";
    // A fileNew.db left from an earlier job would be taken for this search's result by
    // m_F_b_CopyDatabaseFiles.
    fs::remove(newDb, ec);

    CLoadDataByFile loader;
    MyDef::st_PB_PathInfo info {&m_listRoots, dbPath, nullptr};
    loader.m_S_SetPathInfo(&info);
    MyDef::st_PB_SearchInfo search {start, end, m_strTypeMask.data(), -1};
    loader.m_S_GetBackupFile(&search, cameraMask ? cameraMask : "", newDb.c_str(), m_listFile);
    // Finding nothing is not a failure: with an empty list and no fileNew.db, m_F_b_Run writes
    // backup.ini and succeeds.
    return true;
}

void CPBBackup::note(const std::string& line) {
    g_S_Debug("Backup: %s", line.c_str());
    if (!m_strReport.empty())
        m_strReport += '\n';
    m_strReport += line;
}

// Reports a stop once per run, however often it is asked. It is asked between files, so a copy
// already under way finishes before a cancel takes effect. A null flag means the run cannot be
// cancelled.
bool CPBBackup::going(const std::atomic<bool>* keepGoing) {
    if (!keepGoing || keepGoing->load())
        return true;
    if (!m_bStopped)
        note("The backup was cancelled.");
    m_bStopped = true;
    return false;
}

bool CPBBackup::m_F_b_Run(const std::atomic<bool>* keepGoing) {
    m_strReport.clear();
    m_bStopped = false;
    // A throwaway file shows that the destination is writable before anything is copied. It stays
    // until the run ends, when either the success path or undo() removes it.
    m_strProbe = m_strDestination + "/" + std::to_string(dud::platform::tickCountMs()) + ".tmp";
    {
        std::ofstream probe(m_strProbe, std::ios::binary | std::ios::trunc);
        if (!probe) {
            // Nothing was created, so undo() must not try to remove it; undo() still clears away
            // the folder that m_F_b_Prepare made.
            m_strProbe.clear();
            note("Cannot write to " + m_strDestination + ".");
            undo();
            return false;
        }
    }
    const std::string ini = m_strBackupFolder + "/backup.ini";
    // Listed before it is saved, so that a partly written file is removed too.
    m_listCreated.push_back(ini);
    dud::oskavel::IniFile file(ini);
    file.setValue("TimeZone", "Info", g_F_s_EncodeMem(m_aTimeZone.data(), static_cast<int>(m_aTimeZone.size())));
    bool ok = file.save();
    if (!ok)
        note("Cannot write " + ini + ".");
    // Each step runs if the one before succeeded, and whichever fails or is stopped leads to the
    // undo() below.
    ok = ok && m_F_b_CopyRecordFiles(keepGoing) && m_F_b_CopyDatabaseFiles(keepGoing);
    if (ok) {
        // The list is used up: another run needs m_F_b_Prepare to fill it again.
        m_listFile.clear();
        std::error_code ec;
        fs::remove(m_strProbe, ec);
        return true;
    }
    undo();
    return false;
}

void CPBBackup::undo() {
    std::error_code ec;
    const fs::path stop(m_strDestination);
    // fileNew.db dates from m_F_b_Prepare, before this run's entries, so it is added here by hand.
    // Left in place, it would keep the backup folder from becoming empty.
    m_listCreated.push_back(m_strBackupFolder + "/fileNew.db");
    for (auto it = m_listCreated.rbegin(); it != m_listCreated.rend(); ++it) {
        fs::remove(*it, ec);
        // Climbs after each file, so folders vanish as their last file goes. With destination
        // "/media/usb", the climb from "/media/usb/nvr_7/ch1/a" ends below "/media/usb", which
        // stays.
        removeEmptyFolders(fs::path(*it).parent_path(), stop);
    }
    m_listCreated.clear();
    removeEmptyFolders(m_strBackupFolder, stop);
    if (!m_strProbe.empty())
        fs::remove(m_strProbe, ec);
}

bool CPBBackup::m_F_b_CopyFile(const char* source, const char* target, const std::atomic<bool>* keepGoing,
                               bool quietWhenMissing) {
    (void)keepGoing;
    std::error_code ec;
    const fs::path to(target);
    // An error here is not examined, because the copy into the missing folder then fails and
    // reports it.
    fs::create_directories(to.parent_path(), ec);
    if (m_pCurrentItem)
        m_pCurrentItem->set(to.filename().string());
    const bool existed = fs::exists(to, ec);
    // Entered before the copy starts, so that a failure halfway still leaves the target listed for
    // undo().
    m_listCreated.push_back(target);
    std::string error;
    switch (dud::player::g_copy.load()(source, target, error)) {
    case CopyResult::Copied:
        return true;
    case CopyResult::Missing:
        // Nothing was written, so the entry is taken back. m_F_b_CopyRecordFiles reads the
        // unchanged list length as a sign that its catalogue was missing.
        if (!existed)
            m_listCreated.pop_back();
        if (!quietWhenMissing)
            note(std::string("Skipped the missing file ") + source + ".");
        return true;
    case CopyResult::Failed:
        break;
    }
    note(std::string("Cannot copy ") + source + " to " + target + (error.empty() ? "" : ": " + error) + ".");
    return false;
}

bool CPBBackup::m_F_b_CopyRecordFiles(const std::atomic<bool>* keepGoing) {
    for (const std::string& catalogue : m_listFile) {
        if (!going(keepGoing))
            return false;
        const char sep = catalogue.find('/') != std::string::npos ? '/' : '\\';
        // The root is what remains without the catalogue's name and the two folders above it. For
        // "/mnt/partRec/ch1/a/b/c.idx" that is "/mnt/partRec/ch1", flattened to "ch1", so the
        // target becomes "<backup folder>/ch1/a/b/c.idx".
        const std::string root = stripComponents(catalogue, sep, 3);
        if (root.empty()) {
            note("Skipped the catalogue " + catalogue + ": not inside a recording tree.");
            continue;
        }
        const std::string targetRoot = m_strBackupFolder + "/" + dud::player::flattenRoot(root);
        const std::string target = targetRoot + dud::player::toSlashes(catalogue.substr(root.size()));
        // The catalogue arrives under a temporary name and is renamed when complete, so a broken
        // copy never stands under the final name.
        const std::string partial = target + ".index";
        const size_t before = m_listCreated.size();
        if (!m_F_b_CopyFile(catalogue.c_str(), partial.c_str(), keepGoing))
            return false;
        if (m_listCreated.size() == before)
            continue; // the catalogue vanished
        std::error_code ec;
        fs::remove(target, ec);
        // rename sets ec afresh, so the test below judges the rename and not the removal before
        // it, which may have had nothing to remove.
        fs::rename(partial, target, ec);
        if (ec) {
            note("Cannot write " + target + ": " + ec.message() + ".");
            return false;
        }
        // The last entry still names the temporary file, which the rename has just taken away.
        m_listCreated.back() = target;

        std::vector<std::string> names;
        // Read from the copy rather than the source, so the files fetched match the catalogue that
        // ends up in the backup.
        CRecordProfile::m_S_GetFileNemeFormIndex(target.c_str(), m_nStart, m_nEnd, m_strTypeMask.c_str(), names);
        // A catalogue without a file in the range is taken out again with the folders made for it;
        // backup.ini keeps the backup folder itself from being removed.
        if (names.empty()) {
            m_listCreated.pop_back();
            fs::remove(target, ec);
            removeEmptyFolders(fs::path(target).parent_path(), m_strDestination);
            continue;
        }
        const std::string sourceFolder = catalogue.substr(0, catalogue.rfind(sep) + 1);
        const std::string targetFolder = dud::platform::folderOf(target);
        for (const std::string& name : names) {
            if (!going(keepGoing))
                return false;
            if (!isBareName(name)) {
                note("Skipped the name " + name + " of " + catalogue + ": not a file name.");
                continue;
            }
            if (!m_F_b_CopyFile((sourceFolder + name).c_str(), (targetFolder + name).c_str(), keepGoing) ||
                !m_F_b_CopyFile(indexOf(sourceFolder + name).c_str(), indexOf(targetFolder + name).c_str(), keepGoing))
                return false;
        }
    }
    return true;
}

bool CPBBackup::m_F_b_CopyDatabaseFiles(const std::atomic<bool>* keepGoing) {
    const std::string newDb = m_strBackupFolder + "/fileNew.db";
    std::error_code ec;
    if (!fs::exists(newDb, ec))
        return true;
    std::vector<st_RecordDB> rows;
    {
        // The block ends the source database's life before fileNew.db is deleted further down;
        // `rows` is a copy and outlives it.
        CRecordDB source;
        source.m_S_Open(newDb.c_str(), false);
        if (source.m_F_b_IsOpen()) {
            source.m_S_GetAllRecord();
            rows = source.m_F_r_GetRecordList();
            source.m_S_Close();
        }
    }
    CRecordDB target;
    const std::string targetDb = m_strBackupFolder + "/file.db";
    for (const st_RecordDB& row : rows) {
        if (!going(keepGoing))
            return false;
        const std::string name = dud::player::toSlashes(std::string(row.szName, strnlen(row.szName, sizeof row.szName)));
        // Absolute below a root or the device folder; else relative to the device folder (a
        // backup of a played backup).
        std::string path;
        std::string root;
        bool relative = false;
        const auto allowed = [this](const std::string& p) {
            // Has to precede the isBelow tests, which fold ".." components.
            if (hasDotDot(p))
                return false;
            if (!m_strDbFolder.empty() && isBelow(p, m_strDbFolder))
                return true;
            return std::any_of(m_listRoots.begin(), m_listRoots.end(),
                               [&](const std::string& r) { return isBelow(p, r); });
        };
        if (!name.empty() && name[0] == '/' && allowed(name)) {
            path = name;
            root = stripComponents(name, '/', 3);
        } else if (!m_strDbFolder.empty() && allowed(m_strDbFolder + (name[0] == '/' ? "" : "/") + name)) {
            path = m_strDbFolder + (name[0] == '/' ? "" : "/") + name;
            relative = true;
            root = stripComponents(path, '/', 3);
        }
        if (path.empty() || root.empty()) {
            note("Skipped the database row " + name + ": outside the recording roots.");
            continue;
        }
        std::string flat = relative ? root.substr(m_strDbFolder.size()) : root;
        // A slash left at the front would be flattened to "_", giving "_ch1" instead of "ch1".
        while (relative && !flat.empty() && flat[0] == '/')
            flat.erase(0, 1);
        flat = dud::player::flattenRoot(flat);
        const std::string rest = path.substr(root.size());
        const std::string to = m_strBackupFolder + "/" + flat + rest;

        if (!fs::is_regular_file(path, ec)) {
            note("Skipped the missing file " + path + ".");
            continue;
        }
        // Opened by the first row whose file exists, so a backup without such rows gets no
        // file.db.
        if (!target.m_F_b_IsOpen()) {
            m_listCreated.push_back(targetDb);
            target.m_S_Open(targetDb.c_str(), true);
            if (!target.m_F_b_IsOpen()) {
                note("Cannot write " + targetDb + ".");
                return false;
            }
        }
        if (!m_F_b_CopyFile(path.c_str(), to.c_str(), keepGoing) ||
            !m_F_b_CopyFile(indexOf(path).c_str(), indexOf(to).c_str(), keepGoing))
            return false;
        const size_t first = path.size() - dud::platform::fileNameOf(path).size();
        // The companions share the file's name except for its first letter: "V0001.mp4" leads to
        // "A0001.mp4" and "T0001.mp4", each with its ".dat" index.
        for (char letter : {'A', 'T'}) {
            std::string from = path, into = to;
            from[first] = letter;
            into[into.size() - dud::platform::fileNameOf(into).size()] = letter;
            if (!m_F_b_CopyFile(from.c_str(), into.c_str(), keepGoing, true) ||
                !m_F_b_CopyFile(indexOf(from).c_str(), indexOf(into).c_str(), keepGoing, true))
                return false;
        }
        // Stored relative to the backup folder, with backslashes, as "\ch1\a\b\c.mp4". A later
        // backup made from this one finds the file through the relative branch above.
        std::string stored = "/" + flat + rest;
        std::replace(stored.begin(), stored.end(), '/', '\\');
        target.m_S_AddRecord(stored.c_str(), row.nChannel, row.stStart, row.stEnd, row.nType);
    }
    target.m_S_Close();
    fs::remove(newDb, ec);
    return true;
}

bool CPBBackup::m_F_b_CopyPlayer(const char* languageDll) {
    const std::string package = m_strPackageFolder.empty() ? dud::drumlet::playerPackageFolder() : m_strPackageFolder;
    // Without the package the copy would leave only "Lang.ini": a medium that cannot play.
    std::error_code ec;
    const bool complete = fs::is_regular_file(fs::path(package) / dud::drumlet::kPlayerProgram, ec);
    if (!complete)
        note("The player package " + package + " is missing: the player was not copied.");
    else if (m_strPackageFolder.empty())
        CRecordFn::m_S_CopyPlayerExe(m_strDestination.c_str(), languageDll, nullptr);
    else
        dud::drumlet::copyPlayerPackage(m_strPackageFolder, m_strDestination.c_str(), languageDll, nullptr);
    // Written even when the package is missing, though the result is then false. Notes are
    // appended, so the report of a preceding m_F_b_Run is kept.
    dud::oskavel::IniFile lang(m_strDestination + "/Lang.ini");
    lang.setValue("Player", "Device", m_strHostFolder);
    if (!lang.save()) {
        note("Cannot write " + lang.path() + ".");
        return false;
    }
    return complete;
}

} // namespace MyLib
