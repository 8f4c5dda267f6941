/*
 * Shows and edits the translation settings through four bindings and two commit callbacks. Each
 * field writes its binding on every user keystroke and commits when editing finishes, announcing
 * through a spoken notice any text the commit changed. refresh() rebuilds the engine rows only
 * when the bound order differs from the rows on screen, then restyles each row from a freshly
 * asked availability table. Checkbox clicks and arrow presses compute the new set or order with
 * the static helpers, write it only when it changes, and always end in refresh().
 */
#include "settings/TranslationSettingsControlsView.h"

#include "accessibility/AccessibleLabel.h"
#include "accessibility/OptionalCheckBox.h"
#include "accessibility/SpokenNotice.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsSymbols.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvex {

namespace {

QLabel *makeRowLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Keeps its full width beside the field.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

} // namespace

TranslationSettingsControlsView::TranslationSettingsControlsView(
    Bindings bindings, std::function<TranslationEngineAvailabilityTable()> availability, QWidget *parent)
    : QWidget(parent), bindings_(std::move(bindings)), availability_(std::move(availability)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *triggerRow = new QHBoxLayout;
    triggerRow->setSpacing(8);
    triggerRow->addWidget(makeRowLabel(QStringLiteral("Translation Trigger"), this));
    triggerField_ = new QLineEdit(this);
    triggerField_->setPlaceholderText(QStringLiteral("cc"));
    triggerField_->setMaximumWidth(120);
    triggerField_->setAccessibleName(QStringLiteral("Translation Trigger"));
    // The field grows up to its maximum width; the zero-factor stretch after it takes any room
    // beyond that, keeping caption and field at the left.
    triggerRow->addWidget(triggerField_, 1);
    triggerRow->addStretch(0);
    layout->addLayout(triggerRow);
    // Starts empty; refresh() fills it from the current trigger and copies it into the trigger
    // field's accessible description.
    triggerHelp_ = SettingsStyle::makeHelpText(QString(), this);
    layout->addWidget(triggerHelp_);

    auto *languagesRow = new QHBoxLayout;
    languagesRow->setSpacing(8);
    languagesRow->addWidget(makeRowLabel(QStringLiteral("Translation Languages"), this));
    languagesField_ = new QLineEdit(this);
    languagesField_->setPlaceholderText(QStringLiteral("en,de"));
    languagesField_->setMaximumWidth(180);
    languagesField_->setAccessibleName(QStringLiteral("Translation Languages"));
    languagesRow->addWidget(languagesField_, 1);
    languagesRow->addStretch(0);
    layout->addLayout(languagesRow);
    QLabel *languagesHelp = SettingsStyle::makeHelpText(
        QStringLiteral("Comma-separated ISO language codes (for example \"en,de,fr,es\"). Explicit pairs use "
                       "\"xx:yy\"."),
        this);
    // Unlike the trigger's help, this text never changes, so the description is set once here.
    languagesField_->setAccessibleDescription(languagesHelp->text());
    layout->addWidget(languagesHelp);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setContentsMargins(0, 2, 0, 2);
    QPalette dividerPalette = divider->palette();
    QColor line = dividerPalette.color(QPalette::WindowText);
    // The rule is the palette's text colour at 15% opacity, so it stays faint in light and dark
    // palettes.
    line.setAlphaF(0.15);
    dividerPalette.setColor(QPalette::WindowText, line);
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);

    auto *enginesHeader = new AccessibleLabel(
        QAccessible::Heading, QStringLiteral("Translation Engines (priority top -> bottom)"), this);
    enginesHeader->setTextFormat(Qt::PlainText);
    enginesHeader->setFont(SettingsStyle::font(enginesHeader->font(), 12, QFont::Medium));
    SettingsStyle::useSecondaryColor(enginesHeader);
    layout->addWidget(enginesHeader);
    // Starts empty: the first refresh() finds the row order differs from the bound order and
    // builds one row per engine.
    engineRowsLayout_ = new QVBoxLayout;
    engineRowsLayout_->setSpacing(6);
    layout->addLayout(engineRowsLayout_);

    // textEdited fires only for the user's edits, not for the setText calls in refresh(), so a
    // value refresh() shows is never written back.
    connect(triggerField_, &QLineEdit::textEdited, this,
            [this](const QString &text) { bindings_.translationTrigger(text); });
    // editingFinished fires on Return or when the field loses focus; that is when the stored value
    // is committed.
    connect(triggerField_, &QLineEdit::editingFinished, this, [this] {
        commitField(triggerField_, QStringLiteral("Translation Trigger"), bindings_.commitTrigger);
    });
    connect(languagesField_, &QLineEdit::textEdited, this,
            [this](const QString &text) { bindings_.translationLanguageCodesText(text); });
    connect(languagesField_, &QLineEdit::editingFinished, this, [this] {
        commitField(languagesField_, QStringLiteral("Translation Languages"), bindings_.commitLanguages);
    });
    outcome_ = new SpokenNotice(this);
    refresh();
}

