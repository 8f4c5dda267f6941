/*
 * Lays out the theme preview cards in a height-for-width grid and builds the Appearance section
 * around that grid. The grid derives its column count from its width, gives each row the height of
 * its tallest card and reports the total height, so the enclosing form scrolls instead of the
 * grid. The combo box, the toggle and the cards each write their change to the bindings and then
 * call refresh. Refresh reads the bindings back and sets every view with its signals blocked, so
 * one view's update does not re-enter another's handler.
 */
#include "settings/AppearanceSettingsSection.h"

#include "accessibility/AccessibleComboBox.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsStyle.h"
#include "settings/ThemePreviewCard.h"

#include "panel/LauncherThemeCatalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace orvex {

ThemePreviewGrid::ThemePreviewGrid(QWidget *parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ThemePreviewGrid::setCards(const QList<ThemePreviewCard *> &cards) {
    cards_ = cards;
    for (ThemePreviewCard *card : cards_)
        card->setParent(this);
    // The cards are placed at once for the current width; updateGeometry lets the parent layout
    // ask for the new height.
    layoutCards(width(), true);
    updateGeometry();
}

int ThemePreviewGrid::columnCount(int width) {
    // For a width of 400: (400 + 12) / (190 + 12) = 2 columns. For a width of 100 the quotient is
    // 0, raised to 1.
    return std::max(1, (width + gap) / (minimumColumnWidth + gap));
}

int ThemePreviewGrid::layoutCards(int width, bool place) const {
    const int columns = columnCount(width);
    // At a width of 400 with 2 columns: (400 − 12) / 2 = 194 px per cell.
    const int cellWidth = std::max(1, (width - (columns - 1) * gap) / columns);
    int top = 4;
    for (qsizetype first = 0; first < cards_.size(); first += columns) {
        int rowHeight = 0;
        for (qsizetype i = first; i < std::min<qsizetype>(first + columns, cards_.size()); ++i)
            rowHeight = std::max(rowHeight, cards_[i]->heightForWidth(cellWidth));
        if (place) {
            for (qsizetype i = first; i < std::min<qsizetype>(first + columns, cards_.size()); ++i) {
                const int column = static_cast<int>(i - first);
                cards_[i]->setGeometry(column * (cellWidth + gap), top, cellWidth,
                                       cards_[i]->heightForWidth(cellWidth));
            }
        }
        top += rowHeight + gap;
    }
    // Dropping the gap after the last row and adding 4 px mirrors the 4 px top margin; an empty
    // grid still takes 8 px.
    return cards_.isEmpty() ? 8 : top - gap + 4;
}

int ThemePreviewGrid::heightForWidth(int width) const {
    return layoutCards(width, false);
}

QSize ThemePreviewGrid::sizeHint() const {
    // The hint asks for one column at the minimum width; the real height follows from
    // heightForWidth.
    return QSize(minimumColumnWidth, heightForWidth(minimumColumnWidth));
}

void ThemePreviewGrid::resizeEvent(QResizeEvent *event) {
    // The cards are placed for the new width before the base handler runs.
    layoutCards(event->size().width(), true);
    QWidget::resizeEvent(event);
}

void ThemePreviewGrid::keyPressEvent(QKeyEvent *event) {
    const bool home = event->key() == Qt::Key_Home;
    // Only unmodified Home or End with at least one card is handled here; every other key goes to
    // the base class.
    if ((!home && event->key() != Qt::Key_End) || event->modifiers() != Qt::NoModifier || cards_.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    ThemePreviewCard *card = home ? cards_.first() : cards_.last();
    // Focus moves to the card with a tab-like reason, then the click chooses it as a mouse click
    // would.
    card->setFocus(home ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    card->click();
}

AppearanceSettingsSection::AppearanceSettingsSection(Bindings bindings, QWidget *parent)
    : SettingsFormSection(QStringLiteral("Appearance"), parent), bindings_(std::move(bindings)) {
    auto *pickerRow = new QHBoxLayout;
    auto *pickerLabel = new QLabel(QStringLiteral("Launcher Theme"), this);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addStretch(1);
    themePicker_ = new AccessibleComboBox(this);
    themePicker_->setAccessibleName(QStringLiteral("Launcher Theme"));
    // Each item's data is the theme's raw value, which refresh and the activated handler look up.
    for (const LauncherThemeID id : allLauncherThemeIDs)
        themePicker_->addItem(LauncherThemeCatalog::theme(id).name, rawValue(id));
    pickerLabel->setBuddy(themePicker_);
    // The filter intercepts the browsing keys before the closed combo box acts on them.
    themePicker_->installEventFilter(this);
    pickerRow->addWidget(themePicker_);
    addRow(pickerRow);

    nativeIconsToggle_ = new QCheckBox(QStringLiteral("Show Real App Icons"), this);
    addRow(nativeIconsToggle_);
    blurb_ = SettingsStyle::makeHelpText(QString(), this);
    addRow(blurb_);

    // Whole, at the height its width needs: the form around it scrolls, the gallery never does on its own.
    grid_ = new ThemePreviewGrid(this);
    grid_->setAccessibleName(QStringLiteral("Theme previews"));
    QList<ThemePreviewCard *> cards;
    for (const LauncherTheme &theme : LauncherThemeCatalog::all()) {
        auto *card = new ThemePreviewCard(theme, false, grid_);
        // Toggled, not clicked: the arrow keys and assistive technology check a card without a click.
        connect(card, &QAbstractButton::toggled, this, [this, id = theme.id](bool checked) {
            if (!checked)
                return;
            bindings_.launcherThemeID(id);
            refresh();
        });
        cards.append(card);
    }
    grid_->setCards(cards);
    rows()->addWidget(grid_);

    // activated comes only from the user. An unknown raw value leaves the binding as it is, and
    // refresh then resets the picker to the bound theme.
    connect(themePicker_, &QComboBox::activated, this, [this](int index) {
        if (const auto id = launcherThemeIDFromRawValue(themePicker_->itemData(index).toString()))
            bindings_.launcherThemeID(*id);
        refresh();
    });
    connect(nativeIconsToggle_, &QCheckBox::toggled, this, [this](bool on) {
        bindings_.useNativeAppIcons(on);
        refresh();
    });
    refresh();
}

bool AppearanceSettingsSection::eventFilter(QObject *watched, QEvent *event) {
    if (watched == themePicker_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool browses = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                             key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown ||
                             key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
        // A closed list would change the theme unheard (Qt tells a screen reader nothing it reads): the
        // keys open it instead, with the current theme highlighted.
        if (browses && key->modifiers() == Qt::NoModifier) {
            themePicker_->showPopup();
            // Consuming the key stops the closed box from changing its selection on its own.
            return true;
        }
    }
    return SettingsFormSection::eventFilter(watched, event);
}

void AppearanceSettingsSection::refresh() {
    // The bindings are the only source of truth; every view below is set from them.
    const LauncherThemeID chosen = bindings_.launcherThemeID.value();
    {
        const QSignalBlocker blocker(themePicker_);
        themePicker_->setCurrentIndex(themePicker_->findData(rawValue(chosen)));
        // Qt gives a combo box no value a screen reader reads (its name is the value, hidden behind its
        // label): the description carries it.
        const QString chosenName = LauncherThemeCatalog::theme(chosen).name;
        // Setting the description only when it differs leaves it untouched on a refresh with an
        // unchanged theme.
        if (themePicker_->accessibleDescription() != chosenName)
            themePicker_->setAccessibleDescription(chosenName);
        // Without the blocker, setChecked would fire toggled, write the binding again and call
        // refresh again.
        const QSignalBlocker toggleBlocker(nativeIconsToggle_);
        nativeIconsToggle_->setChecked(bindings_.useNativeAppIcons.value());
    }
    blurb_->setText(LauncherThemeCatalog::theme(chosen).blurb);
    for (ThemePreviewCard *card : grid_->cards()) {
        // Blocking the card stops setSelected from reaching the toggled handler and re-running
        // refresh.
        const QSignalBlocker cardBlocker(card);
        const bool selected = card->theme().id == chosen;
        card->setSelected(selected);
        // Tab stops at the chosen card alone; the arrow keys, Home and End move between them.
        card->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

} // namespace orvex
