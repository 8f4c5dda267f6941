#pragma once

#include <QAccessible>
#include <QLabel>

#include <optional>

namespace orvex {

class SpokenNotice;

// A text of a window that names no control, exposed for what it is:
//  - Paragraph: help text. A screen reader reads it with the control it explains (whose description
//    repeats it), not as a loose label each time the focus enters the group or window around it.
//  - Heading: the title of what follows.
//  - Notification: an outcome or state line. A paragraph too, whose each new message a screen reader
//    speaks once, as it appears (a SpokenNotice says it), wherever the focus is; showing the window again
//    does not say it again.
class AccessibleLabel : public QLabel {
    Q_OBJECT

public:
    explicit AccessibleLabel(QAccessible::Role role, const QString &text = QString(),
                             QWidget *parent = nullptr);

    QAccessible::Role role() const { return role_; }
    // Shows `message` (hides the line for none); a notification line says a message that appears or
    // changes: its accessible name when it has one, else the message, then its accessible description.
    void setMessage(const std::optional<QString> &message);

private:
    QAccessible::Role role_;
    SpokenNotice *notice_ = nullptr;
};

} // namespace orvex
