#pragma once
// The console player on the loopback test recorder, as the documentation shot and the memory bench
// drive it: the recorder started over a recording tree, a system.xml with that recorder and its
// cameras, and the selection dialog filled with a span and every camera ticked.

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CSimpleSearchDlg.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CWinAES_DUD.h>
#include <rpbrecorder/RpbRecorder.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace dud::test {

// Starts the test recorder over the tree at `root`; false, said on stderr, when it did not start.
inline bool startRecorder(RpbRecorder& recorder, const std::string& root) {
    RpbRecorderOptions options;
    options.roots = {root};
    if (recorder.start(options))
        return true;
    std::fprintf(stderr, "the test recorder did not start\n");
    return false;
}

// The configuration's system.xml: one PC recorder `name` on 127.0.0.1 at `port` (user admin)
// with `cameras`, enabled, under these names.
inline void writeRecorderSystemXml(const std::string& name, int port, const std::vector<std::string>& cameras) {
    std::string cams;
    for (size_t c = 0; c < cameras.size(); ++c)
        cams += "<C" + std::string(c < 10 ? "00" : "0") + std::to_string(c) + " Enable=\"1\" Name=\"" + cameras[c] +
                "\"/>";
    std::ofstream(CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "system.xml")
        << "<root><System Language=\"lang_eng.xml\"/><NVR><N001 Type=\"0\" Name=\"" + name +
               "\" IP=\"127.0.0.1\" UID=\"admin\" PWD=\"" + CWinAES_DUD::s_F_s_Encrypt("secret") +
               "\" PlayBackPort=\"" + std::to_string(port) + "\" CamCount=\"" + std::to_string(cameras.size()) +
               "\">" + cams + "</N001></NVR></root>";
}

// Opens the selection dialog with the frame's search command and, once it shows, fills it:
// `seconds` from `startMs` (UTC), every camera ticked, the first record type; `beforeOk` (may be
// empty) runs before OK is clicked. Returns when the dialog is done.
inline void selectEveryCamera(CMainFrame* frame, int searchCommand, uint64_t startMs, int seconds,
                              const std::function<void(QDialog*)>& beforeOk = {}) {
    bool selected = false;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<CSimpleSearchDlg*>(w);
            if (!dlg || !dlg->isVisible() || selected)
                continue;
            selected = true;
            const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(startMs), Qt::UTC);
            dlg->m_F_p_Start()->setDateTime(QDateTime(start.date(), start.time(), Qt::UTC));
            dlg->m_F_p_End()->setDateTime(QDateTime(start.date(), start.time().addSecs(seconds), Qt::UTC));
            for (int i = 0; i < dlg->m_F_p_List()->topLevelItemCount(); ++i)
                dlg->m_F_p_List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
            dlg->m_F_p_RecordType(0)->setChecked(true);
            if (beforeOk)
                beforeOk(dlg);
            dlg->m_F_p_OK()->click();
        }
    });
    picker.start(50);
    frame->m_S_OnCommand(searchCommand);
    picker.stop();
}

} // namespace dud::test
