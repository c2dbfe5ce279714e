// Screens and the folder chooser, on Qt's offscreen platform with two screens side by side.
#include <common/CSFunc.h>
#include <common/WindowPlacement.h>

#include <testsupport/ModalAnswerer.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include "BuildPaths.h"

namespace {
// Before the test main makes the application object.
const bool kScreens = [] {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TUNDREL_TEST_DATA "/screens.json", 1);
    return true;
}();
} // namespace

TEST(CSFuncScreen, ScreenRectanglesByNumber) {
    ASSERT_TRUE(kScreens);
    RECT r;
    EXPECT_EQ(CSFunc::s_F_n_GetScreenRectByID(0, r), 1);
    EXPECT_EQ(r, (RECT {0, 0, 1280, 720}));
    EXPECT_EQ(CSFunc::s_F_n_GetScreenRectByID(1, r), 1);
    EXPECT_EQ(r, (RECT {1280, 0, 3200, 1080}));
    const RECT before = r;
    EXPECT_EQ(CSFunc::s_F_n_GetScreenRectByID(2, r), 0);
    EXPECT_EQ(r, before);
}

TEST(CSFuncScreen, WindowIsPlacedOnTheScreenThatHoldsACornerElseTheDesktop) {
    struct Case { QRect geometry; RECT want; };
    const Case cases[] = {
        {QRect(100, 100, 300, 200), RECT {0, 0, 1280, 720}},
        {QRect(2000, 500, 300, 200), RECT {1280, 0, 3200, 1080}},
        {QRect(1200, 800, 300, 200), RECT {1280, 0, 3200, 1080}},   // only a corner on screen 1
        {QRect(5000, 5000, 100, 100), RECT {0, 0, 3200, 1080}},
    };
    for (const Case& c : cases) {
        QWidget w;
        w.setGeometry(c.geometry);
        RECT r;
        CSFunc::s_S_GetWndPlacedScreenRect(&w, r);
        EXPECT_EQ(r, c.want) << c.geometry.x() << "," << c.geometry.y();
    }
}

TEST(CSFuncScreen, FolderChooserGivesTheChosenFolderOrNothing) {
    const QString folder = QString::fromStdString(dud::test::tempDir()) + "/picked";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (bool accept : {true, false}) {
        bool seen = false;
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            EXPECT_EQ(dialog->windowTitle(), "Pick one");
            EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));   // no new-folder button
            if (accept) {
                dialog->setDirectory(folder);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        const std::string got = CSFunc::s_F_s_GetFolder("Pick one", nullptr, dud::test::tempDir(), "", false);
        EXPECT_TRUE(seen);
        EXPECT_EQ(got, accept ? folder.toStdString() : std::string());
    }
}

// A folder typed into the chooser's edit box, then Return: that folder, made when it is new and
// the caller allows it, or refused in the caller's words with the chooser left open. Nothing
// else appears in the folder the chooser was showing.
TEST(CSFuncScreen, ATypedFolderIsTheOneChosenMadeOrRefused) {
    const QString base = QString::fromStdString(dud::test::tempDir()) + "/typed";
    ASSERT_TRUE(QDir().mkpath(base + "/there"));
    {
        QFile file(base + "/a-file");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const CSFunc::FolderTexts texts {"Kein Ordner:", "Nicht angelegt:", "Eine Datei:"};
    struct Case {
        const char* name;
        QString typed;
        bool mayMake;
        QString chosen;    // empty: refused with `message` followed by the path
        QString message;
    };
    const Case cases[] = {
        {"an existing folder's path", base + "/there", false, base + "/there", {}},
        {"an existing folder's name", "there", false, base + "/there", {}},
        {"a path with a slash at its end", base + "/there/", true, base + "/there", {}},
        {"a new folder", base + "/new", true, base + "/new", {}},
        {"a new folder below a new one", base + "/deep/er", true, base + "/deep/er", {}},
        {"a new folder where none may be made", base + "/not-made", false, {}, "Kein Ordner:"},
        {"a file", base + "/a-file", true, {}, "Eine Datei:"},
        {"a file where no folder may be made", "a-file", false, {}, "Eine Datei:"},
        {"a folder below a file", base + "/a-file/sub", true, {}, "Nicht angelegt:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        dud::test::ModalAnswerer answerer;
        answerer.expectDialog("Pick one", [&](QDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            // As for a person typing: the chooser active, the edit box holding the focus.
            QApplication::setActiveWindow(dialog);
            edit->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, dud::test::kHangMs));
            QTest::keyClicks(edit, c.typed);
            // Return once this step is over, so that the answerer takes a message box it brings.
            QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
        });
        if (!c.message.isEmpty()) {
            const QString path = QDir::cleanPath(c.typed.startsWith('/') ? c.typed : base + "/" + c.typed);
            answerer.expectBox("Pick one", c.message + "\n" + path);
            answerer.expectDialog("Pick one", [](QDialog* dialog) { dialog->reject(); }, true);
        }
        const std::string got = CSFunc::s_F_s_GetFolder("Pick one", nullptr, base.toStdString(), "", c.mayMake, texts);
        EXPECT_EQ(answerer.pending(), 0u);
        EXPECT_EQ(got, c.chosen.toStdString());
        QStringList after = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (!c.chosen.isEmpty() && !before.contains(QFileInfo(c.chosen).fileName()) && c.chosen.startsWith(base + "/"))
            after.removeOne(c.chosen.mid(base.size() + 1).section('/', 0, 0));
        EXPECT_EQ(after, before) << "only the chosen folder may be new";
    }
}

