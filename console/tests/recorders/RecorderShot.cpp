// Grabs the recorder dialogs for the documentation: the console's main frame logs in
// automatically over a configuration of several recorders and opens "NVR Management"; then Add
// opens the setting dialog, which synchronises with a fake embedded recorder (DudFakeNvr).
//   xvfb-run.sh 1280x800x24 env QT_QPA_PLATFORM=xcb
//     RecorderShot <build>/bin <out folder>
// writes recorder-dialogs-list.png and recorder-dialogs-setting.png.

#include "../ShotKit.h"

#include <console/CMainFrame.h>

#include "recorders/CNvrSettingDlg.h"

#include <consoleshared/CWinAES_DUD.h>
#include <fakenvr/FakeNvr.h>
#include <controls/CListCtrlEx.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The strings go into the XML unescaped, so they must not contain markup characters or quotes; an
// empty remark is fine, a null pointer is not.
struct Site {
    const char* name;
    const char* ip;
    int port;
    int cameras;
    const char* mac;
    const char* remark;
};

const Site kSites[] = {
    {"Head office", "192.168.10.20", 80, 16, "00:1A:2B:3C:4D:01", "Main building"},
    {"Warehouse", "192.168.20.5", 8080, 8, "00:1A:2B:3C:4D:02", "Loading bays"},
    {"Car park", "192.168.30.9", 80, 4, "00:1A:2B:3C:4D:03", ""},
    {"Shop front", "10.4.0.17", 81, 9, "00:1A:2B:3C:4D:04", "Street side"},
};

// Numbers recorders and cameras from 0 with three digits: the second entry of kSites becomes N001
// with port 8080 and cameras C000 to C007.
QString systemXml() {
    const QString password = QString::fromStdString(CWinAES_DUD::s_F_s_Encrypt("tessmor"));
    // Both values go in through one arg() call, so a percent sign in the first encrypted text
    // cannot be mistaken for the second placeholder.
    QString xml = QString("<root><System Language=\"lang_eng.xml\"/><Login Auto=\"1\" AutoUID=\"%1\" AutoPWD=\"%2\"/><NVR>")
                      .arg(QString::fromStdString(CWinAES_DUD::s_F_s_Encrypt("admin")), password);
    int n = 0;
    for (const Site& s : kSites) {
        // The recorder's UID is written plain while its PWD is encrypted, unlike the login above,
        // where both are encrypted.
        xml += QString::asprintf("<N%03d Name=\"%s\" Type=\"1\" DstType=\"0\" IP=\"%s\" HttpPort=\"%d\" RtspPort=\"554\" "
                                 "StreamType=\"1\" UID=\"admin\" PWD=\"%s\" MAC=\"%s\" Model=\"KX-16\" CamCount=\"%d\" "
                                 "Remark=\"%s\">",
                                 n, s.name, s.ip, s.port, qPrintable(password), s.mac, s.cameras, s.remark);
        // Element numbers start at 0 but the shown names at 1, so C000 is "Camera 1".
        for (int c = 0; c < s.cameras; ++c)
            xml += QString::asprintf("<C%03d Name=\"Camera %d\" Enable=\"1\"/>", c, c + 1);
        // The counter advances only here, because the closing tag must carry the same number as
        // the opening one.
        xml += QString::asprintf("</N%03d>", n++);
    }
    return xml + "</NVR></root>";
}

// Creates missing parent folders first; a failed open or a short write gives false.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    dud::test::ShotScratch scratch("recordershot");
    const QString config = scratch.config;
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: RecorderShot <bin folder> <out folder>\n");
        return 2;
    }
    const QString bin = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]) + "/";

    // The fake recorder the new recorder synchronises with.
    dud::test::FakeNvr fake((scratch.dir.path() + "/nvr").toStdString());
    fake.putFile("cgi-bin/param.cgi?action=systeminfo",
                 "<root><Local MAC=\"00:1A:2B:3C:4D:05\" Model=\"KX-8\" DefaultModel=\"KX\"/></root>");
    fake.putFile("cgi-bin/DUD.cgi?action=CamXml",
                 "<root><Camera Count=\"6\"/><Cam000 Name=\"Entrance\" Remark=\"door\"/><Cam001 Name=\"Lobby\"/>"
                 "<Cam002 Name=\"\"/><Cam003 Name=\"Stairs\"/><Cam004 Name=\"Back yard\"/><Cam005 Name=\"Roof\"/>"
                 "</root>");
    if (!fake.start())
        return 1;
    const QString port = QString::number(fake.port());

    // The configuration has to be on disk before the frame starts, since the automatic login and
    // the recorder list come from it.
    if (!writeFile(config + "/DUD_Data/system.xml", systemXml().toUtf8()))
        return 1;
    auto frame = std::make_unique<CMainFrame>(bin.toStdString());
    if (!dud::test::startFrame(*frame))
        return 1;

    // Drives the modal dialogs as they come up: the list, then Add's setting dialog.
    bool ok = true;
    // The step the driver waits for: 0 the list, 1 the setting dialog, 2 the list again, 3
    // finished. Ticks that find no matching dialog do nothing.
    int stage = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        if (stage == 0 && modal->objectName() == "313") {
            stage = 1;
            auto* list = modal->findChild<CListCtrlEx*>("1000");
            // The tick is for the picture only and is taken back after the shot.
            list->SetCheck(1, 0, true);
            ok &= dud::test::saveShot(*modal, out + "recorder-dialogs-list.png", 800);
            list->SetCheck(1, 0, false);
            // Queued so that this tick returns before the click opens the next modal dialog, whose
            // own event loop then delivers the later ticks.
            QTimer::singleShot(0, modal->findChild<QPushButton*>("1272"), &QPushButton::click);
        } else if (stage == 1 && modal->objectName() == "314") {
            stage = 2;
            auto* setting = static_cast<CNvrSettingDlg*>(modal);
            modal->findChild<QLineEdit*>("1007")->setText("Branch office");
            modal->findChild<QLineEdit*>("1297")->setText("127.0.0.1");
            modal->findChild<QLineEdit*>("1054")->setText(port);
            // Needs the address and port entered above. A failure only clears the flag, so the
            // remaining steps still run and close the dialogs.
            ok &= setting->m_F_n_Synchronize() == 1;
            CListCtrlEx* cameras = setting->m_F_p_CameraList();
            cameras->SetCheck(4, 0, false);
            ok &= dud::test::saveShot(*modal, out + "recorder-dialogs-setting.png", 800);
            modal->reject();
        } else if (stage == 2 && modal->objectName() == "313") {
            stage = 3;
            modal->reject();
        }
    });
    // Must run before the next call, which blocks until the list dialog closes.
    driver.start(100);
    frame->OnNvrManagement();
    driver.stop();
    // Catches a run in which the dialogs ended before the last step was reached.
    ok &= stage == 3;
    frame->close();
    frame.reset();
    return ok ? 0 : 1;
}