void TranslationSettingsControlsView::commitField(QLineEdit *field, const QString &name,
                                                  const std::function<void()> &commit) {
    // With no commit callback the field keeps what was typed and nothing is announced.
    if (!commit)
        return;
    // Captured before the commit, which may rewrite the field; only such a rewrite is announced.
    // If the user empties the field and the commit puts cc back, the notice reads "Translation
    // Trigger back to cc."; a non-empty text the commit alters reads "… saved as …".
    const QString typed = field->text();
    commit();
    if (field->text() == typed)
        return;
    outcome_->tell(typed.trimmed().isEmpty() ? QStringLiteral("%1 back to %2.").arg(name, field->text())
                                             : QStringLiteral("%1 saved as %2.").arg(name, field->text()));
}

// The argos case falls out of the switch to the shared return, which also answers any value the
// switch does not list.
QString TranslationSettingsControlsView::engineLabel(TranslationEngineID engine) {
    switch (engine) {
    case TranslationEngineID::apple:
        return QStringLiteral("Apple Translation");
    case TranslationEngineID::argos:
        break;
    }
    return QStringLiteral("Argos (local)");
}

// With trigger cc the line reads: Use this prefix in search (for example "cc hello" or "cc en:de
// hello").
QString TranslationSettingsControlsView::triggerHelpText(const QString &trigger) {
    return QStringLiteral("Use this prefix in search (for example \"") + trigger +
           QStringLiteral(" hello\" or \"") + trigger + QStringLiteral(" en:de hello\").");
}

std::optional<TranslationEngineIDSet> TranslationSettingsControlsView::enabledEnginesAfterToggle(
    const TranslationEngineIDSet &enabled, TranslationEngineID engine, bool checked, bool isAvailable) {
    // A click on an unavailable engine never changes the set, whichever way the box went.
    if (!isAvailable)
        return std::nullopt;
    TranslationEngineIDSet result = enabled;
    // Checking an engine already in the set gives nothing rather than an equal set, so the binding
    // is not written for no change.
    if (checked) {
        if (result.contains(engine))
            return std::nullopt;
        result.insert(engine);
        return result;
    }
    // The last enabled engine stays on; members count whether available or not.
    if (!result.contains(engine) || result.size() < 2)
        return std::nullopt;
    // Example: from {apple, argos}, unchecking argos gives {apple}; unchecking apple in {apple}
    // stops at the size test and gives nothing.
    result.remove(engine);
    return result;
}

std::optional<TranslationEngineIDs>
TranslationSettingsControlsView::orderAfterMove(const TranslationEngineIDs &order, qsizetype index,
                                                qsizetype offset) {
    // Example: order [apple, argos], index 1, offset -1 gives target 0 and [argos, apple]. An
    // index of -1, which indexOf gives for an engine no longer in the order, fails the first test.
    const qsizetype target = index + offset;
    if (index < 0 || index >= order.size() || target < 0 || target >= order.size() || target == index)
        return std::nullopt;
    TranslationEngineIDs result = order;
    result.move(index, target);
    return result;
}

TranslationSettingsControlsView::EngineRow
TranslationSettingsControlsView::engineRow(TranslationEngineID engine) const {
    // The first row for the engine wins; an engine with no row gets a value holding only its ID,
    // every widget pointer null.
    for (const EngineRow &row : engineRows_)
        if (row.engine == engine)
            return row;
    return EngineRow{engine};
}

TranslationEngineIDs TranslationSettingsControlsView::engineRowOrder() const {
    TranslationEngineIDs order;
    for (const EngineRow &row : engineRows_)
        order.append(row.engine);
    return order;
}

