/*
 * Runs the recorder object's OnMenuSystemManagement against a fake recorder, checking the texts of
 * the sheet it opens and the saving of the recorder's configuration to a file. The menu entry
 * blocks while its dialogs are up, so a test first calls start(), then queues its answers in the
 * answerer in the order the dialogs will come, and only then calls the entry. Once it returns,
 * pending() must be 0, and the fake's request log and the test's temporary folder show what was
 * really sent and written.
 */
#include "SetupPageFixture.h"

#include <devices/CDlgSetupPageSystemManagement.h>

#include <testsupport/TestEnvironment.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace dud::test {
namespace {

const QString kCaption = QStringLiteral("System Management");
const QString kSaveAs = QStringLiteral("Save As");
// Used both as the name of the file the fake serves and as the argument of --path-status, so it
// has no leading slash. The path decoded from a request does have one, as the check in the Backups
// test shows.
constexpr char kBackup[] = "cgi-bin/backup.cgi";

// 1000 bytes of every value, zeros included.
std::string configurationBytes() {
    std::string bytes(1000, '\0');
    // 7 and 256 have no common factor, so the values run through all 256 before they repeat: index
    // 0 gives 0, index 37 gives 259 % 256 = 3. The zeros would expose a body handled as a
    // zero-terminated string, and bytes such as 10 and 13 one written in text mode.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7) % 256);
    return bytes;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A file that is missing or cannot be opened reads as empty, so a comparison with the 1000
    // expected bytes fails in the test instead of needing a separate check.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The recorder object of a fake recorder with the product's sheets registered; the sheet is run
// through the recorder object's second menu entry.
class SystemManagement : public SetupRecorderTest {
protected:
    // Hides the base start() and must run first in each test. An ASSERT leaves only the function
    // it stands in, so the base call is wrapped to stop here as well when the fake or the recorder
    // object did not come up.
    void start(const std::vector<std::string>& fakeArgs = {}) {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(SetupRecorderTest::start(fakeArgs));
        // The file is put even when the arguments make the fake answer this path with an error, so
        // in that case the status alone decides the outcome.
        fake.putFile(kBackup, configurationBytes());
        devices::registerSetupPages();
    }

    // Presses Backup once the sheet is up; the steps after it answer what comes.
    void pressBackup() {
        // Only queues the step: nothing is pressed until the menu entry shows the sheet. The
        // caption is matched, so the same sheet can be answered again later by
        // thenCancelTheSheet().
        answerer.expectDialog(kCaption, [](QDialog* sheet) {
            auto* backup = sheet->findChild<QPushButton*>("Backup");
            ASSERT_NE(backup, nullptr);
            // Queued: this step's own poll must end before the dialogs of the backup come.
            QTimer::singleShot(0, backup, [backup] { QTest::mouseClick(backup, Qt::LeftButton); });
        });
    }
    // Chooses `name` in the Save As dialog (relative to the test's folder) and takes it.
    void saveAs(const QString& name, bool force = false) {
        // Queues the answer to the file dialog, which also checks how the dialog was set up: the
        // cfg suffix, the single filter and no overwrite question of its own. The captures are by
        // value because the step runs after this method has returned.
        answerer.expectDialog(kSaveAs, [this, name, force](QDialog* d) {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            ASSERT_NE(dialog, nullptr);
            // Read before selectFile() below changes it, so it holds the name the dialog proposed.
            // value(0) gives an empty string for an empty list instead of failing.
            offered = dialog->selectedFiles().value(0);
            EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("cfg"));
            EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("CFG Files (*.cfg)")});
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            dialog->setDirectory(dir.path());
            dialog->selectFile(name);
            // A folder's name would only open the folder; force it the way a race would.
            if (force)
                d->done(QDialog::Accepted);
            else
                d->accept();
        });
    }
    void thenCancelTheSheet() {
        // The sheet is still open after the backup and must be ended, or the menu entry would not
        // return. The final true is passed where a step meets a dialog that an earlier step has
        // already handled. The button is found by its object name, "2".
        answerer.expectDialog(
            kCaption, [](QDialog* sheet) { QTest::mouseClick(sheet->findChild<QPushButton*>("2"), Qt::LeftButton); },
            true);
    }
    // The requests the fake saw, by path.
    std::vector<std::string> paths() const {
        // Keeps the order of arrival and repeats, so comparing the whole list also proves that no
        // further request was made.
        std::vector<std::string> out;
        for (const std::string& raw : fake.requests())
            out.push_back(decodeRequest(raw).path);
        return out;
    }

    // Removed with its content when the test object goes, so each test begins with an empty
    // folder. start() checks that it could be created.
    QTemporaryDir dir;
    // Filled by the step of saveAs() and read after the menu entry has returned. It stays empty
    // when the file dialog never came, which makes the check of its ending fail.
    QString offered;
};

