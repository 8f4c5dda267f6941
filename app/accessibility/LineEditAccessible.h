#pragma once

// Follows Qt 6.4's own line-edit interface (QAccessibleLineEdit, src/widgets/accessible/simplewidgets.cpp)
// to change three of its behaviours, listed below; once Qt mends them this file can go, and Qt's own
// interface serve again.

#include <QAccessibleWidget>
#include <QLineEdit>

#include <optional>

namespace orvex {

// What assistive technology reads of a line edit, for every QLineEdit of the launcher's windows: all that
// Qt's own interface gives (role, name, text, selection, caret, editing, relations), with three mends.
//  - An attribute run spans the whole text. Qt 6.4's runs are empty (offset to offset), and a screen
//    reader that builds the spoken line from the runs drops its last character ("wo" for "wom").
//  - While the field is empty, the placeholder it shows opens its description: Qt 6.4 exposes no
//    placeholder attribute, the only place a screen reader (Orca 43) looks for one. Beside a text it is
//    not said: it would be read as if it were help.
//  - A word and a sentence are found at every offset (accessibleTextAtOffset): Qt's lookup froze there.
// The line edit's own events (text, caret, selection) are sent by Qt's line control; install() mends them
// on their way too: a hidden text's characters stand masked, and the selection and caret changes that a
// focus arriving or leaving makes are left out (the focus event reads the field with its selection).
// Inside an UntoldEdit they are not sent at all.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit *edit);

    // Exposes every line edit made from now on through this interface. Call once the QApplication
    // exists: Qt's own factory, which it installs, would otherwise be asked first. Later calls do nothing.
    static void install();
    // The factory install() adds.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    // False inside an UntoldEdit of the line edit: assistive technology drops events from an object
    // that is not valid.
    bool isValid() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
    void addSelection(int startOffset, int endOffset) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
    int cursorPosition() const override;
    QRect characterRect(int offset) const override;
    int selectionCount() const override;
    int offsetAtPoint(const QPoint &point) const override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    void removeSelection(int selectionIndex) override;
    void setCursorPosition(int position) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int characterCount() const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    QLineEdit *lineEdit() const;
    // Whether the text is shown as it is (not hidden as a password).
    bool showsText() const;
    // The offset a text query names (-2: the caret's); nothing, with both offsets -1, while the text is
    // hidden.
    std::optional<int> queriedOffset(int offset, int *startOffset, int *endOffset) const;
};

// Sets the echo mode of `field`; a screen reader learns that the field became a password text or a plain
// one. While the text is hidden, its characters reach assistive technology in no event and no query.
void setEchoMode(QLineEdit *field, QLineEdit::EchoMode mode);

// While it lives, what is done to the line edit (its text set, its text selected, its caret moved) is
// told to no assistive technology. For a change the user did not make, made where a screen reader would
// take it for something to say: a window that puts text into a field it is about to focus (the focus reads
// the field whole), or one that says the change in its own words. GUI thread; they may nest.
class UntoldEdit {
public:
    explicit UntoldEdit(QLineEdit &edit);
    ~UntoldEdit();
    UntoldEdit(const UntoldEdit &) = delete;
    UntoldEdit &operator=(const UntoldEdit &) = delete;

    static bool isUntold(const QLineEdit *edit);

private:
    QLineEdit &edit_;
};

// Places the caret of a line edit that no text has been set in yet. Otherwise the first Tab into it reports
// its caret (Qt has never reported one) before Qt reports the focus, and Orca then takes its focus to the
// field without a word; later Tabs, whose caret does not move, are read. Placed now, while the field
// has no focus, the caret is reported to no one.
void placeCaret(QLineEdit *field);

} // namespace orvex
