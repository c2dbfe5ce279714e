#include <common/ModalFocus.h>

#include <platform/Tick.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/xproto.h>

namespace dud::common {

namespace {

constexpr int64_t kRelayGapMs = 500;

// True when a modal window other than `window` and its own dialogs keeps input from it.
bool blockedByModal(const QWindow* window) {
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || !window)
        return false;
    for (const QWindow* w = window; w; w = w->transientParent())
        if (w == modal)
            return false;
    return true;
}

QWindow* topLevelOf(uint32_t xWindow) {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && uint32_t(window->winId()) == xWindow)
            return window;
    return nullptr;
}

class FocusRelayFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    using QObject::QObject;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
            return false;
        const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
        if (!blockedByModal(topLevelOf(focus->event)))
            return false;
        const int64_t now = platform::monotonicMs();
        if (passedAny_ && now - lastPassedMs_ < kRelayGapMs)
            return true;
        passedAny_ = true;
        lastPassedMs_ = now;
        return false;
    }

private:
    bool passedAny_ = false;
    int64_t lastPassedMs_ = 0;
};

} // namespace

void settleModalFocus() {
    static QPointer<FocusRelayFilter> filter;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || filter || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    filter = new FocusRelayFilter(app);
    app->installNativeEventFilter(filter);
}

} // namespace dud::common