void TranslationSettingsControlsView::syncEngineRows(const TranslationEngineIDs &order) {
    // Rows are kept across a move, so that the pressed arrow keeps the focus.
    QList<bool> kept(engineRows_.size(), false);
    QList<EngineRow> rows;
    for (const TranslationEngineID engine : order) {
        qsizetype match = -1;
        for (qsizetype i = 0; i < engineRows_.size() && match < 0; ++i)
            if (!kept[i] && engineRows_[i].engine == engine)
                match = i;
        if (match >= 0)
            kept[match] = true;
        // A new row is not in the layout yet; the placing loop below inserts it.
        rows.append(match >= 0 ? engineRows_[match] : makeEngineRow(engine));
    }
    // Rows whose engine left the order are taken out of the layout and hidden at once, then
    // deleted when control returns to the event loop.
    for (qsizetype i = 0; i < engineRows_.size(); ++i) {
        if (kept[i])
            continue;
        engineRowsLayout_->removeWidget(engineRows_[i].row);
        engineRows_[i].row->hide();
        engineRows_[i].row->deleteLater();
    }
    QList<QWidget *> tabOrder;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Only a row at the wrong index is moved, leaving rows already in place untouched; a new
        // row has index -1 here and is always inserted.
        if (engineRowsLayout_->indexOf(rows[i].row) != i) {
            engineRowsLayout_->removeWidget(rows[i].row);
            engineRowsLayout_->insertWidget(static_cast<int>(i), rows[i].row);
        }
        // Collected in on-screen order: each row's checkbox, up arrow and down arrow, placed in
        // the Tab order after the languages field.
        tabOrder << rows[i].checkbox << rows[i].upButton << rows[i].downButton;
    }
    engineRows_ = rows;
    KeyboardAccess::placeInTabOrder(languagesField_, tabOrder);
}

