#pragma once
// What the documentation's screenshot programs share: a private configuration, runtime folder and
// namespace (never a running console's), and turning the event loop while waiting.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <functional>

namespace dud::test {

// Turns the event loop for `ms` milliseconds.
inline void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Turns the event loop until `done` or `ms` milliseconds; `done` then.
inline bool pumpUntil(const std::function<bool()>& done, int ms) {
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

// Made before the application: the environment points at a scratch folder for as long as it lives;
// the configuration folder "<config>/DUD_Data" exists.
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

} // namespace dud::test