// A window is shrunk to its monitor (below the minimum its layout asks for only where the monitor
// is smaller) and moved inside it; its monitor is its parent's, else the one holding its centre.
// A size the program fixes stays (the window is only moved), a place it fixes too, and a window
// over its whole monitor is the program's own full screen.
TEST(CSFuncScreen, WindowIsPlacedWhollyInsideItsMonitor) {
    ASSERT_TRUE(kScreens);
    enum Fix { None, FixedSize, KeptSize, KeptWhole };
    struct Case {
        const char* name;
        QRect before;
        QSize minimum;     // the window's own, or with `byLayout` its layout's
        bool byLayout;
        bool parentOnSecond;
        QRect want;
        Fix fix = None;
    };
    const Case cases[] = {
        {"fits", QRect(10, 0, 1024, 720), {}, false, false, QRect(10, 0, 1024, 720)},
        {"too tall", QRect(0, 0, 1280, 800), {}, false, false, QRect(0, 0, 1280, 720)},
        {"past the bottom of the second", QRect(1300, 500, 800, 600), {}, false, false,
         QRect(1300, 480, 800, 600)},
        {"centre on the second, edge on the first", QRect(1000, 100, 800, 600), {}, false, false,
         QRect(1280, 100, 800, 600)},
        {"larger than the second", QRect(1500, 0, 3000, 2000), {}, false, false, QRect(1280, 0, 1920, 1080)},
        {"own minimum wider than the first", QRect(100, 0, 1000, 500), {1400, 500}, false, false,
         QRect(0, 0, 1400, 500)},
        {"minimum above the window's size", QRect(100, 0, 600, 300), {800, 400}, false, false, QRect(100, 0, 800, 400)},
        {"layout's minimum wider than the first", QRect(100, 0, 1000, 500), {1400, 500}, true, false,
         QRect(0, 0, 1280, 500)},
        {"a dialog of a window on the second", QRect(0, 0, 2000, 500), {}, false, true,
         QRect(1280, 0, 1920, 500)},
        {"a fixed size taller than the first", QRect(100, 100, 712, 800), {}, false, false, QRect(100, 0, 712, 800),
         FixedSize},
        {"a kept size over a layout's wider minimum", QRect(-200, 100, 1400, 500), {1400, 500}, true, false,
         QRect(0, 100, 1400, 500), KeptSize},
        {"a kept size and place past the edge", QRect(600, 100, 1024, 768), {}, false, false,
         QRect(600, 100, 1024, 768), KeptWhole},
        {"over the whole second", QRect(1280, 0, 1920, 1080), {}, false, false, QRect(1280, 0, 1920, 1080)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.setGeometry(2000, 200, 400, 300);
        QWidget window(c.parentOnSecond ? &parent : nullptr, c.parentOnSecond ? Qt::Dialog : Qt::Window);
        if (c.minimum.isValid() && c.byLayout) {
            auto* content = new QWidget(&window);
            content->setMinimumSize(c.minimum);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(content);
        } else if (c.minimum.isValid()) {
            window.setMinimumSize(c.minimum);
        }
        window.setGeometry(c.before);
        if (c.fix == FixedSize)
            window.setFixedSize(c.before.size());
        else if (c.fix == KeptSize)
            dud::common::keepFixed(&window, dud::common::Fixed::Size);
        else if (c.fix == KeptWhole)
            dud::common::keepFixed(&window, dud::common::Fixed::SizeAndPlace);
        dud::common::placeOnScreen(&window);
        EXPECT_EQ(window.frameGeometry(), c.want);
    }
}

// Once asked for, every window and dialog is placed as it is shown and again when the program
// grows it while shown (a page filling its sheet); a tool window keeps the place it is given.
// Last in this file: the placement stays for the rest of the run.
TEST(CSFuncScreen, EveryWindowIsPlacedAsItIsShownAndAsItGrows) {
    ASSERT_TRUE(kScreens);
    dud::common::placeEveryWindowOnScreen();
    dud::common::placeEveryWindowOnScreen();   // a second call adds nothing
    QWidget owner;
    owner.setGeometry(100, 100, 400, 300);
    // The offscreen platform gives a shown window a frame: what must hold is that the frame lies
    // inside the first monitor, at the size the window keeps.
    const QRect first(0, 0, 1280, 720);
    struct Case {
        const char* name;
        Qt::WindowType type;
        QRect before;
        QSize want;
        bool placed;
    };
    const Case cases[] = {
        {"a window", Qt::Window, QRect(900, 500, 600, 400), QSize(600, 400), true},
        {"a dialog", Qt::Dialog, QRect(0, 0, 1300, 400), QSize(1280 - 4, 400), true},
        {"a tool window", Qt::Tool, QRect(1200, 650, 300, 100), QSize(300, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window(&owner, c.type);
        window.setGeometry(c.before);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), c.want);
        if (c.placed)
            EXPECT_TRUE(first.contains(window.frameGeometry()));
        else
            EXPECT_EQ(window.geometry(), c.before);
    }
    // A sheet whose page fills it only once it is shown, wider than the first monitor.
    QWidget sheet(&owner, Qt::Dialog);
    auto* layout = new QVBoxLayout(&sheet);
    sheet.setGeometry(200, 100, 400, 300);
    sheet.show();
    QCoreApplication::processEvents();
    auto* page = new QWidget;
    page->setMinimumSize(1400, 200);
    layout->addWidget(page);
    layout->activate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.contains(sheet.frameGeometry()));
    EXPECT_EQ(sheet.frameGeometry().width(), 1280);
}
