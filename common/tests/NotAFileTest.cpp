// The file reader and writer refuses a path that names no regular file in each of its open types.

#include <common/CFileRW.h>

#include <testsupport/NotAFileCases.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

using dud::test::PathReader;

namespace {

// Adapts one open type to the shared cases' reader form; `type` is captured by value because the
// lambda runs after this function has returned.
PathReader fileRW(const char* name, int type) {
    return {name, [type](const std::string& path) -> std::optional<std::string> {
                CFileRW file;
                // Zero is the only result taken as opened; any other becomes nullopt, the refusal.
                if (file.m_F_n_Open(path.c_str(), type) != 0)
                    return std::nullopt;
                // Nothing is read: an empty but present string only tells that the open succeeded.
                return "";
            }};
}

} // namespace

TEST(NotAFile, EveryOpenTypeRefusesIt) {
    // The list is written by hand, so a further open type is covered only once it has its own
    // entry here.
    dud::test::checkRefusesWhatIsNoFile(dud::test::tempDir() + "/not-a-file",
                                        {
                                            fileRW("CFileRW read only", CFileRW::emVal_ReadOnly),
                                            fileRW("CFileRW read and write", CFileRW::emVal_ReadWrite),
                                            fileRW("CFileRW create always", CFileRW::emVal_CreateAlways),
                                            fileRW("CFileRW open always", CFileRW::emVal_OpenAlways),
                                        });
}