QStringList tabLabels(const QTabWidget* tabs) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

TEST_F(SystemManagement, TheMenuOpensTheSixPagesWithTheirTextsAndOKSendsNothing) {
    start();
    // Set inside the step and checked after the menu entry returns, to tell a sheet that was
    // examined from one that never appeared.
    bool seen = false;
    answerer.expectDialog(kCaption, [&](QDialog* d) {
        seen = true;
        auto* sheet = dynamic_cast<CDlgSetupPageSystemManagement*>(d);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(tabLabels(sheet->tabControl()),
                  (QStringList{"System Management", "Disk Management", "Snapshot", "Enent Snapshot", "Samba Server",
                               "Joystick"}));
        EXPECT_EQ(sheet->tabControl()->currentIndex(), 0);
        EXPECT_EQ(sheet->okButton()->text(), QStringLiteral("OK"));
        EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("Cancel"));
        // Each page's texts, by the object name of the control.
        const std::vector<std::vector<std::pair<const char*, const char*>>> texts = {
            {{"LabelInputGain", "Input Gain : "}, {"LabelBackupSetting", "Backup Setting : "},
             {"FactoryDefaultSetting", "Factory Default Setting"}, {"Browser", "Browser"}, {"GroupImage", ""}},
            {},
            {{"LabelStartTime", "Start Time : "}, {"GroupDestinationSnapshotPreview", ""}, {"DeleteDestination", "Delete"}},
            {{"LabelEventType", "Event Type : "}, {"LabelInfoType", "Type : "}, {"LabelInfoTime", "Time : "},
             {"LabelDisplayCount", "DisplayCount 0"}, {"GroupEventSnapshot", ""}},
            {{"LabelIP", "IP Address : "}, {"Modify", "Modify"}, {"LabelAccount", "Account : "}},
            {{"LabelAxisZID", "Axis Z ID : "}, {"LabelButton12", "Button 12 : "}, {"LabelJoyStickModel", "JoyStick Model : "}},
        };
        // Each page is made current before its controls are looked up. The second page has an
        // empty list, so for it the loop checks only that it can be opened.
        for (int page = 0; page < 6; ++page) {
            sheet->setActivePage(page);
            for (const auto& [name, text] : texts[size_t(page)]) {
                QWidget* w = sheet->page(page)->findChild<QWidget*>(name);
                ASSERT_NE(w, nullptr) << page << " " << name;
                QString shown;
                if (auto* label = qobject_cast<QLabel*>(w))
                    shown = label->text();
                else if (auto* button = qobject_cast<QPushButton*>(w))
                    shown = button->text();
                // An empty expected text asks only that the control exists. The group controls
                // have such entries, since the code above reads text from labels and push buttons
                // alone.
                if (*text) {
                    EXPECT_EQ(shown.toStdString(), text) << page << " " << name;
                }
            }
        }
        // The title is read through the property system, so the test need not know the class of
        // the group control.
        EXPECT_EQ(sheet->findChild<QWidget*>("GroupEventSnapshot")->property("title").toString(),
                  QStringLiteral("Event Snapshot"));
        // Buttons without work do nothing: no request, no dialog.
        for (const char* name : {"FactoryDefaultSetting", "Restore", "Browser", "Upgrade", "Restart", "Default"})
            QTest::mouseClick(sheet->page(0)->findChild<QPushButton*>(name), Qt::LeftButton);
        // Clicked directly rather than queued as in pressBackup(), because OK is expected to end
        // the sheet without bringing up another dialog.
        QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    });
    embedded()->OnMenuSystemManagement();
    EXPECT_TRUE(seen);
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_TRUE(fake.requests().empty());
    // One caption in the whole list proves that none of the buttons clicked above opened a dialog
    // or box.
    EXPECT_EQ(answerer.seen(), (std::vector<QString>{kCaption}));
}

