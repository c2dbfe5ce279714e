// The LAN search dialog for the documentation: three recorders answer from a responder on
// 127.0.0.1; one grab in mid-count, one of the found list with one row ticked and the filter row
// shown. The count-down's clock is moved by hand so the shots do not depend on timing. Run under
// Xvfb with a window manager, so the title bar shows:
//   xvfb-run -a -s "-screen 0 800x600x24" sh -c 'matchbox-window-manager -use_titlebar yes &
//     sleep 1; QT_QPA_PLATFORM=xcb LanSearchShot <count.png> <list.png>'
#include "BuildPaths.h"
#include "ConsoleTexts.h"
#include "recorders/CSearchDlg.h"

#include <console/CCMSApp.h>
#include <consoleshared/CEnvObj.h>
#include <controls/CListCtrlEx.h>
#include <platform/SettingsStore.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

QByteArray answer(const char* name, uint8_t macEnd, uint8_t hostByte)
{
    QByteArray b(512, '\0');
    b[0] = 'N';
    const uint8_t mac[6] = {0x00, 0x1E, 0x8C, 0x41, 0x07, macEnd};
    std::memcpy(b.data() + 22, mac, 6);
    std::memcpy(b.data() + 28, name, std::strlen(name));
    const uint8_t address[4] = {hostByte, 1, 168, 192};
    std::memcpy(b.data() + 77, address, 4);
    b[81] = char(0x50);
    std::memcpy(b.data() + 306, "Vantrel", 7);
    return b;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool save(QWidget& window, const char* path)
{
    settle(500);
    const QRect frame = window.frameGeometry();
    const QImage shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    const bool ok = shot.save(QString::fromLocal8Bit(path));
    std::printf("%s %s\n", ok ? "saved" : "not saved", path);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: LanSearchShot <count.png> <list.png>\n");
        return 2;
    }
    // A private configuration folder: the search target setting is never the user's.
    QTemporaryDir scratch;
    setenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit().constData(), 1);
    setenv("DUD_NAMESPACE", "lansearchshot", 1);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Keldrax DUD");

    // The English texts, as the console loads them when no other language is chosen.
    const std::string english = std::string(LANSEARCHSHOT_LANGUAGE_DIR) + "/lang_eng.xml";
    dud::console::ConsoleTexts::setEnglish(english);
    if (!CAppEnv::s_objEnv.m_F_p_SetLangXml(english)->m_xmlLang.m_F_b_IsOpen()) {
        std::fprintf(stderr, "cannot open %s\n", english.c_str());
        return 1;
    }

    QUdpSocket responder;
    if (!responder.bind(QHostAddress::LocalHost, 0))
        return 1;
    dud::platform::SettingsStore store(CCMSApp::vs_sSettingsStore);
    store.setValue("LanSearch", "Address", "127.0.0.1");
    store.setValue("LanSearch", "Port", responder.localPort());
    QObject::connect(&responder, &QUdpSocket::readyRead, [&] {
        while (responder.hasPendingDatagrams()) {
            QByteArray request(64, '\0');
            QHostAddress from;
            quint16 port = 0;
            responder.readDatagram(request.data(), request.size(), &from, &port);
            responder.writeDatagram(answer("Main gate", 0x11, 20), from, port);
            responder.writeDatagram(answer("Warehouse", 0x12, 21), from, port);
            responder.writeDatagram(answer("Office 2F", 0x13, 35), from, port);
        }
    });

    int64_t now = 0;
    dud::console::searchTiming().nowMs = [&] { return now; };
    CXmlObj document;
    document.m_F_b_LoadXML("<root><NVR/></root>");
    QStringList keys;
    CSearchDlg dlg;
    dlg.m_S_SetDocument(&document, &keys);
    dlg.move(40, 40);
    dlg.show();
    QElapsedTimer wait;
    wait.start();
    while (dlg.m_F_p_List()->topLevelItemCount() < 3 && wait.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    now = 3000;
    dlg.OnTimer();
    bool ok = save(dlg, argv[1]);

    now = 5000;
    dlg.OnTimer();
    dlg.m_F_p_List()->SetCheck(1, 0, true);
    ok = save(dlg, argv[2]) && ok;
    return ok ? 0 : 1;
}
