#include <consoleshared/BusyState.h>

#include <platform/CancelToken.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace dud::consoleshared {

namespace {

int g_nDepth = 0; // GUI thread only

// Swallows every user input of the application while installed.
class InputRefusal : public QObject {
public:
    InputRefusal() { qApp->installEventFilter(this); }
    ~InputRefusal() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            // The window stays: the work may still report into it.
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

void nameThread(const std::string& name) { dud::platform::setThreadName(name.c_str()); }

} // namespace

bool BusyState::active() {
    return g_nDepth > 0;
}

void BusyState::run(const std::string& threadName, const std::function<void()>& work) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::thread worker([&] {
            nameThread(threadName);
            work();
        });
        worker.join();
        return;
    }
    QEventLoop loop;
    InputRefusal refusal;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++g_nDepth;
    std::thread worker([&] {
        nameThread(threadName);
        work();
        // Queued to the GUI thread: the loop may not have started yet, and it quits there.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::AllEvents);
    worker.join();
    --g_nDepth;
    QApplication::restoreOverrideCursor();
}

} // namespace dud::consoleshared
