#include "accessibility/AccessibleLabel.h"

#include <QAccessibleWidget>

namespace orvex {

namespace {

// An AccessibleLabel: its role, and its text as its name unless it was given one.
class AccessibleLabelInterface : public QAccessibleWidget {
public:
    explicit AccessibleLabelInterface(AccessibleLabel *label) : QAccessibleWidget(label, label->role()) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *accessibleLabelFactory(const QString &className, QObject *object) {
    if (className == QLatin1String(AccessibleLabel::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new AccessibleLabelInterface(static_cast<AccessibleLabel *>(object));
    return nullptr;
}

} // namespace

AccessibleLabel::AccessibleLabel(QAccessible::Role role, const QString &text, QWidget *parent)
    : QLabel(text, parent), role_(role) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleLabelFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

void AccessibleLabel::setMessage(const std::optional<QString> &message) {
    const bool wasShown = isVisible();
    const bool changed = text() != message.value_or(QString());
    // The text first: a line that appears is announced with it.
    setText(message.value_or(QString()));
    setVisible(message.has_value());
    if (wasShown && changed && isVisible()) {
        // What a line that appears sends; screen readers speak a notification on it.
        QAccessibleEvent event(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace orvex
