#include "accessibility/LineEditAccessible.h"

#include "accessibility/AccessibleTextUnit.h"

#include <QHash>
#include <QLineEdit>
#include <QTextLayout>
#include <QValidator>

namespace orvex {

namespace {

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
    if (text.isEmpty() && kind == QAccessible::Description && lineEdit()->text().isEmpty())
        text = lineEdit()->placeholderText();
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
