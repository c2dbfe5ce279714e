#pragma once
// The pieces the console's documentation grabbers share: a private environment, an event pump,
// the main frame's start and a window grab.

#include <console/CMainFrame.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace dud::test {

// Made before the application: the environment points at a private configuration, runtime
// folder and namespace below a scratch folder (never a running console's) for as long as it
// lives; the configuration folder "<config>/DUD_Data" exists.
struct ShotScratch {
    QTemporaryDir dir;
    QString config = dir.path() + "/config";

    explicit ShotScratch(const char* nameSpace) {
        setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
        setenv("XDG_RUNTIME_DIR", (dir.path() + "/run").toLocal8Bit().constData(), 1);
        QDir().mkpath(config + "/DUD_Data");
        QDir().mkpath(dir.path() + "/run");
        QFile::setPermissions(dir.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("DUD_NAMESPACE", nameSpace, 1);
        setenv("DUD_AUDIO_DEVICE", "null", 1);
    }
};

// Serves events until `done` holds or `ms` have passed; whether it holds.
[[nodiscard]] inline bool pumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (done())
            return true;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

// A pause that serves events: it waits for nothing, so it has no outcome.
inline void pump(int ms) {
    static_cast<void>(pumpUntil([] { return false; }, ms));
}

// Shows the main frame at 1280 x 800 and serves events until its start-up has run; false when it
// has not within 20 s.
inline bool startFrame(CMainFrame& frame) {
    frame.resize(1280, 800);
    frame.show();
    bool started = false;
    QObject::connect(&frame, &CMainFrame::startUpDone, [&] { started = true; });
    return pumpUntil([&] { return started; }, 20000);
}

// Lets the window settle for `settleMs`, then saves its grab to `path`.
inline bool saveShot(QWidget& window, const QString& path, int settleMs) {
    pump(settleMs);
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    const bool saved = shot.save(path);
    std::printf("%s %s\n", saved ? "saved" : "NOT saved", qPrintable(path));
    return saved;
}

} // namespace dud::test