struct BackupCase {
    const char* name;
    // Extra arguments for the fake recorder; an empty list leaves its normal behaviour.
    std::vector<std::string> fakeArgs;
};

class Backups : public SystemManagement, public ::testing::WithParamInterface<BackupCase> {};

// The whole path of a backup: the button fetches the configuration, the file dialog takes a name,
// the file is written, and the sheet is still there to be cancelled. The chosen "nvr1" has no
// suffix, so the file must appear as nvr1.cfg.
TEST_P(Backups, TheFileHoldsExactlyTheBody) {
    start(GetParam().fakeArgs);
    pressBackup();
    saveAs(QStringLiteral("nvr1"));
    thenCancelTheSheet();
    embedded()->OnMenuSystemManagement();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_TRUE(offered.endsWith(QStringLiteral("Test.cfg"))) << offered.toStdString();
    // The default suffix is added, and the body alone is written.
    const QByteArray written = fileBytes(dir.filePath(QStringLiteral("nvr1.cfg")));
    EXPECT_EQ(written.toStdString(), configurationBytes());
    EXPECT_EQ(paths(), (std::vector<std::string>{"/cgi-bin/backup.cgi"}));
}

// Both replies must give the same 1000 bytes, so the download may not depend on the recorder
// stating a length. The names become part of the test names, where only letters, digits and
// underscores are allowed.
INSTANTIATE_TEST_SUITE_P(Replies, Backups,
                         ::testing::Values(BackupCase{"WithLength", {}},
                                           BackupCase{"WithoutLength", {"--fault", "no-length"}}),
                         [](const ::testing::TestParamInfo<BackupCase>& info) { return std::string(info.param.name); });

TEST_F(SystemManagement, AnExistingFileIsReplacedWithoutAQuestion) {
    start();
    const QString target = dir.filePath(QStringLiteral("old.cfg"));
    {
        // The inner block closes the file before the backup replaces it. Its 5000 bytes are longer
        // than the 1000 of the configuration, so writing over it without cutting it would leave a
        // tail of x that the comparison finds.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    pressBackup();
    saveAs(QStringLiteral("old.cfg"));
    thenCancelTheSheet();
    embedded()->OnMenuSystemManagement();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(fileBytes(target).toStdString(), configurationBytes());
}

TEST_F(SystemManagement, AFailedRequestIsToldAndNoDialogOpens) {
    start({"--path-status", kBackup, "404 Not Found"});
    pressBackup();
    answerer.expectBox(kError, QStringLiteral("The recorder did not send its configuration."));
    thenCancelTheSheet();
    embedded()->OnMenuSystemManagement();
    EXPECT_EQ(answerer.pending(), 0u);
    // The error box stands directly between the two appearances of the sheet, so no Save As dialog
    // came up for a reply that failed.
    EXPECT_EQ(answerer.seen(), (std::vector<QString>{kCaption, kError, kCaption}));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(SystemManagement, CancelInTheFileDialogWritesNothing) {
    start();
    pressBackup();
    answerer.expectDialog(kSaveAs, [](QDialog* d) { d->reject(); });
    thenCancelTheSheet();
    embedded()->OnMenuSystemManagement();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // The temporary folder would not show a file written under the proposed name, so the working
    // folder is looked at too.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("Test.cfg"))));
}

TEST_F(SystemManagement, ATargetThatCannotBeWrittenIsToldAndLeftAlone) {
    start();
    // A folder stands at the chosen name (permissions would not stop a test run as root).
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("taken.cfg/inside")));
    pressBackup();
    // With force the dialog ends as accepted although the name is a folder, so the failure arises
    // in the writing itself and not in the dialog's own check.
    saveAs(QStringLiteral("taken.cfg"), true);
    answerer.expectBox(kError, QStringLiteral("The configuration could not be saved to:\n") +
                                   QDir::toNativeSeparators(dir.filePath(QStringLiteral("taken.cfg"))));
    thenCancelTheSheet();
    embedded()->OnMenuSystemManagement();
    EXPECT_EQ(answerer.pending(), 0u);
    // The inner folder makes the target non-empty, and its survival shows that the failed save did
    // not remove or replace what stood there.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken.cfg/inside"))).isDir());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("taken.cfg")});
}

} // namespace
} // namespace dud::test
