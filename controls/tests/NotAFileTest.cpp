// The controls that load a picture file a person, a setting or a skin names refuse a path that
// names no regular file.

#include <controls/CImageButton_Base.h>
#include <controls/CLabel.h>
#include <controls/CPicture.h>

#include <testsupport/NotAFileCases.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>

using dud::test::PathReader;

namespace {

QString qt(const std::string& path) { return QString::fromStdString(path); }

} // namespace

TEST(NotAFile, EveryPictureLoaderRefusesIt) {
    // The button makes the names of its pictures itself: a skin folder of links to the path.
    const std::string skin = dud::test::tempDir() + "/skin";
    const std::vector<PathReader> readers = {
        {"CPicture",
         [](const std::string& path) -> std::optional<std::string> {
             CPicture picture;
             if (picture.Load(qt(path), false) || picture.m_Size != 0)
                 return std::nullopt;
             return "";
         }},
        {"CLabel",
         [](const std::string& path) -> std::optional<std::string> {
             CLabel label;
             label.m_S_LoadBitmap(qt(path), false, Qt::white);
             QSize size;
             label.m_S_GetBitmapSize(size);
             if (!size.isEmpty())
                 return std::nullopt;
             return "";
         }},
        {"CImageButton_Base",
         [skin](const std::string& path) -> std::optional<std::string> {
             std::filesystem::create_directories(skin);
             std::filesystem::remove(skin + "/B_Enable.png");
             std::filesystem::create_symlink(path, skin + "/B_Enable.png");
             CImageButton_Base button;
             button.m_S_Init(qt(skin), QStringLiteral("B"));
             return "";
         },
         [skin](const std::string&) { return skin + "/B_Enable.png"; }},
    };
    dud::test::checkRefusesWhatIsNoFile(dud::test::tempDir() + "/not-a-file", readers);
}
