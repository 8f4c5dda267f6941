#pragma once

#include <QAccessible>
#include <QLabel>

#include <optional>

namespace orvex {

// A text of a window that names no control, exposed for what it is:
//  - Paragraph: help text. A screen reader reads it with the control it explains (whose description
//    repeats it), not as a loose label each time the focus enters the group or window around it.
//  - Heading: the title of what follows.
//  - Notification: an outcome or state line. A screen reader speaks a notification when it appears, and
//    setMessage() has it spoken again at each new text while shown, wherever the focus is (Qt has no
//    announcement of its own, and the name and description changes it sends carry no text).
class AccessibleLabel : public QLabel {
    Q_OBJECT

public:
    explicit AccessibleLabel(QAccessible::Role role, const QString &text = QString(),
                             QWidget *parent = nullptr);

    QAccessible::Role role() const { return role_; }
    // Shows `message` (hides the line for none); a new text on a shown line is announced.
    void setMessage(const std::optional<QString> &message);

private:
    QAccessible::Role role_;
};

} // namespace orvex
