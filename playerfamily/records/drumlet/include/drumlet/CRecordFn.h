#pragma once
// Static recording utilities: repair of data files that were never closed (".img1" with end
// time 0), the passes that find them (today's day folder, or every older one), and deletion of
// a data file with its companions. Stateless; any thread.

#include <drumlet/RecordFormats.h>

#include <string>
#include <vector>

namespace MyLib {

class DRUMLET_EXPORT CRecordFn {
public:
    // Rebuilds the key-frame index and the header's end time, writes the header back and notes
    // "Fix <path>" (code 7). The header comes out as repaired; it stays as it was when the data
    // file cannot be opened (in use by its writer, or missing) or the index cannot be created.
    static void m_S_FixRecord(const char* path, FILE_HEADER& header);
    // Deletes the file, its companions (".img"/".dat", or ".timg"/".tdat") and the folders left
    // empty; true unless a delete failed for another reason than a missing file.
    static bool m_F_n_DelFile(const char* path);
    // Repairs, catalogues and renames every "*.img1" of today's (UTC) day folders.
    static void m_S_FindImg1AndFixOnlyToday(std::vector<std::string>& roots);
    // The same for every older day folder (eight digits, optionally followed by "UTC").
    static void m_S_FindImg1AndFixBeforeToday(std::vector<std::string>& roots);
    // Prepares the player package in `destination`: copies the files of the package folder
    // ("pbcopy" beside the program) there, or with `listResult` only lists them in
    // "<destination>/Lang.ini" and returns that file's path; either way writes the language
    // library and the user's layouts (registry "Quad") into "Lang.ini". Failures are ignored.
    static void m_S_CopyPlayerExe(const char* destination, const char* languageDll, std::string* listResult);
};

} // namespace MyLib

namespace dud::drumlet {
// m_S_FixRecord with its outcome: false when nothing was repaired.
DRUMLET_EXPORT bool fixRecord(const char* path, MyLib::FILE_HEADER& header);
// m_F_n_DelFile.
DRUMLET_EXPORT bool delFile(const char* path);
// The two passes with "today" given as yyyymmdd (UTC).
// The player package folder beside the program ("pbcopy"), as m_S_CopyPlayerExe copies it.
DRUMLET_EXPORT std::string playerPackageFolder();
// The player program's file name inside the package.
inline constexpr char kPlayerProgram[] = "Player";
// m_S_CopyPlayerExe from a given package folder.
DRUMLET_EXPORT void copyPlayerPackage(const std::string& packageFolder, const char* destination,
                                      const char* languageDll, std::string* listResult);
DRUMLET_EXPORT void findImg1AndFix(std::vector<std::string>& roots, int todayYmd, bool onlyToday);
} // namespace dud::drumlet
