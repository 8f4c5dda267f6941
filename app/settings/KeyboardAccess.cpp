/*
 * Gives self-drawn and borderless controls keyboard support that plain Qt widgets lack: a dashed
 * focus-ring painter shared with other widgets, a tool button that uses it, a scroll-area hook on
 * the application's focus changes, a Tab-order splice, and Return/Enter handling for the focused
 * button. Nothing here keeps state apart from the connection keepFocusVisible makes, which lasts
 * as long as the scroll area.
 */
#include "settings/KeyboardAccess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

namespace orvex::KeyboardAccess {

void paintFocusRing(QPainter &painter, const QRectF &ring, qreal radius, const QPalette &palette) {
    // save() and restore() put back the caller's pen, brush and hints, so the caller can go on
    // painting after the ring.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Highlight), 1.5, Qt::DashLine));
    painter.drawRoundedRect(ring, radius, radius);
    painter.restore();
}

void FocusRingToolButton::paintEvent(QPaintEvent *event) {
    // The ring goes on after the base painting so it lies on top, inset one pixel so its 1.5-pixel
    // pen is not clipped at the edges.
    QToolButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 3, palette());
}

void keepFocusVisible(QScrollArea *area) {
    // The area is the connection's context object, so the connection ends when the area is
    // destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget *, QWidget *now) {
        // Focus moving to widgets outside the area's contents, or an area with no contents yet,
        // scrolls nothing.
        if (now && area->widget() && area->widget()->isAncestorOf(now))
            area->ensureWidgetVisible(now);
    });
}

void placeInTabOrder(QWidget *anchor, const QList<QWidget *> &widgets, QWidget *before) {
    QList<QWidget *> focusable;
    for (QWidget *widget : widgets)
        if (widget && widget->focusPolicy() != Qt::NoFocus)
            focusable.append(widget);
    if (!anchor && before) {
        // The nearest widget ahead of `before` that Tab can stop at and that is not being placed.
        for (QWidget *candidate = before->previousInFocusChain(); candidate && candidate != before;
             candidate = candidate->previousInFocusChain()) {
            if (candidate->focusPolicy() != Qt::NoFocus && !focusable.contains(candidate)) {
                anchor = candidate;
                break;
            }
        }
    }
    if (!anchor)
        return;
    for (QWidget *widget : focusable) {
        // Each widget is chained after the one before it, so they keep their given order: anchor,
        // first, second and so on.
        QWidget::setTabOrder(anchor, widget);
        anchor = widget;
    }
}

bool pressFocusedButton(QWidget *window, const QKeyEvent &event) {
    // Auto-repeat is refused so that holding Return presses only once.
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) || event.isAutoRepeat())
        return false;
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    // Checkable, disabled or out-of-window buttons return false, leaving the key to the caller.
    if (!button || button->isCheckable() || !button->isEnabled() || !window->isAncestorOf(button))
        return false;
    button->click();
    return true;
}

} // namespace orvex::KeyboardAccess
