/*
 * Copies a player package to a destination folder, or only lists its files, and writes a
 * "Lang.ini" there with the language library and the screen layouts from the settings. The package
 * folder comes from the "pbcopy" INI entry.
 */
#include <drumlet/CRecordFn.h>

#include <oskavel/IniFile.h>
#include <oskavel/MyFunc.h>
#include <oskavel/MyReg.h>
#include <sarnoth/CMyRegKey.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace dud::drumlet {

namespace fs = std::filesystem;

namespace {
// The counts in the settings are written outside this system: a package carries at most the
// layouts "Quad%02d" can name, and the panes "Rect%03d" can.
constexpr unsigned long kMostLayouts = 100;
// Three digits name "Rect000" to "Rect999", which makes 1000 panes.
constexpr unsigned long kMostPanes = 1000;
} // namespace

std::string playerPackageFolder() {
    MyLib::INI ini;
    MyLib::g_S_GetINI("pbcopy", &ini);
    return ini.m_strFile;
}

void copyPlayerPackage(const std::string& packageFolder, const char* destination, const char* languageDll,
                       std::string* listResult) {
    if (!destination)
        return;
    std::string dest = destination;
    // A lone "/" is kept, as stripping it would leave an empty path.
    while (dest.size() > 1 && dest.back() == '/')
        dest.pop_back();
    MyLib::g_F_n_CreateDirectorys((dest + "/").c_str());
    std::string package = packageFolder;
    while (package.size() > 1 && package.back() == '/')
        package.pop_back();
    std::vector<std::string> files;
    MyLib::g_S_EnumerateFiles(package.c_str(), "*", files, true);

    oskavel::IniFile ini(dest + "/Lang.ini");
    // With listResult the files are only named in the INI, along with the package prefix, and the
    // caller gets the INI's path. Otherwise they are copied.
    if (listResult) {
        for (size_t n = 0; n < files.size(); ++n)
            ini.setValue("Player", "path" + std::to_string(n), files[n]);
        ini.setValue("Player", "Count", std::to_string(files.size()));
        ini.setValue("Player", "replace", package);
        *listResult = ini.path();
    } else {
        for (const std::string& file : files) {
            // Swaps the package prefix for the destination: "/pkg/bin/a" becomes dest + "/bin/a".
            // This needs the trailing separators gone from package; the min keeps substr from
            // throwing on a shorter path.
            const std::string target = dest + file.substr(std::min(package.size(), file.size()));
            std::error_code ec;
            // An error here is overwritten by copy_file, which then fails itself for want of the
            // folder and gets reported.
            fs::create_directories(fs::path(target).parent_path(), ec);
            fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
            if (ec)
                MyLib::g_S_Debug("Player package: %s not copied: %s", file.c_str(), ec.message().c_str());
        }
    }
    ini.setValue("Lang", "Dll", languageDll ? languageDll : "");

    const MyLib::CMyRegKey reg;
    const unsigned long counted = reg.m_F_n_ReadDWORD("Quad", "count", 0);
    const unsigned long layouts = std::min(counted, kMostLayouts);
    if (layouts < counted)
        MyLib::g_S_Debug("Player package: the settings count %lu layouts; the first %lu are copied", counted, layouts);
    // The limited count is stored, so it matches the layout sections written below.
    ini.setValue("Quad", "count", std::to_string(layouts));
    for (unsigned long n = 0; n < layouts; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "Quad\\Quad%02lu", n);
        std::string last;
        // "Num" must stay last in this list, because its text is left in last as the fallback for
        // "Cam".
        for (const char* value : {"Row", "Col", "Num"}) {
            last = std::to_string(reg.m_F_n_ReadDWORD(key, value, 0));
            ini.setValue(key, value, last);
        }
        const unsigned long rects = reg.m_F_n_ReadDWORD(key, "Num", 0);
        if (rects > kMostPanes)
            MyLib::g_S_Debug("Player package: the settings count %lu panes in %s; the first %lu are copied", rects, key,
                             kMostPanes);
        for (unsigned long r = 0; r < rects && r < kMostPanes; ++r) {
            char name[16];
            std::snprintf(name, sizeof name, "Rect%03lu", r);
            ini.setValue(key, name, reg.m_F_s_ReadSZ(key, name, "-1,-1"));
        }
        // Read into the text that held "Num": stored packages carry "Num" again when "Cam" is missing.
        reg.m_S_ReadSZ(key, "Cam", last);
        ini.setValue(key, "Cam", last);
    }
    ini.save();
}

} // namespace dud::drumlet

namespace MyLib {

void CRecordFn::m_S_CopyPlayerExe(const char* destination, const char* languageDll, std::string* listResult) {
    dud::drumlet::copyPlayerPackage(dud::drumlet::playerPackageFolder(), destination, languageDll, listResult);
}

} // namespace MyLib
