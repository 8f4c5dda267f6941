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
    // Qt keeps the observer in a list of its own, made as the observer is installed and so gone after
    // it: the observer leaves that list as the process ends, and nothing is left behind.
    struct Installed {
        FocusTeller teller;
        Installed() { QAccessible::installActivationObserver(&teller); }
        ~Installed() { QAccessible::removeActivationObserver(&teller); }
    };
    static Installed installed;
    Q_UNUSED(installed);
}

} // namespace orvex
