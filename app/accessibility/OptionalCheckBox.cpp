/*
 * A check box that can stay enabled yet be unavailable. While it is unavailable, mouse hits, Space
 * and check-state changes do nothing. Its accessible interface then reports it disabled and drops
 * the toggle action. A factory that the first box built installs supplies that interface.
 * setAvailable flips the flag and tells assistive technology that the disabled state changed.
 */
#include "accessibility/OptionalCheckBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>

namespace orvex {

namespace {

// What a screen reader sees of an OptionalCheckBox: a check box, disabled while unavailable, whose only
// action then is taking the focus.
class OptionalCheckBoxAccessible : public QAccessibleWidget {
public:
    explicit OptionalCheckBoxAccessible(OptionalCheckBox *box)
        : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QString text(QAccessible::Text kind) const override {
        // An explicit accessible name wins. Otherwise the name is the shown text with every &
        // removed, so "&Remember" reads "Remember".
        if (kind == QAccessible::Name && box()->accessibleName().isEmpty())
            return QString(box()->text()).remove(QLatin1Char('&'));
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = box()->isChecked();
        // Reported disabled when the widget is disabled, or when it is enabled but unavailable.
        state.disabled = state.disabled || !box()->isAvailable();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The toggle action is listed first, and only while the box can be clicked.
        if (box()->isEnabled() && box()->isAvailable())
            names.prepend(toggleAction());
        return names;
    }
    void doAction(const QString &name) override {
        if (name == toggleAction()) {
            // A toggle request on an unavailable box is dropped here and never reaches the base
            // class.
            if (box()->isEnabled() && box()->isAvailable())
                box()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString &name) const override {
        if (name == toggleAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    OptionalCheckBox *box() const { return static_cast<OptionalCheckBox *>(widget()); }
};

QAccessibleInterface *optionalCheckBoxFactory(const QString &className, QObject *object) {
    if (className == QLatin1String(OptionalCheckBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new OptionalCheckBoxAccessible(static_cast<OptionalCheckBox *>(object));
    return nullptr;
}

} // namespace

OptionalCheckBox::OptionalCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&optionalCheckBoxFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

void OptionalCheckBox::setAvailable(bool available) {
    if (available == available_)
        return;
    available_ = available;
    // Releases any press in progress, so a box made unavailable while held down is not left
    // pressed.
    setDown(false);
    QAccessible::State changed;
    // Only the disabled flag is marked as changed, the flag state() derives from availability.
    changed.disabled = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

bool OptionalCheckBox::hitButton(const QPoint &position) const {
    // While unavailable, no point counts as the button, so a mouse press never arms a click.
    return available_ && QCheckBox::hitButton(position);
}

void OptionalCheckBox::nextCheckState() {
    // A click() or shortcut on an unavailable box leaves its state as it is.
    if (available_)
        QCheckBox::nextCheckState();
}

void OptionalCheckBox::keyPressEvent(QKeyEvent *event) {
    // Space would press it down for a click that changes nothing.
    if (!available_ && event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void OptionalCheckBox::keyReleaseEvent(QKeyEvent *event) {
    // The matching Space release is swallowed too, so the base class never gets a release without
    // its press.
    if (!available_ && event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QCheckBox::keyReleaseEvent(event);
}

} // namespace orvex
