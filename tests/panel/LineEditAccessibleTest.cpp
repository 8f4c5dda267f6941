// A line edit of the launcher as assistive technology reads it in the process: all that Qt's own interface
// tells, but its whole text in one run of attributes and its placeholder only while it shows.
#include "accessibility/LineEditAccessible.h"

#include "panel/SearchTextField.h"

#include <QAccessible>
#include <QFormLayout>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvex {
namespace {

// What a screen reader can ask of a line edit, one answer a line, left out what the launcher's interface
// answers on purpose otherwise: the description (the placeholder) and the word and sentence at an offset
// (Qt's own lookup of those never ends at some offsets).
QStringList answers(QAccessibleInterface *field, const QLineEdit &edit) {
    // Each answer is one string, so the test can compare the launcher's field and Qt's line by
    // line and a mismatch names the exact question that differs.
    QStringList lines;
    const QAccessible::State state = field->state();
    // The role is cast to int so it prints as a number; the three-string arg call then fills the
    // remaining markers %2, %3 and %4 in order with Name, Value and Help.
    lines << QStringLiteral("role %1, name '%2', value '%3', help '%4'")
                 .arg(int(field->role()))
                 .arg(field->text(QAccessible::Name), field->text(QAccessible::Value),
                      field->text(QAccessible::Help));
    // Every state flag is printed on its own marker, so a difference in any single flag shows up
    // in this one line.
    lines << QStringLiteral("editable %1 read-only %2 password %3 selectable text %4 focusable %5 focused %6 "
                            "invisible %7 disabled %8 multi-line %9")
                 .arg(state.editable)
                 .arg(state.readOnly)
                 .arg(state.passwordEdit)
                 .arg(state.selectableText)
                 .arg(state.focusable)
                 .arg(state.focused)
                 .arg(state.invisible)
                 .arg(state.disabled)
                 .arg(state.multiLine);
    // Each relation prints as its number and the other side's name; cases added to the form with a
    // label are expected to list that label here, while unlabelled rows list nothing after
    // "relations ".
    QStringList relations;
    for (const auto &[other, relation] : field->relations())
        relations << QStringLiteral("%1 '%2'").arg(int(relation)).arg(other->text(QAccessible::Name));
    lines << QStringLiteral("relations ") + relations.join(QStringLiteral(", "));
    // Action names are joined with commas, or "none" is printed when there is no action interface,
    // so both fields must agree on whether one exists at all.
    lines << QStringLiteral("actions ") +
                 (field->actionInterface() ? field->actionInterface()->actionNames().join(QLatin1Char(','))
                                           : QStringLiteral("none"));
    // Only the presence of the editable-text and value interfaces is compared, not what they do,
    // together with the child count.
    lines << QStringLiteral("editable text %1, value %2, children %3")
                 .arg(field->editableTextInterface() != nullptr)
                 .arg(field->valueInterface() != nullptr)
                 .arg(field->childCount());

    // Without a text interface nothing more can be asked; returning a fixed marker still lets two
    // fields that both lack one compare equal.
    QAccessibleTextInterface *text = field->textInterface();
    if (!text)
        return lines << QStringLiteral("no text");
    // Both ends start at 0 and selection 0 is asked even when selectionCount is 0, so an interface
    // that leaves them unwritten still prints the same numbers on both sides.
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    lines << QStringLiteral("characters %1, caret %2, selections %3: %4..%5")
                 .arg(text->characterCount())
                 .arg(text->cursorPosition())
                 .arg(text->selectionCount())
                 .arg(start)
                 .arg(end);
    // Character rectangles are in screen coordinates; subtracting the edit's own global origin
    // makes the two answers independent of where each window landed on screen.
    const QPoint origin = edit.mapToGlobal(QPoint(0, 0));
    // The lambda captures start and end by reference, and its last argument, the text call, runs
    // before its body, so it prints the range that this very call wrote.
    const auto span = [&](const QString &what, int offset, const QString &found) {
        return QStringLiteral("%1 %2: '%3' %4..%5").arg(what).arg(offset).arg(found).arg(start).arg(end);
    };
    // Offsets run from two before the text to one past its end, so out-of-range questions are
    // compared too: for "wom" (3 characters) that is -2 to 4, seven offsets.
    for (int offset = -2; offset <= text->characterCount() + 1; ++offset) {
        // All six boundary kinds are asked before and after each offset, each of them on the same
        // offset.
        for (const QAccessible::TextBoundaryType boundary :
             {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
              QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
            const QString kind = QStringLiteral("boundary %1").arg(int(boundary));
            lines << span(kind + QStringLiteral(" before"), offset,
                          text->textBeforeOffset(offset, boundary, &start, &end));
            lines << span(kind + QStringLiteral(" after"), offset,
                          text->textAfterOffset(offset, boundary, &start, &end));
            if (boundary != QAccessible::WordBoundary && boundary != QAccessible::SentenceBoundary)
                lines << span(kind + QStringLiteral(" at"), offset,
                              text->textAtOffset(offset, boundary, &start, &end));
        }
        // Rectangles are also asked at out-of-range offsets; offsetAtPoint is asked only for a
        // valid rectangle, at its center, and -9 is printed otherwise so both sides still produce
        // a line.
        const QRect character = text->characterRect(offset);
        lines << QStringLiteral("character %1 at %2,%3 %4x%5, offset there %6, text to it '%7', from it '%8'")
                     .arg(offset)
                     .arg(character.x() - origin.x())
                     .arg(character.y() - origin.y())
                     .arg(character.width())
                     .arg(character.height())
                     .arg(character.isValid() ? text->offsetAtPoint(character.center()) : -9)
                     .arg(text->text(0, offset), text->text(offset, offset + 2));
    }
    return lines;
}

// A line edit in a form, beside its label, as the settings show them.
struct FormField {
    // The layout is parented to the window, and addRow puts the edit into that window, so
    // destroying the window also deletes the edit; an empty label adds the edit alone, with no
    // label beside it.
    FormField(const QString &label, const std::function<QLineEdit *()> &make) {
        auto *form = new QFormLayout(&window);
        edit = make();
        if (label.isEmpty())
            form->addRow(edit);
        else
            form->addRow(label, edit);
        // Both forms are placed at the same spot and shown, so state flags such as invisible and
        // the laid-out geometry are real for both fields.
        window.move(40, 40);
        window.show();
    }
    // The window is a member, so each FormField owns its whole widget tree and frees it when the
    // case's iteration ends.
    QWidget window;
    QLineEdit *edit = nullptr;
};

// make is called twice per case, once for the launcher's field and once for Qt's, so it must build
// a new, identical edit each time.
struct FieldCase {
    const char *what;
    const char *label;
    std::function<QLineEdit *()> make;
};

// The edit is created without a parent; setUp is optional and runs only when given, after the text
// is set.
QLineEdit *lineEdit(const QString &text, const std::function<void(QLineEdit &)> &setUp = {}) {
    auto *edit = new QLineEdit(text);
    if (setUp)
        setUp(*edit);
    return edit;
}

// Each case sets up one kind of text, echo mode, selection, caret or layout direction that a
// screen reader answers differently.
const FieldCase fieldCases[] = {
    {"selected, with a placeholder", "Query",
     [] {
         // selectAll selects all three characters, so the selection line reads 0..3.
         return lineEdit(QStringLiteral("wom"), [](QLineEdit &edit) {
             edit.setPlaceholderText(QStringLiteral("Search..."));
             edit.selectAll();
         });
     }},
    {"the panel's field", "",
     [] {
         auto *field = new SearchTextField;
         field->setAccessibleName(QStringLiteral("Search"));
         field->setText(QStringLiteral("wom"));
         // setSelection takes a start and a length: 1 and 2 select "om" of "wom".
         field->setSelection(1, 2);
         return field;
     }},
    {"a password", "Token",
     [] {
         return lineEdit(QStringLiteral("secret"),
                         [](QLineEdit &edit) { edit.setEchoMode(QLineEdit::Password); });
     }},
    {"a password shown while edited", "",
     [] {
         return lineEdit(QStringLiteral("abc def"),
                         [](QLineEdit &edit) { edit.setEchoMode(QLineEdit::PasswordEchoOnEdit); });
     }},
    {"no echo", "",
     [] {
         return lineEdit(QStringLiteral("abc"), [](QLineEdit &edit) { edit.setEchoMode(QLineEdit::NoEcho); });
     }},
    {"empty and read-only", "",
     [] {
         // With empty text the character count is 0, so the attribute loop below asks only offset
         // 0 and the placeholder is the only text shown.
         return lineEdit(QString(), [](QLineEdit &edit) {
             edit.setPlaceholderText(QStringLiteral("Search..."));
             edit.setReadOnly(true);
         });
     }},
    {"sentences, a description, the caret inside", "",
     [] {
         // The caret is placed inside the first word, after "en,d", so the caret line compares 4.
         return lineEdit(QStringLiteral("en,de und so. Zwei Sätze!"), [](QLineEdit &edit) {
             edit.setAccessibleDescription(QStringLiteral("Codes"));
             edit.setCursorPosition(4);
         });
     }},
    {"text margins", "Suffix",
     [] {
         return lineEdit(QStringLiteral(".gsheet"), [](QLineEdit &edit) {
             // The left and top margins move every character rectangle, which the offsets from the
             // edit's origin must still agree on.
             edit.setTextMargins(5, 3, 0, 0);
             edit.setCursorPosition(2);
         });
     }},
    {"right to left", "",
     [] {
         // Right-to-left layout mixes two scripts, so character rectangles and hit tests run right
         // to left.
         return lineEdit(QStringLiteral("שלום abc"),
                         [](QLineEdit &edit) { edit.setLayoutDirection(Qt::RightToLeft); });
     }},
};

TEST(LineEditAccessible, EveryLineEditTellsWhatQtsOwnInterfaceTellsAndItsTextIsOneRun) {
    for (const FieldCase &c : fieldCases) {
        SCOPED_TRACE(c.what);
        // This field is built while the launcher's factory is installed, so the interface asked
        // for it is expected to be a LineEditAccessible.
        FormField ours(QString::fromUtf8(c.label), c.make);
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(ours.edit);
        ASSERT_NE(field, nullptr);
        // Qt's own, for the same field (made without the launcher's, which showing it may already ask for).
        QAccessible::removeFactory(&LineEditAccessible::factory);
        // The factory is put back right after Qt's interface has been made, so every later case
        // and test again gets the launcher's interface.
        FormField qts(QString::fromUtf8(c.label), c.make);
        QAccessibleInterface *reference = QAccessible::queryAccessibleInterface(qts.edit);
        QAccessible::installFactory(&LineEditAccessible::factory);
        ASSERT_NE(reference, nullptr);
        // These two checks prove the comparison really sets the launcher's interface against Qt's
        // and not one against itself.
        ASSERT_NE(dynamic_cast<LineEditAccessible *>(field), nullptr);
        ASSERT_EQ(dynamic_cast<LineEditAccessible *>(reference), nullptr);

        // Sizes are checked first so each line is compared only when both lists line up; the
        // strings go through std::string so GoogleTest prints them on failure.
        const QStringList expected = answers(reference, *qts.edit);
        const QStringList told = answers(field, *ours.edit);
        ASSERT_EQ(told.size(), expected.size());
        for (qsizetype i = 0; i < told.size(); ++i)
            EXPECT_EQ(told.at(i).toStdString(), expected.at(i).toStdString());

        // One run without attributes from the first character to the last, whichever character a screen
        // reader asks about.
        QAccessibleTextInterface *text = field->textInterface();
        ASSERT_NE(text, nullptr);
        // Offsets 0 through count inclusive cover every character and the position after the last
        // one.
        const int count = text->characterCount();
        for (int offset = 0; offset <= count; ++offset) {
            // Both ends start at -5, a value no correct answer gives, so a call that leaves them
            // unwritten fails the two checks below.
            int start = -5;
            int end = -5;
            EXPECT_EQ(text->attributes(offset, &start, &end), QString()) << offset;
            EXPECT_EQ(start, 0) << offset;
            EXPECT_EQ(end, count) << offset;
        }
    }
}

// While it is empty, a field's placeholder opens its description, before the field's own.
TEST(LineEditAccessible, ThePlaceholderDescribesOnlyAnEmptyField) {
    struct Case {
        const char *placeholder;
        const char *text;
        const char *description;
        const char *expected;
    };
    // The placeholder and the description are joined by a space, and a period is added after a
    // placeholder that lacks closing punctuation: "cc" and "Use this prefix." become "cc. Use this
    // prefix.", while "Search..." is kept as it is.
    const Case cases[] = {
        {"Search...", "", "", "Search..."},
        {"Search...", "wom", "", ""},
        {"Search...", "", "Type a query", "Search... Type a query"},
        {"Search...", "wom", "Type a query", "Type a query"},
        {"cc", "", "Use this prefix.", "cc. Use this prefix."},
        {"", "", "Use this prefix.", "Use this prefix."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "'" << c.placeholder << "', '" << c.text << "', '" << c.description << "'");
        // Placeholder, description and text are all set before the interface is asked for, so each
        // case reads a field already in its final state.
        QLineEdit edit;
        edit.setPlaceholderText(QString::fromUtf8(c.placeholder));
        edit.setAccessibleDescription(QString::fromUtf8(c.description));
        edit.setText(QString::fromUtf8(c.text));
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(&edit);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(QAccessible::Description).toStdString(), c.expected);
    }
    // The same field, typed into and cleared again.
    QLineEdit edit;
    edit.setPlaceholderText(QStringLiteral("Search..."));
    // The interface is asked for once and reused, so the description must follow the text as it
    // changes and must not be fixed when the interface is made.
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(&edit);
    ASSERT_NE(field, nullptr);
    edit.setText(QStringLiteral("w"));
    EXPECT_EQ(field->text(QAccessible::Description), QString());
    edit.clear();
    EXPECT_EQ(field->text(QAccessible::Description), QStringLiteral("Search..."));
}

} // namespace
} // namespace orvex
