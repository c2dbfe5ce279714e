// The recording readers refuse a path that names no regular file: a recording's file opened in
// the readers' and the repair's ways, and a catalogue a recording folder names.

#include <drumlet/CMyFile.h>
#include <drumlet/CRecordProfile.h>

#include <testsupport/NotAFileCases.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>

using dud::test::PathReader;

namespace {

PathReader myFile(const char* name, unsigned flags) {
    return {name, [flags](const std::string& path) -> std::optional<std::string> {
                MyLib::CMyFile file;
                if (file.m_F_b_Open(path.c_str(), flags, true) != 0)
                    return std::nullopt;
                return "";
            }};
}

} // namespace

TEST(NotAFile, EveryRecordingReaderRefusesIt) {
    // A catalogue is found by its name in a recording folder: a link of that name to the path.
    const std::string catalogue = dud::test::tempDir() + "/CH000/v_fileindex";
    const std::vector<PathReader> readers = {
        myFile("CMyFile for reading", MyLib::CMyFile::kReadShared),
        myFile("CMyFile for the repair", MyLib::CMyFile::kExisting),
        myFile("CMyFile for a new file", MyLib::CMyFile::kNewFile),
        {"a catalogue",
         [catalogue](const std::string& path) -> std::optional<std::string> {
             std::filesystem::create_directories(std::filesystem::path(catalogue).parent_path());
             std::filesystem::remove(catalogue);
             std::filesystem::create_symlink(path, catalogue);
             std::vector<std::string> names;
             MyLib::CRecordProfile::m_S_GetFileNemeFormIndex(catalogue.c_str(), 0, UINT64_MAX, "1111", names);
             if (!names.empty())
                 return std::nullopt;
             return "";
         },
         [catalogue](const std::string&) { return catalogue; }},
    };
    dud::test::checkRefusesWhatIsNoFile(dud::test::tempDir() + "/not-a-file", readers);
}
