/*
 * Gives each AccessibleLabel its own accessible interface, through a factory that the first label
 * built installs, and gives a notification label a SpokenNotice. The interface reports the label's
 * role and takes the shown text as the name unless a name was set. setMessage shows or hides the
 * line and hands the notice the sentence to say.
 */
#include "accessibility/AccessibleLabel.h"

#include "accessibility/SpokenNotice.h"

#include <QAccessibleWidget>

namespace orvex {

namespace {

// An AccessibleLabel: its role, and its text as its name unless it was given one.
class AccessibleLabelInterface : public QAccessibleWidget {
public:
    // A notification line is read as the paragraph it shows; its notice speaks.
    explicit AccessibleLabelInterface(AccessibleLabel *label)
        : QAccessibleWidget(label, label->role() == QAccessible::Notification ? QAccessible::Paragraph
                                                                              : label->role()) {}

    QString text(QAccessible::Text kind) const override {
        // Read each time it is asked for, so a new text is a new name without any event.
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
    // The static initialiser installs the factory once per process, before Qt asks for the first
    // label's interface.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleLabelFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    if (role == QAccessible::Notification)
        notice_ = new SpokenNotice(this);
}

void AccessibleLabel::setMessage(const std::optional<QString> &message) {
    setText(message.value_or(QString()));
    setVisible(message.has_value());
    if (!notice_)
        return;
    // With no message the notice is handed an empty sentence.
    QString sentence;
    if (message) {
        // Example: message "Saved", no accessible name, description "Restart to apply" gives
        // "Saved. Restart to apply". A description equal to the sentence is not added twice.
        sentence = accessibleName().isEmpty() ? *message : accessibleName();
        if (!accessibleDescription().isEmpty() && accessibleDescription() != sentence)
            sentence += QStringLiteral(". ") + accessibleDescription();
    }
    notice_->say(sentence);
}

} // namespace orvex
