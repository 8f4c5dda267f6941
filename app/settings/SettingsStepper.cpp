/*
 * An integer stepper: a vertical pair of auto-repeating arrow buttons that moves a value between a
 * minimum and a maximum, plus the interface screen readers see for it. setValue only stores the
 * value and reports it to accessibility; the arrows, the keys and the accessible actions all go
 * through changeValue, which clamps and emits valueStepped only on a change. The arrows take no
 * focus; the stepper itself does, and shows it with a ring drawn over them. The accessible
 * interface comes from a factory that the first stepper constructed installs once.
 */
#include "settings/SettingsStepper.h"

#include "accessibility/AccessibleTextUnit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex {

namespace {

// Auto-repeat makes a held arrow emit clicked again and again; without focus of its own, Tab stops
// only on the stepper.
QToolButton *makeArrow(Qt::ArrowType arrow, const QString &name, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFixedSize(18, 11);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The keyboard focus drawn over the arrows, so that the stepper looks as before while it has none.
class FocusRing : public QWidget {
public:
    // Lets clicks pass through to the arrows beneath the ring.
    explicit FocusRing(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by one pixel so that the two-pixel pen stays inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(path);
    }
};

// What a screen reader sees of a stepper: a spin button with a value, its limits and step, the
// increase and decrease actions, and the value as the row shows it as its (read-only) text: a screen
// reader speaks a spin button's text, where there is one, rather than its bare number.
class SettingsStepperAccessible : public QAccessibleWidget,
                                  public QAccessibleValueInterface,
                                  public QAccessibleTextInterface {
public:
    explicit SettingsStepperAccessible(SettingsStepper *stepper)
        : QAccessibleWidget(stepper, QAccessible::SpinBox) {}

    // The widget offers the value and text interfaces itself, on top of what QAccessibleWidget
    // provides.
    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text: the value as it reads, without a caret or a selection.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets outside the text give an empty string; for "+40", text(1, 3) gives "40".
    QString text(int startOffset, int endOffset) const override {
        const QString all = stepper()->valueText();
        if (startOffset < 0 || endOffset > all.size() || endOffset < startOffset)
            return QString();
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(stepper()->valueText().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override {
        // Word, line and character boundaries are worked out over this interface's own text by the
        // shared helper.
        return accessibleTextAtOffset(*this, offset, boundaryType, startOffset, endOffset);
    }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // No attributes, reported as one run over the whole text.
    QString attributes(int, int *startOffset, int *endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

    QString text(QAccessible::Text kind) const override {
        // The formatted value, as the row shows it, rather than the bare number.
        if (kind == QAccessible::Value)
            return stepper()->valueText();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return stepper()->value(); }
    // Through stepTo, so a value set by a screen reader is clamped and reported like a user step.
    void setCurrentValue(const QVariant &value) override { stepper()->stepTo(value.toLongLong()); }
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return stepper()->step(); }

    QStringList actionNames() const override {
        // Increase and decrease come first, ahead of the base widget's actions.
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override {
        if (name == increaseAction())
            stepper()->stepBy(1);
        else if (name == decreaseAction())
            stepper()->stepBy(-1);
        else
            QAccessibleWidget::doAction(name);
    }
    // The same keys that keyPressEvent handles.
    QStringList keyBindingsForAction(const QString &name) const override {
        if (name == increaseAction())
            return {QStringLiteral("Up")};
        if (name == decreaseAction())
            return {QStringLiteral("Down")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    SettingsStepper *stepper() const { return static_cast<SettingsStepper *>(widget()); }
};

QAccessibleInterface *stepperAccessibleFactory(const QString &className, QObject *object) {
    // Any other class returns nullptr, so other factories or the default handle it.
    if (className == QLatin1String(SettingsStepper::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new SettingsStepperAccessible(static_cast<SettingsStepper *>(object));
    return nullptr;
}

} // namespace

SettingsStepper::SettingsStepper(qint64 minimum, qint64 maximum, qint64 step, QWidget *parent)
    : QWidget(parent), minimum_(minimum), maximum_(std::max(minimum, maximum)), step_(step), value_(minimum) {
    // A function-local static runs the installation only once, however many steppers are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&stepperAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = makeArrow(Qt::UpArrow, QStringLiteral("Increment"), this);
    down_ = makeArrow(Qt::DownArrow, QStringLiteral("Decrement"), this);
    layout->addWidget(up_);
    layout->addWidget(down_);
    focusRing_ = new FocusRing(this);
    // A click on an arrow gives the stepper the focus, as it does to a spin box.
    connect(up_, &QToolButton::pressed, this, [this] { setFocus(Qt::MouseFocusReason); });
    connect(down_, &QToolButton::pressed, this, [this] { setFocus(Qt::MouseFocusReason); });
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    // The value starts at the minimum, so Decrement starts disabled.
    updateButtons();
}

void SettingsStepper::setValue(qint64 value) {
    // The same value sends no accessibility event; other values are stored without clamping and
    // without valueStepped.
    if (value == value_)
        return;
    value_ = value;
    updateButtons();
    QAccessibleValueChangeEvent event(this, value_);
    QAccessible::updateAccessibility(&event);
}

void SettingsStepper::stepBy(int steps) {
    // For example value 40 and step 10: stepBy(-1) asks for 30, stepBy(1) for 50.
    changeValue(value_ + steps * step_);
}

void SettingsStepper::stepTo(qint64 value) {
    changeValue(value);
}

void SettingsStepper::changeValue(qint64 value) {
    // Clamped to the limits: value 95, maximum 100 and one step of 10 give 100; a value already at
    // a limit stays and nothing is emitted.
    const qint64 stepped = std::clamp(value, minimum_, maximum_);
    if (stepped == value_)
        return;
    setValue(stepped);
    // Emitted after setValue, so a listener reading value() sees the new one.
    Q_EMIT valueStepped(stepped);
}

void SettingsStepper::setValueFormat(std::function<QString(qint64)> format) {
    format_ = std::move(format);
}

QString SettingsStepper::valueText() const {
    return format_ ? format_(value_) : QString::number(value_);
}

void SettingsStepper::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Up:
        stepBy(1);
        break;
    case Qt::Key_Down:
        stepBy(-1);
        break;
    case Qt::Key_PageUp:
        stepBy(pageSteps);
        break;
    case Qt::Key_PageDown:
        stepBy(-pageSteps);
        break;
    default:
        // Other keys, such as Tab, go to the base class and are not accepted here.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SettingsStepper::focusInEvent(QFocusEvent *event) {
    // Sized to the whole stepper and raised above the arrows it is drawn over.
    focusRing_->setGeometry(rect());
    focusRing_->raise();
    focusRing_->show();
    QWidget::focusInEvent(event);
}

void SettingsStepper::focusOutEvent(QFocusEvent *event) {
    focusRing_->hide();
    QWidget::focusOutEvent(event);
}

void SettingsStepper::resizeEvent(QResizeEvent *event) {
    // Keeps the ring the stepper's size while the layout resizes it.
    focusRing_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void SettingsStepper::updateButtons() {
    // A value set past a limit through setValue, such as one above the maximum, leaves only the
    // arrow pointing back into range enabled.
    up_->setEnabled(value_ < maximum_);
    down_->setEnabled(value_ > minimum_);
}

} // namespace orvex
