/*
 * Builds the "Ranking" settings section and keeps one row of widgets per extension boost rule in
 * step with the bound rule list. The constructor lays out the heading, help text, rows layout,
 * validation label and three buttons, then calls refresh. refresh compares the rows' ids with the
 * rules' ids in order and calls syncRows only when they differ; syncRows reuses rows by id, makes
 * missing ones with makeRow, reorders layout and Tab order, moves the focus off departing rows and
 * then removes them. refresh then writes each rule's suffix, boost, accessible names and focus
 * into its row. Edits from a row go back through editRule, which writes the whole list to the
 * binding, and eventFilter mirrors the suffix fields' focus into focusedExtensionBoostRuleID.
 */
#include "settings/RankingSettingsSection.h"

#include "accessibility/AccessibleLabel.h"
#include "accessibility/SpokenNotice.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsStepper.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsSymbols.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex {

RankingSettingsSection::RankingSettingsSection(Bindings bindings, QWidget *parent)
    : SettingsFormSection(QStringLiteral("Ranking"), parent), bindings_(std::move(bindings)) {
    auto *title = new AccessibleLabel(QAccessible::Heading, QStringLiteral("File Type Priority"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(SettingsStyle::font(title->font(), 12, QFont::DemiBold));
    addRow(title);
    addRow(SettingsStyle::makeHelpText(
        QStringLiteral("More specific suffixes win when multiple rules match the same file."), this));
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(6);
    addRow(rowsLayout_);
    // Why Save is off, spoken as it appears.
    validation_ = SettingsStyle::makeHelpText(QString(), this, QAccessible::Notification);
    addRow(validation_);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    addButton_ = new QPushButton(QStringLiteral("Add Rule"), this);
    saveButton_ = new QPushButton(QStringLiteral("Save"), this);
    resetButton_ = new QPushButton(QStringLiteral("Reset"), this);
    // Which rules the two buttons act on, for screen readers.
    saveButton_->setAccessibleName(QStringLiteral("Save rules"));
    resetButton_->setAccessibleName(QStringLiteral("Reset rules to defaults"));
    for (QPushButton *button : {addButton_, saveButton_, resetButton_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    addRow(buttons);
    // What deleting a rule and Reset did, which the rows show only by changing.
    outcome_ = new SpokenNotice(this);

    connect(addButton_, &QPushButton::clicked, this, [this] { bindings_.onAddExtensionBoostRule(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { bindings_.onSaveExtensionBoostRules(); });
    connect(resetButton_, &QPushButton::clicked, this, &RankingSettingsSection::resetRules);
    // Builds rows for the rules already bound and sets the validation text and Save's enabled
    // state from the bindings.
    refresh();
}

namespace {

// Names change as the user types; screen readers hear of a change only when there is one.
void setAccessibleNameIfChanged(QWidget *widget, const QString &name) {
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

// A rule as its delete button and its outcome name it: by its suffix, which may not be typed yet.
QString ruleSuffixWords(const QString &suffix) {
    const QString trimmed = suffix.trimmed();
    // For example "  .pdf " gives ".pdf", and an empty or all-space suffix gives "without suffix".
    return trimmed.isEmpty() ? QStringLiteral("without suffix") : trimmed;
}

} // namespace

QString RankingSettingsSection::boostValueText(qint64 boost) {
    // For example 40 gives "+40", 0 gives "0" and -10 gives "-10": only values above zero get a
    // sign added.
    return boost >= 1 ? QStringLiteral("+%1").arg(boost) : QString::number(boost);
}

void RankingSettingsSection::editRule(const QUuid &id,
                                      const std::function<void(ExtensionBoostRule &)> &change) {
    // Works on a copy of the whole list: every rule with the id gets the change, none if the id is
    // gone, and the list is written back to the binding even when nothing matched.
    ExtensionBoostRules rules = bindings_.extensionBoostRules.value();
    for (ExtensionBoostRule &rule : rules)
        if (rule.id == id)
            change(rule);
    bindings_.extensionBoostRules(rules);
}

RankingSettingsSection::RuleRow RankingSettingsSection::makeRow(const ExtensionBoostRule &rule) {
    const QColor secondary = SettingsStyle::secondaryColor(palette());
    // Only the id is set here; the suffix text, boost text, stepper value and accessible names are
    // filled in by refresh.
    RuleRow row{rule.id};
    row.row = new QWidget(this);
    auto *layout = new QHBoxLayout(row.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    row.suffixField = new QLineEdit(row.row);
    row.suffixField->setPlaceholderText(QStringLiteral(".pdf"));
    row.suffixField->setFont(SettingsStyle::font(row.suffixField->font(), 12));
    row.suffixField->setAccessibleName(QStringLiteral("Suffix"));
    // Lets eventFilter see this field's focus changes and report them to
    // focusedExtensionBoostRuleID.
    row.suffixField->installEventFilter(this);
    layout->addWidget(row.suffixField, 1);
    row.boostText = new QLabel(row.row);
    row.boostText->setFont(SettingsStyle::font(row.boostText->font(), 12));
    row.boostText->setFixedWidth(38);
    row.boostText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(row.boostText);
    // Range from the bindings, ten per step; the stepper raises a maximum below the minimum to the
    // minimum.
    row.stepper = new SettingsStepper(bindings_.boostRange.first, bindings_.boostRange.second, 10, row.row);
    // The stepper's accessible text then reads like the boost label, such as "+40".
    row.stepper->setValueFormat(&RankingSettingsSection::boostValueText);
    layout->addWidget(row.stepper);
    row.deleteButton = new KeyboardAccess::FocusRingToolButton(row.row);
    row.deleteButton->setAutoRaise(true);
    row.deleteButton->setIcon(SettingsSymbols::icon(QStringLiteral("trash"), secondary, 14));
    row.deleteButton->setToolTip(QStringLiteral("Delete rule"));
    layout->addWidget(row.deleteButton);

    // The lambdas capture the id, not the rule or the row, so each edit finds its rule in the
    // current list through editRule.
    const QUuid id = rule.id;
    // textEdited fires only for typing, not for refresh's setText, so writing the bound suffix
    // back into the field does not loop into editRule.
    connect(row.suffixField, &QLineEdit::textEdited, this, [this, id](const QString &text) {
        editRule(id, [&](ExtensionBoostRule &r) { r.suffix = text; });
    });
    // valueStepped comes only from user steps, not from refresh's setValue, so this too does not
    // feed back.
    connect(row.stepper, &SettingsStepper::valueStepped, this,
            [this, id](qint64 boost) { editRule(id, [&](ExtensionBoostRule &r) { r.boost = boost; }); });
    connect(row.deleteButton, &QToolButton::clicked, this, [this, id] { removeRule(id); });
    return row;
}

void RankingSettingsSection::removeRule(const QUuid &id) {
    const ExtensionBoostRules rules = bindings_.extensionBoostRules.value();
    // Looked up before removal so that the suffix is still there to name the rule in the notice.
    const auto rule =
        std::find_if(rules.cbegin(), rules.cend(), [&](const ExtensionBoostRule &r) { return r.id == id; });
    // An id no longer bound removes nothing and says nothing.
    if (rule == rules.cend())
        return;
    bindings_.onRemoveExtensionBoostRule(id);
    // rule points into the local copy, so it stays readable after the binding has dropped the
    // rule.
    outcome_->tell(QStringLiteral("Rule %1 deleted.").arg(ruleSuffixWords(rule->suffix)));
}

void RankingSettingsSection::resetRules() {
    bindings_.onResetExtensionBoostRules();
    // Counted after the reset, so the notice names the defaults: one default rule gives "Rules
    // reset to the defaults: 1 rule.".
    const qsizetype count = bindings_.extensionBoostRules.value().size();
    outcome_->tell(QStringLiteral("Rules reset to the defaults: %1 %2.")
                       .arg(count)
                       .arg(count == 1 ? QStringLiteral("rule") : QStringLiteral("rules")));
}

void RankingSettingsSection::removeRow(const RuleRow &row) {
    rowsLayout_->removeWidget(row.row);
    // Removed before the row goes so that its field's focus events no longer reach eventFilter.
    row.suffixField->removeEventFilter(this);
    row.row->hide();
    // Later: the delete press that removed the row may still be running inside it.
    row.row->deleteLater();
}

void RankingSettingsSection::syncRows(const ExtensionBoostRules &rules) {
    QList<RuleRow> old = ruleRows_;
    QList<bool> kept(old.size(), false);
    QList<RuleRow> rows;
    for (const ExtensionBoostRule &rule : rules) {
        qsizetype match = -1;
        // Each old row is taken at most once, so a second rule with the same id gets a new row of
        // its own instead of sharing one.
        for (qsizetype i = 0; i < old.size() && match < 0; ++i)
            if (!kept[i] && old[i].id == rule.id)
                match = i;
        if (match >= 0) {
            kept[match] = true;
            rows.append(old[match]);
        } else {
            rows.append(makeRow(rule));
        }
    }

    QList<QWidget *> tabOrder;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Only rows out of place are moved; rows already at their index stay untouched.
        if (rowsLayout_->indexOf(rows[i].row) != i) {
            rowsLayout_->removeWidget(rows[i].row);
            rowsLayout_->insertWidget(static_cast<int>(i), rows[i].row);
        }
        // Shown now, not when the layout gets to it: it may take the focus at once.
        rows[i].row->show();
        tabOrder << rows[i].suffixField << rows[i].stepper << rows[i].deleteButton;
    }
    // Before any focus moves: a focus event may come back here through the bindings.
    ruleRows_ = rows;
    KeyboardAccess::placeInTabOrder(nullptr, tabOrder, addButton_);

    // A row that goes while it holds the focus hands it to the same control of the next row that stays,
    // else to Add Rule: the user goes on where the row was, not at the top of the window.
    for (qsizetype i = 0; i < old.size(); ++i) {
        // Read afresh each pass, since moving the focus for one departing row changes what is
        // focused for the next.
        QWidget *focused = QApplication::focusWidget();
        if (kept[i] || !focused || !old[i].row->isAncestorOf(focused))
            continue;
        QWidget *next = addButton_;
        for (qsizetype j = i + 1; j < old.size(); ++j) {
            if (!kept[j])
                continue;
            // For example with rows A, B and C, deleting B while its stepper is focused moves the
            // focus to C's stepper; deleting B and C together moves it to Add Rule.
            next = focused == old[i].suffixField ? static_cast<QWidget *>(old[j].suffixField)
                   : focused == old[i].stepper   ? static_cast<QWidget *>(old[j].stepper)
                                                 : static_cast<QWidget *>(old[j].deleteButton);
            break;
        }
        next->setFocus(Qt::TabFocusReason);
    }
    // Removed only after the focus has moved, so no row that is going keeps it.
    for (qsizetype i = 0; i < old.size(); ++i)
        if (!kept[i])
            removeRow(old[i]);
}

void RankingSettingsSection::refresh() {
    const ExtensionBoostRules rules = bindings_.extensionBoostRules.value();
    // Ids compared in order: editing a suffix or boost keeps the same rows, while adding, deleting
    // or reordering rules resyncs them.
    bool sameRows = ruleRows_.size() == rules.size();
    for (qsizetype i = 0; sameRows && i < rules.size(); ++i)
        sameRows = ruleRows_[i].id == rules[i].id;
    if (!sameRows)
        syncRows(rules);
    const std::optional<QUuid> focused = bindings_.focusedExtensionBoostRuleID.value();
    // After syncRows, ruleRows_ matches rules one to one, index by index.
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const RuleRow &row = ruleRows_[i];
        // Set only when different, since setText while the user types would move the caret to the
        // end.
        if (row.suffixField->text() != rules[i].suffix)
            row.suffixField->setText(rules[i].suffix);
        const QString boost = boostValueText(rules[i].boost);
        row.boostText->setText(boost);
        setAccessibleNameIfChanged(row.boostText, QStringLiteral("Boost ") + boost);
        // setValue emits no valueStepped, so this does not write the boost back to the binding.
        row.stepper->setValue(rules[i].boost);
        // Seven rows of the same controls: each says which rule it belongs to.
        const QString suffix = rules[i].suffix.trimmed();
        setAccessibleNameIfChanged(row.stepper,
                                   QStringLiteral("Boost for ") +
                                       (suffix.isEmpty() ? QStringLiteral("rule without suffix") : suffix));
        setAccessibleNameIfChanged(row.deleteButton,
                                   QStringLiteral("Delete rule ") + ruleSuffixWords(suffix));
        if (const QString description =
                QStringLiteral("Files ending in this suffix get boost %1.").arg(boost);
            row.suffixField->accessibleDescription() != description)
            row.suffixField->setAccessibleDescription(description);
        // A bound focused id puts the focus in that rule's suffix field; the hasFocus check avoids
        // focusing it again on every refresh.
        if (focused == row.id && !row.suffixField->hasFocus())
            row.suffixField->setFocus(Qt::OtherFocusReason);
    }
    validation_->setMessage(bindings_.validationMessage());
    // Save follows the bindings' verdict on every refresh; an empty optional from
    // validationMessage is handed to the label as is.
    saveButton_->setEnabled(bindings_.canSaveExtensionBoostRules());
}

bool RankingSettingsSection::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (const RuleRow &row : ruleRows_) {
            if (row.suffixField != watched)
                continue;
            if (event->type() == QEvent::FocusIn) {
                // FocusOut of the previous field comes first, so the id is cleared there and then
                // set here for the new row.
                bindings_.focusedExtensionBoostRuleID(row.id);
            } else {
                // Leaving the window keeps the field focused for when the user comes back.
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                // Clears the id only while the binding still names this row, so it never undoes an
                // id that names another rule; losing the focus to a popup keeps it too.
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                    bindings_.focusedExtensionBoostRuleID.value() == row.id)
                    bindings_.focusedExtensionBoostRuleID(std::nullopt);
            }
        }
    }
    // The event is never consumed here; the field still gets its focus events.
    return SettingsFormSection::eventFilter(watched, event);
}

} // namespace orvex
