#include "accessibility/LineEditAccessible.h"

#include "accessibility/AccessibleTextUnit.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <memory>

namespace orvex {

namespace {

// Line edits whose focus is arriving or leaving in this turn of the event loop.
QList<QPointer<QObject>> &focusMoving() {
    static QList<QPointer<QObject>> edits;
    return edits;
}

bool isFocusMoving(QObject *edit) {
    return std::any_of(focusMoving().cbegin(), focusMoving().cend(),
                       [edit](const QPointer<QObject> &moving) { return moving == edit; });
}

// Marks a line edit while the focus comes to it or leaves it: the selection and caret changes it makes
// then (Tab selects the whole text, leaving drops the selection) are not news. The focus event reads the
// field with its selection; a selection read before it doubles the value, and one read after it is stale.
class FocusMoveWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
            qobject_cast<QLineEdit *>(watched) && !isFocusMoving(watched)) {
            focusMoving().append(watched);
            QTimer::singleShot(0, this, [watched = QPointer<QObject>(watched)] {
                focusMoving().removeIf([&](const QPointer<QObject> &moving) { return moving == watched; });
            });
        }
        return false;
    }
};

// The event as a screen reader may get it: the text of a line edit that hides it stands masked, as its
// text interface gives it; nothing at all for one that shows nothing.
std::optional<std::unique_ptr<QAccessibleEvent>> maskedTextEvent(QLineEdit *edit, QAccessibleEvent *event) {
    const auto mask = [edit](const QString &text) {
        return edit->echoMode() == QLineEdit::NoEcho ? QString() : QString(text.size(), QLatin1Char('*'));
    };
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        return std::make_unique<QAccessibleTextInsertEvent>(edit, inserted->changePosition(),
                                                            mask(inserted->textInserted()));
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        return std::make_unique<QAccessibleTextRemoveEvent>(edit, removed->changePosition(),
                                                            mask(removed->textRemoved()));
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        return std::make_unique<QAccessibleTextUpdateEvent>(
            edit, updated->changePosition(), mask(updated->textRemoved()), mask(updated->textInserted()));
    }
    default:
        return std::nullopt;
    }
}

// The description of an empty field: the placeholder it shows, then its own description.
QString withPlaceholder(const QString &placeholder, const QString &description) {
    if (placeholder.isEmpty() || description.isEmpty())
        return placeholder + description;
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?\u2026]$"));
    return placeholder +
           (sentenceEnd.match(placeholder).hasMatch() ? QStringLiteral(" ") : QStringLiteral(". ")) +
           description;
}

// Qt hands every accessibility event here before the platform's bridge. A line edit's own events are
// sent from inside Qt's line control, which knows nothing of the mends above: they are mended here.
void sendAccessibilityUpdate(QAccessibleEvent *event);

// Passes `event` on to the platform as Qt would have without this handler. (Qt does its own bookkeeping
// of a table's model change before any handler, and again here: that bookkeeping only recomputes.)
void forward(QAccessibleEvent *event) {
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&sendAccessibilityUpdate);
}

void sendAccessibilityUpdate(QAccessibleEvent *event) {
    auto *edit = qobject_cast<QLineEdit *>(event->object());
    if (!edit || !dynamic_cast<LineEditAccessible *>(event->accessibleInterface())) {
        forward(event);
        return;
    }
    if ((event->type() == QAccessible::TextSelectionChanged ||
         event->type() == QAccessible::TextCaretMoved) &&
        isFocusMoving(edit))
        return;
    if (edit->echoMode() != QLineEdit::Normal) {
        if (std::optional<std::unique_ptr<QAccessibleEvent>> masked = maskedTextEvent(edit, event)) {
            if (edit->echoMode() != QLineEdit::NoEcho)
                forward(masked->get());
            return;
        }
    }
    forward(event);
}

// The line edits inside an UntoldEdit, with how many are open on each.
QHash<const QLineEdit *, int> &untoldEdits() {
    static QHash<const QLineEdit *, int> edits;
    return edits;
}

} // namespace

LineEditAccessible::LineEditAccessible(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
}

void LineEditAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(&LineEditAccessible::factory);
        QAccessible::installUpdateHandler(&sendAccessibilityUpdate);
        qApp->installEventFilter(new FocusMoveWatcher(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface *LineEditAccessible::factory(const QString &className, QObject *object) {
    auto *edit = qobject_cast<QLineEdit *>(object);
    // A spin box's editor has none: the spin box speaks for it.
    if (className != QLatin1String("QLineEdit") || !edit ||
        edit->objectName() == QLatin1String("qt_spinbox_lineedit"))
        return nullptr;
    return new LineEditAccessible(edit);
}

QLineEdit *LineEditAccessible::lineEdit() const {
    return static_cast<QLineEdit *>(widget());
}

bool LineEditAccessible::isValid() const {
    return QAccessibleWidget::isValid() && !UntoldEdit::isUntold(lineEdit());
}

bool LineEditAccessible::showsText() const {
    return lineEdit()->echoMode() == QLineEdit::Normal;
}

void *LineEditAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString LineEditAccessible::text(QAccessible::Text kind) const {
    QString text;
    if (kind == QAccessible::Value) {
        if (showsText())
            text = lineEdit()->text();
        else if (lineEdit()->echoMode() != QLineEdit::NoEcho)
            text = QString(lineEdit()->text().size(), QLatin1Char('*'));
    }
    if (text.isEmpty())
        text = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Description && lineEdit()->text().isEmpty())
        text = withPlaceholder(lineEdit()->placeholderText(), text);
    return text;
}

void LineEditAccessible::setText(QAccessible::Text kind, const QString &text) {
    if (kind != QAccessible::Value) {
        QAccessibleWidget::setText(kind, text);
        return;
    }
    QString newText = text;
    if (const QValidator *validator = lineEdit()->validator()) {
        int position = 0;
        if (validator->validate(newText, position) != QValidator::Acceptable)
            return;
    }
    lineEdit()->setText(newText);
}

QAccessible::State LineEditAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.readOnly = lineEdit()->isReadOnly();
    state.passwordEdit = !showsText();
    state.selectableText = true;
    return state;
}

void LineEditAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

QString LineEditAccessible::attributes(int offset, int *startOffset, int *endOffset) const {
    // No formatting: one run of no attributes holds the whole text.
    const int count = characterCount();
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = count;
    return QString();
}

int LineEditAccessible::cursorPosition() const {
    return lineEdit()->cursorPosition();
}

QRect LineEditAccessible::characterRect(int offset) const {
    const QString character = text(offset, offset + 1);
    if (character.isEmpty())
        return QRect();
    const QFontMetrics metrics(lineEdit()->font());
    const int width = metrics.horizontalAdvance(character);
    if (width == 0)
        return QRect();
    // Laid out as the line edit lays out its text.
    QTextLayout layout(lineEdit()->text(), lineEdit()->font());
    QTextOption option = layout.textOption();
    option.setTextDirection(lineEdit()->layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QRect rect(int(line.cursorToX(offset)), lineEdit()->textMargins().top(), width, metrics.height());
    rect.moveTo(lineEdit()->mapToGlobal(rect.topLeft()));
    return rect;
}

int LineEditAccessible::selectionCount() const {
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

int LineEditAccessible::offsetAtPoint(const QPoint &point) const {
    return lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point));
}

void LineEditAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0)
        return;
    *startOffset = lineEdit()->selectionStart();
    *endOffset = lineEdit()->selectionEnd();
}

QString LineEditAccessible::text(int startOffset, int endOffset) const {
    if (startOffset > endOffset || !showsText())
        return QString();
    return lineEdit()->text().mid(startOffset, endOffset - startOffset);
}

std::optional<int> LineEditAccessible::queriedOffset(int offset, int *startOffset, int *endOffset) const {
    if (!showsText()) {
        *startOffset = *endOffset = -1;
        return std::nullopt;
    }
    return offset == -2 ? cursorPosition() : offset;
}

QString LineEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const {
    const std::optional<int> at = queriedOffset(offset, startOffset, endOffset);
    return at ? QAccessibleTextInterface::textBeforeOffset(*at, boundaryType, startOffset, endOffset)
              : QString();
}

QString LineEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const {
    const std::optional<int> at = queriedOffset(offset, startOffset, endOffset);
    return at ? QAccessibleTextInterface::textAfterOffset(*at, boundaryType, startOffset, endOffset)
              : QString();
}

QString LineEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const {
    const std::optional<int> at = queriedOffset(offset, startOffset, endOffset);
    return at ? accessibleTextAtOffset(*this, *at, boundaryType, startOffset, endOffset) : QString();
}

void LineEditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void LineEditAccessible::setCursorPosition(int position) {
    lineEdit()->setCursorPosition(position);
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0)
        lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int LineEditAccessible::characterCount() const {
    return int(lineEdit()->text().size());
}

void LineEditAccessible::scrollToSubstring(int startIndex, int endIndex) {
    lineEdit()->setCursorPosition(endIndex);
    lineEdit()->setCursorPosition(startIndex);
}

void LineEditAccessible::deleteText(int startOffset, int endOffset) {
    lineEdit()->setText(lineEdit()->text().remove(startOffset, endOffset - startOffset));
}

void LineEditAccessible::insertText(int offset, const QString &text) {
    lineEdit()->setText(lineEdit()->text().insert(offset, text));
}

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString &text) {
    lineEdit()->setText(lineEdit()->text().replace(startOffset, endOffset - startOffset, text));
}

void setEchoMode(QLineEdit *field, QLineEdit::EchoMode mode) {
    if (field->echoMode() == mode)
        return;
    const bool wasHidden = field->echoMode() != QLineEdit::Normal;
    field->setEchoMode(mode);
    if (!QAccessible::isActive() || wasHidden == (mode != QLineEdit::Normal))
        return;
    // Screen readers keep an object's role as they first learnt it: the field goes and comes back as a
    // new object, read with its new role.
    QAccessibleInterface *old = QAccessible::queryAccessibleInterface(field);
    if (!old)
        return;
    QAccessibleEvent gone(field, QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&gone);
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
    QAccessibleEvent back(field, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&back);
}

UntoldEdit::UntoldEdit(QLineEdit &edit) : edit_(edit) {
    ++untoldEdits()[&edit_];
}

UntoldEdit::~UntoldEdit() {
    if (--untoldEdits()[&edit_] == 0)
        untoldEdits().remove(&edit_);
}

bool UntoldEdit::isUntold(const QLineEdit *edit) {
    return untoldEdits().contains(edit);
}

void placeCaret(QLineEdit *field) {
    // Where it is: Qt reports a caret it has never reported even when it does not move.
    field->setCursorPosition(field->cursorPosition());
}

} // namespace orvex
