#include <common/WindowPlacement.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace dud::common {

namespace {

constexpr char kFixedProperty[] = "dudFixedPlacement";

int fixedOf(const QWidget* window) { return window->property(kFixedProperty).toInt(); }

QScreen* monitorOf(const QWidget* window) {
    // A window not shown yet has no screen of its own: its place tells.
    const QWidget* anchor = window->parentWidget() ? window->parentWidget()->window() : window;
    if (QScreen* screen = QGuiApplication::screenAt(anchor->frameGeometry().center()))
        return screen;
    if (QScreen* screen = anchor->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

void placeNow(QWidget* window) {
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const int fixed = fixedOf(window);
    if (fixed == int(Fixed::SizeAndPlace))
        return;
    const QScreen* screen = monitorOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect inner = window->geometry();
    // A frameless window over the whole monitor is the program's own full screen.
    if (inner == screen->geometry())
        return;
    const QRect outer = window->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QSize room = area.size().shrunkBy(frame);
    const bool keepSize = fixed == int(Fixed::Size) || window->minimumSize() == window->maximumSize();
    QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    // A layout that asks for more than the monitor has is squeezed, so the window stays on
    // screen; a minimum the window sets itself, without a layout, is kept.
    if (!keepSize && window->layout() && (least.width() > room.width() || least.height() > room.height())) {
        least = least.boundedTo(room);
        window->setMinimumSize(least);
    }
    const QSize size = keepSize ? inner.size() : inner.size().expandedTo(least).boundedTo(room).expandedTo(least);
    if (size != inner.size())
        window->resize(size);
    // pos() and move() of a window are those of its frame.
    const QSize whole = size.grownBy(frame);
    const int x = std::clamp(outer.x(), area.left(), std::max(area.left(), area.left() + area.width() - whole.width()));
    const int y = std::clamp(outer.y(), area.top(), std::max(area.top(), area.top() + area.height() - whole.height()));
    if (QPoint(x, y) != outer.topLeft())
        window->move(x, y);
}

// Places the window once more when it is first shown: by then its layout holds the texts, the
// language and the style it opens with, which may ask for more room than at its making.
class FirstShow final : public QObject {
public:
    explicit FirstShow(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            placeNow(static_cast<QWidget*>(watched));
            deleteLater();
        }
        return false;
    }
};

// Places each window and dialog of the application as it is shown, before the window system maps
// it (a dialog has then been centred on its parent), and again when the program itself resizes
// it while shown: a page that builds itself as it is first shown grows its sheet only then.
// Resizes by the window system (spontaneous ones) are its own to make.
class EveryShow final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Resize) || event->spontaneous() || busy_ ||
            !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType kind = widget->windowType();
        if (!widget->isWindow() || (kind != Qt::Window && kind != Qt::Dialog))
            return false;
        if (type == QEvent::Resize && !widget->isVisible())
            return false;
        busy_ = true;
        placeNow(widget);
        busy_ = false;
        return false;
    }

private:
    bool busy_ = false; // placeNow's own resize and move
};

} // namespace

void keepFixed(QWidget* window, Fixed what) {
    if (window)
        window->setProperty(kFixedProperty, int(what));
}

void placeEveryWindowOnScreen() {
    static QPointer<EveryShow> placer;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || placer)
        return;
    placer = new EveryShow(app);
    app->installEventFilter(placer);
}

void placeOnScreen(QWidget* window) {
    if (!window || !window->isWindow() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    placeNow(window);
    if (!window->isVisible())
        new FirstShow(window);
}

} // namespace dud::common
