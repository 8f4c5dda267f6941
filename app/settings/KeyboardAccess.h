#pragma once

#include <QToolButton>

class QKeyEvent;
class QPainter;
class QPalette;
class QRectF;
class QScrollArea;
class QWidget;

namespace orvex::KeyboardAccess {

// How the settings and onboarding windows meet keyboard users where Qt's plain widgets fall short: focus
// rings, Tab order, scrolling to the focus, Return on buttons. What a screen reader is told is in
// accessibility/.

// The keyboard focus on a control that draws itself: a dashed ring in the highlight colour.
void paintFocusRing(QPainter &painter, const QRectF &ring, qreal radius, const QPalette &palette);

// A borderless symbol button (delete a rule, move an engine) that shows when it has the keyboard
// focus, which the style draws for none of them.
class FocusRingToolButton : public QToolButton {
    Q_OBJECT

public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Scrolls `area` to whatever control inside it takes the focus, however it took it (Tab, an arrow key,
// a screen reader's focus request), as Tab alone would.
void keepFocusVisible(QScrollArea *area);

// Puts `widgets` one after the other into the Tab order, right after `anchor` (null: right before
// `before`, whatever stands there now). Rows made after the controls that follow them on screen are
// otherwise reached last. Widgets that take no focus are passed over.
void placeInTabOrder(QWidget *anchor, const QList<QWidget *> &widgets, QWidget *before = nullptr);

// Return or Enter on the focused button, when it is inside `window`, presses it, as Space does; true when it
// did. Checkable buttons (check boxes) keep Space alone.
bool pressFocusedButton(QWidget *window, const QKeyEvent &event);

} // namespace orvex::KeyboardAccess
