#include "accessibility/FocusToldOnArrival.h"

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace orvex {

namespace {

void tellFocus() {
    QWidget *focus = QApplication::focusWidget();
    if (!QAccessible::isActive() || !focus || !focus->isActiveWindow())
        return;
    QAccessibleEvent event(focus, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

class FocusTeller final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        // Told as Qt turns listening on, before its bridge can send anything: once it can.
        if (active)
            QTimer::singleShot(0, qApp, &tellFocus);
    }
};

} // namespace

void tellFocusOnceAssistiveTechnologyListens() {
    static const bool installed = [] {
        // Never destroyed: Qt keeps the observer to the process's end.
        QAccessible::installActivationObserver(new FocusTeller);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace orvex
