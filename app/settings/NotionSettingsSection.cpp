/*
 * Builds the "Notion" settings rows on top of a NotionSettingsModel that the section creates and
 * parents to itself. User actions flow one way into the model: the toggle, edits of the token
 * field, and the eye and test buttons each call a model slot. The model's stateChanged signal
 * flows back into refresh(), which copies every model value onto the widgets, blocking signals or
 * comparing first where a write would echo back into the model or disturb typing.
 */
#include "settings/NotionSettingsSection.h"

#include "accessibility/LineEditAccessible.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsSymbols.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace orvex {

namespace {

// Shared setup for the eye and test buttons: borderless, 15-pixel icons, and reached by Tab only,
// so a click leaves the focus where it was.
QToolButton *makeSymbolButton(QWidget *parent) {
    auto *button = new KeyboardAccess::FocusRingToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(15, 15));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

NotionSettingsSection::NotionSettingsSection(NotionSettingsStore store,
                                             NotionConnectionTestConfiguration connection,
                                             NotificationCenter &center, QWidget *parent)
    : SettingsFormSection(QStringLiteral("Notion"), parent),
      model_(new NotionSettingsModel(std::move(store), std::move(connection), center, this)) {
    enabledToggle_ = new QCheckBox(QStringLiteral("Search Notion Pages"), this);
    addRow(enabledToggle_);

    auto *tokenRow = new QHBoxLayout;
    tokenRow->setSpacing(8);
    tokenField_ = new QLineEdit(this);
    tokenField_->setPlaceholderText(QStringLiteral("ntn_..."));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    tokenField_->setFont(mono);
    tokenField_->setAccessibleName(QStringLiteral("Notion integration token"));
    // Empty until a token is pasted, and first reached by Tab once "Search Notion Pages" is switched on.
    placeCaret(tokenField_);
    tokenRow->addWidget(tokenField_, 1);
    eyeButton_ = makeSymbolButton(this);
    // Checkable, so the eye carries a checked state, which refresh() sets from tokenVisible.
    eyeButton_->setCheckable(true);
    eyeButton_->setToolTip(QStringLiteral("Show token"));
    eyeButton_->setAccessibleName(QStringLiteral("Show token"));
    tokenRow->addWidget(eyeButton_);
    testButton_ = makeSymbolButton(this);
    testButton_->setToolTip(QStringLiteral("Test connection"));
    testButton_->setAccessibleName(QStringLiteral("Test connection"));
    tokenRow->addWidget(testButton_);
    addRow(tokenRow);

    pasteHint_ = SettingsStyle::makeHelpText(
        QStringLiteral("Paste your Notion Internal Integration Token to enable search."), this);
    addRow(pasteHint_);
    statusLine_ = SettingsStyle::makeStatusText(QString(), this);
    addRow(statusLine_);
    serviceProblemLine_ = SettingsStyle::makeStatusText(QString(), this);
    addRow(serviceProblemLine_);
    QLabel *integrationHint = SettingsStyle::makeHelpText(
        QStringLiteral("Create an internal integration on Notion's integrations page, paste its token here, "
                       "then share the pages you want to find with that integration."),
        this);
    // The field's accessible description copies the hint's text, so both read the same.
    tokenField_->setAccessibleDescription(integrationHint->text());
    addRow(integrationHint);

    const QColor secondary = SettingsStyle::secondaryColor(palette());
    testButton_->setIcon(SettingsSymbols::icon(QStringLiteral("arrow.triangle.2.circlepath"), secondary, 15));

    // refresh() sets the checkbox under a signal blocker, so only user toggles reach
    // setNotionEnabled.
    connect(enabledToggle_, &QCheckBox::toggled, model_, &NotionSettingsModel::setNotionEnabled);
    // textEdited fires only for user edits, so refresh()'s setText never sends the token back into
    // the model.
    connect(tokenField_, &QLineEdit::textEdited, model_, &NotionSettingsModel::setNotionToken);
    // The click flips the model's flag rather than reading the button's checked state; refresh()
    // then sets the checked state and icon from the model.
    connect(eyeButton_, &QToolButton::clicked, model_,
            [this] { model_->setTokenVisible(!model_->tokenVisible()); });
    connect(testButton_, &QToolButton::clicked, model_, &NotionSettingsModel::testConnection);
    // Any model change redoes the whole section.
    connect(model_, &NotionSettingsModel::stateChanged, this, &NotionSettingsSection::refresh);
    refresh();
}

void NotionSettingsSection::refresh() {
    const NotionSettingsModel &m = *model_;
    {
        const QSignalBlocker blocker(enabledToggle_);
        enabledToggle_->setChecked(m.notionEnabled());
    }
    // Comparing first keeps setText, which moves the caret to the end, from running while the user
    // types text the model has just stored.
    if (tokenField_->text() != m.notionToken())
        tokenField_->setText(m.notionToken());
    setEchoMode(tokenField_, m.tokenVisible() ? QLineEdit::Normal : QLineEdit::Password);
    tokenField_->setEnabled(m.notionEnabled());

    const QColor secondary = SettingsStyle::secondaryColor(palette());
    eyeButton_->setIcon(SettingsSymbols::icon(
        m.tokenVisible() ? QStringLiteral("eye.slash") : QStringLiteral("eye"), secondary, 15));
    {
        // Blocked so that the state written here raises no toggled signal.
        const QSignalBlocker blocker(eyeButton_);
        eyeButton_->setChecked(m.tokenVisible());
    }

    // Shown and enabled come from different model values, so the button can be visible but
    // disabled while search is off.
    testButton_->setVisible(m.showsTestButton());
    testButton_->setEnabled(m.notionEnabled());

    pasteHint_->setVisible(m.showsPasteHint());
    statusLine_->setMessage(m.statusMessage());
    serviceProblemLine_->setMessage(m.serviceProblem());
}

} // namespace orvex
