#pragma once
// The folder-tree cases both families' creators (CSFunc::s_F_n_CreateDirectorys and
// MyLib::g_F_n_CreateDirectorys) must answer alike: every part before the last is a folder; the
// last is a file name when it holds a '.', a leading one too, unless a '/' ends the path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace dud::test {

// Runs every case under `base` (an empty folder) through `create`.
inline void checkFolderTrees(const std::string& base, const std::function<int(const std::string&)>& create) {
    namespace fs = std::filesystem;
    struct Case {
        const char* path;                  // below `base`
        int result;
        std::vector<const char*> folders;  // there afterwards
        const char* absent;                // not there afterwards (nullptr: nothing to check)
    };
    std::ofstream(base + "/plain") << "x";
    const Case cases[] = {
        {"/a/b/file.txt", 1, {"/a/b"}, "/a/b/file.txt"},
        {"/a.b/c", 1, {"/a.b/c"}, nullptr},
        {"/e.f/g/h", 1, {"/e.f/g/h"}, nullptr},
        {"/.hidden/d", 1, {"/.hidden/d"}, nullptr},
        {"/k/.cfg", 1, {"/k"}, "/k/.cfg"},
        {"/G001_Lobby_2.0/", 1, {"/G001_Lobby_2.0"}, nullptr},
        {"/N/192.168.1.10/", 1, {"/N/192.168.1.10"}, nullptr},
        {"/m/.cfg/", 1, {"/m/.cfg"}, nullptr},
        {"/new/DUD_Data/", 1, {"/new/DUD_Data"}, nullptr},
        {"/a", 1, {"/a"}, nullptr},   // already there
        {"/plain/sub", 0, {}, "/plain/sub"},
        {"/plain/sub/", 0, {}, "/plain/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(create(base + c.path), c.result);
        for (const char* folder : c.folders)
            EXPECT_TRUE(fs::is_directory(base + folder)) << folder;
        if (c.absent) {
            EXPECT_FALSE(fs::exists(base + c.absent));
        }
    }
}

} // namespace dud::test
