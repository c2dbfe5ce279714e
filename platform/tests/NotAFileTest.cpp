// The regular-file rule and the platform's readers of a named path refuse a path that names no
// regular file, in every way of opening it.

#include <platform/BinaryFile.h>
#include <platform/RegularFile.h>

#include <testsupport/NotAFileCases.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

using dud::platform::BinaryFile;
using dud::platform::OpenedFile;
using dud::platform::OpenFor;
using dud::test::PathReader;

namespace {

PathReader opened(const char* name, OpenFor access) {
    return {name, [access](const std::string& path) -> std::optional<std::string> {
                const OpenedFile file = dud::platform::openRegularFile(path, access);
                if (file.outcome() == OpenedFile::Outcome::Opened)
                    return std::nullopt;
                return path + ": " + describe(file);
            }};
}

PathReader binaryFile(const char* name, BinaryFile::Mode mode) {
    return {name, [mode](const std::string& path) -> std::optional<std::string> {
                BinaryFile file;
                if (file.open(path, mode))
                    return std::nullopt;
                return "";
            }};
}

} // namespace

TEST(NotAFile, EveryWayOfOpeningANamedPathRefusesIt) {
    const std::vector<PathReader> readers = {
        opened("openRegularFile for reading", OpenFor::Read),
        opened("openRegularFile for reading and writing", OpenFor::ReadWrite),
        opened("openRegularFile creating", OpenFor::ReadWriteCreate),
        {"readRegularFile",
         [](const std::string& path) -> std::optional<std::string> {
             const dud::platform::WholeFile file = dud::platform::readRegularFile(path);
             if (file.outcome == dud::platform::WholeFile::Outcome::Read)
                 return std::nullopt;
             return path + ": " + describe(file);
         }},
        binaryFile("BinaryFile read only", BinaryFile::Mode::ReadOnly),
        binaryFile("BinaryFile read and write", BinaryFile::Mode::ReadWriteExisting),
        binaryFile("BinaryFile emptied", BinaryFile::Mode::ReadWriteEmptied),
        binaryFile("BinaryFile kept", BinaryFile::Mode::ReadWriteKept),
    };
    dud::test::checkRefusesWhatIsNoFile(dud::test::tempDir() + "/not-a-file", readers);
}
