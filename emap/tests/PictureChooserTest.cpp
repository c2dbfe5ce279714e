// The map picture chooser: the file dialog as the operator sees it, and the seam tests script.
#include <emap/PictureChooser.h>

#include <testsupport/ModalAnswerer.h>

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

class PictureChooserTest : public ::testing::Test {
protected:
    // An empty function takes the scripted chooser away after each test. Left in place, it would
    // answer later calls through references to locals that no longer exist.
    void TearDown() override { emap::setPictureChooser({}); }
};

TEST_F(PictureChooserTest, FileDialogOffersBitmapsAndJpegsAndGivesTheFullPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("hall.jpg"));
    // The dialog is in ExistingFile mode, so the picture has to be on disk before it can be
    // accepted; an empty file is enough.
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const bool accept : {true, false}) {
        ModalAnswerer answerer;
        QStringList filters;
        bool nonNative = false;
        bool existingOnly = false;
        // Registered first because choosePicture blocks until the dialog closes. The dialog's
        // settings are copied out here and checked after the call.
        answerer.expectDialog(QStringLiteral("Open"), [&](QDialog* d) {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
            existingOnly = dialog->fileMode() == QFileDialog::ExistingFile;
            if (accept) {
                // Switches to the JPEG filter, as the bitmap filter offered first does not match
                // hall.jpg.
                dialog->selectNameFilter(filters.value(1));
                dialog->setDirectory(dir.path());
                dialog->selectFile(picture);
                // accept() is protected in QFileDialog, so the slot is called by name.
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        const QString chosen = emap::choosePicture(nullptr);
        // Nothing pending means that the dialog did come up and was answered.
        EXPECT_EQ(answerer.pending(), 0u);
        EXPECT_EQ(filters, (QStringList{QStringLiteral("BMP Files (*.bmp)"), QStringLiteral("JPEG Files (*.jpg)")}));
        EXPECT_TRUE(nonNative);
        EXPECT_TRUE(existingOnly);
        EXPECT_EQ(chosen, accept ? picture : QString()) << "accept " << accept;
    }
}

TEST_F(PictureChooserTest, AScriptedChooserAnswersWithoutADialog) {
    QWidget owner;
    QWidget* asked = nullptr;
    emap::setPictureChooser([&](QWidget* w) {
        asked = w;
        return QStringLiteral("/maps/site.bmp");
    });
    ModalAnswerer answerer;   // any dialog would fail the test
    EXPECT_EQ(emap::choosePicture(&owner), QStringLiteral("/maps/site.bmp"));
    // The scripted function must receive the same owner widget that was passed to choosePicture.
    EXPECT_EQ(asked, &owner);
}

} // namespace
} // namespace dud::test
