// Grabs the division pane and the division camera dialog for the documentation: the console's
// main frame logs in automatically on a configuration of four divisions of different layouts and
// two groups; the division pane is shown with a division's context menu open, then the camera
// dialog of that division with "Division 4" chosen.
//   xvfb-run.sh 1280x800x24 env QT_QPA_PLATFORM=xcb DivisionShot <build>/bin <out folder>
// writes division-pane.png and division-cameras.png.

#include "../ShotKit.h"

#include <console/CDivisionView.h>
#include <console/CMainFrame.h>

#include <consoleshared/CWinAES_DUD.h>
#include <controls/CTreeCtrlEx.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using dud::test::pump;

QString systemXml() {
    // The two-argument arg() replaces both places in one pass, so a %2 inside the first encrypted
    // value would be left alone.
    QString xml = QString("<root><System Language=\"lang_eng.xml\"/><Login Auto=\"1\" AutoUID=\"%1\" AutoPWD=\"%2\"/><NVR>")
                      .arg(QString::fromStdString(CWinAES_DUD::s_F_s_Encrypt("admin")),
                           QString::fromStdString(CWinAES_DUD::s_F_s_Encrypt("tessmor")));
    const char* const sites[] = {"North site", "South site"};
    const char* const cameras[] = {"Lobby", "Gate", "Car park", "Store", "Office", "Loading bay"};
    for (int n = 0; n < 2; ++n) {
        // Recorder n becomes element N000 or N001. For n = 1 the line reads Name "South site",
        // Type 0, Remark "rack 2".
        xml += QString::asprintf("<N%03d Name=\"%s\" Type=\"%d\" IP=\"127.0.0.1\" HttpPort=\"1\" RtspPort=\"1\" "
                                 "DstType=\"0\" StreamType=\"1\" PlayBackPort=\"8866\" CamCount=\"6\" Remark=\"rack %d\">",
                                 n, sites[n], 1 - n, n + 1);
        // The sixth camera, c = 5, is the only one not enabled, and every second camera has the
        // low bitrate set.
        for (int c = 0; c < 6; ++c)
            xml += QString::asprintf("<C%03d Name=\"%s %d\" DstName=\"ch%d\" Enable=\"%d\" LowBitrate=\"%d\"/>", c,
                                     cameras[c], n + 1, c + 1, c == 5 ? 0 : 1, c % 2);
        xml += QString::asprintf("</N%03d>", n);
    }
    xml += "</NVR><Division>";
    struct Division {
        const char* name;
        int layout;
        int cameras;
    };
    const Division divisions[] = {{"Entrances", 1, 3}, {"Parking", 3, 5}, {"Whole site", 4, 10}, {"Lobby close-up", 0, 1}};
    for (int d = 0; d < 4; ++d) {
        xml += QString::asprintf("<D%03d Name=\"%s\" DivType=\"%d\" Count=\"%d\" Remark=\"\">", d, divisions[d].name,
                                 divisions[d].layout, divisions[d].cameras);
        // Members alternate between the recorders and move to the next camera after each pair. In
        // "Whole site" i runs from 0 to 9 and the cameras from 0,0 to 4,4, so each of the ten
        // enabled cameras appears once. The % 5 keeps the disabled camera 5 out.
        for (int i = 0; i < divisions[d].cameras; ++i)
            xml += QString::asprintf("<C%03d NVR=\"%d\" Cam=\"%d\" LowBitrate=\"0\" Remark=\"\"/>", i, (i + d) % 2, (i / 2) % 5);
        xml += QString::asprintf("</D%03d>", d);
    }
    xml += "</Division><Group><G000 Name=\"Night watch\" Count=\"2\"><C000 NVR=\"0\" Cam=\"0\"/><C001 NVR=\"1\" Cam=\"1\"/></G000>"
           "<G001 Name=\"Deliveries\" Count=\"1\"><C000 NVR=\"1\" Cam=\"4\"/></G001></Group></root>";
    return xml;
}

