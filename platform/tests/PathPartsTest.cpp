/*
 * Checks how a path is cut into folder, parent and file name, and which names may stand as a
 * single entry of a folder. Both tests walk a table of cases and print the offending string on a
 * mismatch.
 */
#include <platform/PathParts.h>

#include <gtest/gtest.h>

#include <string>

using namespace dud::platform;

// The folder keeps its closing slash and the parent drops one slash, so "a//b" gives "a//" and
// "a/". At the root nothing is dropped: both stay "/".
TEST(PathParts, SplitsAtTheLastSlash) {
    const struct {
        std::string path;
        std::string name;
        std::string folder;
        std::string parent;
    } cases[] = {
        {"/home/u/DUD/system.xml", "system.xml", "/home/u/DUD/", "/home/u/DUD"},
        {"rel/file", "file", "rel/", "rel"},
        {"file", "file", "", ""},
        {"", "", "", ""},
        {"/top", "top", "/", "/"},
        {"/", "", "/", "/"},
        {"a/b/", "", "a/b/", "a/b"},
        {"a//b", "b", "a//", "a/"},
        {"C:\\x\\y.avi", "C:\\x\\y.avi", "", ""},   // a backslash is an ordinary character
        {"/r/20140730/CH004/V0001.dat", "V0001.dat", "/r/20140730/CH004/", "/r/20140730/CH004"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(parentFolderOf(c.path), c.parent) << c.path;
        // Folder and name always give the path back.
        EXPECT_EQ(folderOf(c.path) + fileNameOf(c.path), c.path) << c.path;
    }
}

TEST(PathParts, APlainFileNameIsOneEntryOfItsFolder) {
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"lang_eng.xml", true},
        {"lang..de.xml", true},   // dots inside a name lead nowhere
        {"..lang", true},
        {".hidden", true},
        {"a:b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"/", false},
        {"a/b", false},
        {"../lang_de.xml", false},
        {"/etc/passwd", false},
        {"lang/", false},
        {"a\\b", false},
        {"..\\lang_de.xml", false},
        {std::string("lang_de.xml\0x", 13), false},   // cut short at the NUL
    };
    // The last name needs its explicit length of 13, which counts 11 characters, the NUL and the
    // x; otherwise it would be the plain "lang_de.xml".
    for (const auto& c : cases)
        EXPECT_EQ(isPlainFileName(c.name), c.plain) << '"' << c.name << '"';
}