TranslationSettingsControlsView::EngineRow
TranslationSettingsControlsView::makeEngineRow(TranslationEngineID engine) {
    const QColor secondary = SettingsStyle::secondaryColor(palette());
    EngineRow row{engine};
    row.row = new QWidget(this);
    auto *rowLayout = new QVBoxLayout(row.row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    auto *controls = new QWidget(row.row);
    auto *controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(8);
    row.checkbox = new OptionalCheckBox(engineLabel(engine), controls);
    controlsLayout->addWidget(row.checkbox, 1);
    row.upButton = new KeyboardAccess::FocusRingToolButton(controls);
    row.upButton->setAutoRaise(true);
    row.upButton->setIcon(SettingsSymbols::icon(QStringLiteral("arrow.up"), secondary, 13));
    row.upButton->setAccessibleName(QStringLiteral("Move %1 up").arg(engineLabel(engine)));
    controlsLayout->addWidget(row.upButton);
    row.downButton = new KeyboardAccess::FocusRingToolButton(controls);
    row.downButton->setAutoRaise(true);
    row.downButton->setIcon(SettingsSymbols::icon(QStringLiteral("arrow.down"), secondary, 13));
    row.downButton->setAccessibleName(QStringLiteral("Move %1 down").arg(engineLabel(engine)));
    controlsLayout->addWidget(row.downButton);
    // refresh() fades unavailable rows by casting the checkbox's parent's graphics effect to this
    // opacity effect, so the checkbox must stay a child of controls and this effect must stay in
    // place.
    controls->setGraphicsEffect(new QGraphicsOpacityEffect(controls));
    rowLayout->addWidget(controls);
    // The box's description says it too.
    row.message = new AccessibleLabel(QAccessible::Paragraph, QString(), row.row);
    row.message->setTextFormat(Qt::PlainText);
    row.message->setWordWrap(true);
    row.message->setFont(SettingsStyle::font(row.message->font(), 11));
    row.message->setContentsMargins(24, 0, 0, 0);
    SettingsStyle::useSecondaryColor(row.message);
    rowLayout->addWidget(row.message);

    // clicked, unlike toggled, comes only from the user, so the setChecked calls in refresh()
    // never reach engineToggled.
    connect(row.checkbox, &QCheckBox::clicked, this,
            [this, engine](bool checked) { engineToggled(engine, checked); });
    // The index is looked up in the bound order at click time rather than captured, since the
    // row's position changes with every move.
    connect(row.upButton, &QToolButton::clicked, this,
            [this, engine] { moveEngine(bindings_.translationEngineOrder.value().indexOf(engine), -1); });
    connect(row.downButton, &QToolButton::clicked, this,
            [this, engine] { moveEngine(bindings_.translationEngineOrder.value().indexOf(engine), 1); });
    return row;
}

void TranslationSettingsControlsView::refresh() {
    // Each field is set only when it differs, because setText moves the cursor to the end and
    // clears the undo history, which would disrupt typing.
    const QString trigger = bindings_.translationTrigger.value();
    if (triggerField_->text() != trigger)
        triggerField_->setText(trigger);
    triggerHelp_->setText(triggerHelpText(trigger));
    if (triggerField_->accessibleDescription() != triggerHelp_->text())
        triggerField_->setAccessibleDescription(triggerHelp_->text());
    const QString languages = bindings_.translationLanguageCodesText.value();
    if (languagesField_->text() != languages)
        languagesField_->setText(languages);

    // Rows are resynced only when their order differs from the bound one; otherwise the existing
    // rows are just restyled.
    const TranslationEngineIDs order = bindings_.translationEngineOrder.value();
    if (engineRowOrder() != order)
        syncEngineRows(order);
    const TranslationEngineIDSet enabled = bindings_.translationEnabledEngineIDs.value();
    // Without an availability callback the table is empty, and an engine with no entry counts as
    // available.
    const TranslationEngineAvailabilityTable table =
        availability_ ? availability_() : TranslationEngineAvailabilityTable();
    for (qsizetype index = 0; index < engineRows_.size(); ++index) {
        const EngineRow &row = engineRows_[index];
        const auto entry = table.constFind(row.engine);
        const bool isAvailable = entry == table.constEnd() || entry->isAvailable;
        {
            const QSignalBlocker blocker(row.checkbox);
            // An unavailable engine shows unchecked even while it stays in the enabled set; the
            // blocker keeps toggled silent.
            row.checkbox->setChecked(isAvailable && enabled.contains(row.engine));
        }
        row.checkbox->setAvailable(isAvailable);
        // The line under the box says why it is (un)available; a screen reader hears it with the box.
        const QString message = entry != table.constEnd() ? entry->message : QString();
        if (row.checkbox->accessibleDescription() != message)
            row.checkbox->setAccessibleDescription(message);
        // The first row cannot go up, the last cannot go down, and an unavailable row can go
        // neither way. With three rows, row 0 has only down and row 2 only up.
        row.upButton->setEnabled(isAvailable && index > 0);
        row.downButton->setEnabled(isAvailable && index < engineRows_.size() - 1);
        static_cast<QGraphicsOpacityEffect *>(row.checkbox->parentWidget()->graphicsEffect())
            ->setOpacity(isAvailable ? 1.0 : 0.45);
        // The line shows whenever the table has an entry for the engine, even one with an empty
        // message.
        row.message->setVisible(entry != table.constEnd());
        if (row.message->text() != message)
            row.message->setText(message);
    }
}

void TranslationSettingsControlsView::engineToggled(TranslationEngineID engine, bool checked) {
    const TranslationEngineAvailabilityTable table =
        availability_ ? availability_() : TranslationEngineAvailabilityTable();
    const auto entry = table.constFind(engine);
    const bool isAvailable = entry == table.constEnd() || entry->isAvailable;
    // Example: with only apple enabled, unchecking apple gives nothing and the binding is
    // untouched; the click has already cleared the box, and refresh() checks it again.
    if (const auto enabled = enabledEnginesAfterToggle(bindings_.translationEnabledEngineIDs.value(), engine,
                                                       checked, isAvailable))
        bindings_.translationEnabledEngineIDs(*enabled);
    // The checkbox shows what the binding now holds, also when the click changed nothing.
    refresh();
}

void TranslationSettingsControlsView::moveEngine(qsizetype index, qsizetype offset) {
    // The index may be -1 when the engine is no longer in the order; orderAfterMove then gives
    // nothing and only refresh() runs.
    if (const auto moved = orderAfterMove(bindings_.translationEngineOrder.value(), index, offset))
        bindings_.translationEngineOrder(*moved);
    refresh();
}

} // namespace orvex
