#include "settings/WindowOnScreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace orvex::WindowOnScreen {

namespace {

// How long a window counts as opening: the window manager frames it within this time.
constexpr std::chrono::seconds openingTime{5};

QRect availableArea(const QWidget &window) {
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize minimumOf(const QWidget &window) {
    return window.minimumSize().expandedTo(window.minimumSizeHint());
}

// Watches a window while it opens. Once the window manager has framed it, a frame that does not fit the
// available area is placed again by its true measure; the user's later moves and sizes are theirs.
class OpeningPlacement final : public QObject {
public:
    OpeningPlacement(QWidget &window, std::function<void(const QRect &)> apply)
        : QObject(&window), window_(window), apply_(std::move(apply)) {
        window.installEventFilter(this);
        QTimer::singleShot(openingTime, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (watched == &window_ && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize))
            // Once the event is handled: placing the window from inside its own events would nest them.
            QMetaObject::invokeMethod(this, &OpeningPlacement::check, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void check() {
        if (done_ || !window_.isVisible())
            return;
        const QRect frame = window_.frameGeometry();
        const QRect content = window_.geometry();
        if (frame == content)
            return; // not framed yet
        done_ = true;
        const QRect available = availableArea(window_);
        if (!available.isEmpty() && !available.contains(frame)) {
            const QMargins margins(content.left() - frame.left(), content.top() - frame.top(),
                                   frame.right() - content.right(), frame.bottom() - content.bottom());
            apply_(placement(content.size(), minimumOf(window_), available, margins));
        }
        deleteLater();
    }

    QWidget &window_;
    std::function<void(const QRect &)> apply_;
    bool done_ = false;
};

} // namespace

QRect placement(QSize wanted, QSize minimum, const QRect &available, const QMargins &frame) {
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize size = wanted.boundedTo(room).expandedTo(minimum);
    QRect framed(QPoint(0, 0), size.grownBy(frame));
    framed.moveCenter(available.center());
    // A frame larger than the area keeps its top-left corner inside: the title bar and its buttons.
    if (framed.right() > available.right())
        framed.moveRight(available.right());
    if (framed.bottom() > available.bottom())
        framed.moveBottom(available.bottom());
    if (framed.left() < available.left())
        framed.moveLeft(available.left());
    if (framed.top() < available.top())
        framed.moveTop(available.top());
    return QRect(framed.topLeft() + QPoint(frame.left(), frame.top()), size);
}

void open(QWidget &window, QSize wanted, std::function<void(const QRect &)> apply) {
    if (!apply) {
        QPointer<QWidget> guarded(&window);
        apply = [guarded](const QRect &geometry) {
            if (guarded)
                guarded->setGeometry(geometry);
        };
    }
    const QRect available = availableArea(window);
    if (available.isEmpty())
        return;
    // Until the window manager says, a frame as the style draws one around a window inside a window.
    const QStyle *style = window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const QMargins guess(border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), border,
                         border);
    apply(placement(wanted, minimumOf(window), available, guess));
    new OpeningPlacement(window, std::move(apply));
}

} // namespace orvex::WindowOnScreen