bool save(const QImage& shot, const QString& path) {
    const bool saved = shot.save(path);
    std::printf("%s %s\n", saved ? "saved" : "NOT saved", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    // Declared first, the scratch is destroyed last, after the application object.
    dud::test::ShotScratch scratch("divisionshot");
    const QString config = scratch.config;
    QApplication app(argc, argv);
    // The arguments are counted only now because QApplication removes the Qt options it recognises
    // from argc and argv.
    if (argc < 3) {
        std::fprintf(stderr, "usage: DivisionShot <bin folder> <out folder>\n");
        return 2;
    }
    const QString bin = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]) + "/";
    QFile xml(config + "/DUD_Data/system.xml");
    if (!xml.open(QIODevice::WriteOnly))
        return 1;
    xml.write(systemXml().toUtf8());
    // Closing flushes the text to disk before the frame is built on it.
    xml.close();

    auto frame = std::make_unique<CMainFrame>(bin.toStdString());
    frame->resize(1100, 700);
    frame->show();
    bool started = false;
    // The connection is made after show(), so it relies on the signal coming from the event loop
    // pumped below. After 20 seconds without it the program gives up with 1.
    QObject::connect(frame.get(), &CMainFrame::startUpDone, [&] { started = true; });
    if (!dud::test::pumpUntil([&] { return started; }, 20000))
        return 1;
    frame->m_F_p_GetPane(CMainFrame::vs_nPaneDivision)->raise();
    CDivisionView* pane = frame->m_F_p_GetDivisionView();
    QTreeWidgetItem* root = pane->m_F_p_GetTree()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        root->child(i)->setExpanded(true);
    // The expanded tree needs its events handled before visualItemRect() is asked for a position.
    pump(500);

    QTreeWidgetItem* parking = root->child(1);
    std::unique_ptr<QMenu> menu = pane->m_F_p_BuildContextMenu(parking);
    const QRect itemRect = pane->m_F_p_GetTree()->visualItemRect(parking);
    // popup() returns at once, where exec() would block until the menu closes. The item's
    // rectangle is in viewport coordinates, so the viewport does the mapping.
    menu->popup(pane->m_F_p_GetTree()->viewport()->mapToGlobal(itemRect.center() + QPoint(20, 0)));
    pump(1000);
    const QRect area = frame->frameGeometry();
    // The screen is grabbed and not the frame widget, because the open menu is a window of its own
    // and would be absent from the widget's picture.
    bool ok = save(frame->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(),
                   out + "division-pane.png");
    menu->close();
    menu.reset();
    pump(300);

    // The timer is armed before the command below, which stays inside the modal dialog's event
    // loop until the dialog is closed. The captured locals remain valid meanwhile.
    QTimer::singleShot(500, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ok = false;
            return;
        }
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so the signal is sent by hand.
        if (auto* layout = dialog->findChild<QComboBox*>("1170")) {
            layout->setCurrentIndex(1);
            emit layout->activated(1);
        }
        pump(1000);
        // Xvfb has no window manager to draw the title bar: the window title is drawn above the grab.
        const QImage body = dialog->grab().toImage();
        // The picture is 28 pixels taller than the dialog: the title goes into that strip and the
        // body is drawn below it.
        QImage shot(body.width(), body.height() + 28, QImage::Format_RGB32);
        shot.fill(QColor(0x3a, 0x4a, 0x63));
        QPainter painter(&shot);
        painter.setPen(Qt::white);
        painter.drawText(QRect(10, 0, shot.width() - 20, 28), Qt::AlignVCenter | Qt::AlignLeft, dialog->windowTitle());
        painter.drawImage(0, 28, body);
        painter.end();
        // &= keeps an earlier failure, so the exit code is 0 only if both pictures were saved.
        ok &= save(shot, out + "division-cameras.png");
        // Rejecting the dialog ends its loop and lets the command in main return.
        dialog->reject();
    });
    pane->m_F_b_RunCommand(2100);
    frame->close();
    frame.reset();
    return ok ? 0 : 1;
}
