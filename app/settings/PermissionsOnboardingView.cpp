/*
 * Builds the permission setup content: a header, two PermissionCard widgets each with a status row
 * and request button, and the Skip and Continue buttons. Card buttons call the view model's
 * request slots; the model's stateChanged drives refresh(), which hands each card its current
 * status and loading flag. A card's setStatus turns the status kind into a symbol and colour, sets
 * the spoken message and draws the request button as busy. Continue, Skip, Escape and Return reach
 * only the callbacks given to the view, which keeps no permission state itself.
 */
#include "settings/PermissionsOnboardingView.h"

#include "accessibility/AccessibleLabel.h"
#include "settings/KeyboardAccess.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsSymbols.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace orvex {

namespace {

// The widest a card may grow before its sentences wrap: the window's content width.
constexpr int maximumCardWidth = 640;

// Plain text, so titles and messages are never read as rich-text markup.
QLabel *makeLabel(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(SettingsStyle::font(label->font(), pixelSize, weight));
    return label;
}

} // namespace

PermissionCard::PermissionCard(const QString &title, const QString &description, const QString &buttonTitle,
                               QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    // Button titles are shown as written: an "&" is no mnemonic marker here.
    const QString shownButtonTitle = QString(buttonTitle).replace(QLatin1Char('&'), QStringLiteral("&&"));
    layout->setSpacing(10);
    // SetMinimumSize keeps the card at least as large as its layout needs, so the wrapping text
    // below is never squeezed under its minimum.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(makeLabel(title, 13, QFont::DemiBold, this));
    QLabel *descriptionLabel = makeLabel(description, 11, QFont::Normal, this);
    descriptionLabel->setWordWrap(true);
    SettingsStyle::useSecondaryColor(descriptionLabel);
    layout->addWidget(descriptionLabel);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusSymbol_ = new QLabel(this);
    statusSymbol_->setFixedSize(13, 13);
    statusRow->addWidget(statusSymbol_);
    // Spoken as each outcome appears, while the focus stays on the request button.
    statusText_ = new AccessibleLabel(QAccessible::Notification, QString(), this);
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setFont(SettingsStyle::font(statusText_->font(), 10));
    statusText_->setWordWrap(true);
    statusRow->addWidget(statusText_, 1);
    layout->addLayout(statusRow);

    button_ = new PermissionRequestButton(shownButtonTitle, this);
    // autoDefault off keeps the button from taking the default role; Return is handled by the
    // view's keyPressEvent instead.
    button_->setAutoDefault(false);
    layout->addWidget(button_, 0, Qt::AlignLeft);
    // Capped at the window's content width, so longer sentences wrap instead of stretching the
    // card.
    setMaximumWidth(maximumCardWidth);
}

QString PermissionCard::symbolName(PermissionWarmupStatus::Case kind) {
    // warning breaks out to the return after the switch, which also serves any value not listed;
    // statusColor does the same.
    switch (kind) {
    case PermissionWarmupStatus::Case::idle:
        return QStringLiteral("circle.dashed");
    case PermissionWarmupStatus::Case::running:
        return QStringLiteral("arrow.triangle.2.circlepath");
    case PermissionWarmupStatus::Case::success:
        return QStringLiteral("checkmark.circle.fill");
    case PermissionWarmupStatus::Case::warning:
        break;
    }
    return QStringLiteral("exclamationmark.triangle.fill");
}

QColor PermissionCard::statusColor(PermissionWarmupStatus::Case kind, const QPalette &palette) {
    switch (kind) {
    case PermissionWarmupStatus::Case::idle:
        return SettingsStyle::secondaryColor(palette);
    case PermissionWarmupStatus::Case::running:
        return QColor(0, 122, 255);
    case PermissionWarmupStatus::Case::success:
        return QColor(40, 167, 69);
    case PermissionWarmupStatus::Case::warning:
        break;
    }
    return QColor(230, 126, 0);
}

void PermissionCard::setStatus(const PermissionWarmupStatus &status, bool isLoading) {
    // The symbol and the text share the one colour chosen for the status kind.
    const QColor color = statusColor(status.kind, palette());
    statusSymbol_->setPixmap(
        SettingsSymbols::pixmap(symbolName(status.kind), color, 13, devicePixelRatioF()));
    statusText_->setMessage(status.message);
    // The colour goes in through a copy of the label's palette with only WindowText changed.
    QPalette textPalette = statusText_->palette();
    textPalette.setColor(QPalette::WindowText, color);
    statusText_->setPalette(textPalette);
    // One line while it fits the card; longer sentences wrap instead of widening the window.
    const int textWidth = statusText_->fontMetrics().horizontalAdvance(status.message);
    // The upper bound is 640 − 28 − 21 = 591: the card's two 14-pixel margins, then the 13-pixel
    // symbol and 8-pixel spacing. A 200-pixel message gets a minimum of 202 and stays on one line;
    // an 800-pixel one is capped at 591 and wraps.
    statusText_->setMinimumWidth(std::min(textWidth + 2, maximumCardWidth - 28 - 21));
    button_->setBusy(isLoading);
    // Compared first so that an unchanged message leaves the button's accessible description alone
    // on each refresh.
    if (button_->accessibleDescription() != status.message)
        button_->setAccessibleDescription(status.message);
}

void PermissionRequestButton::setBusy(bool busy) {
    // The early return skips a repaint when the busy state does not change.
    if (busy == busy_)
        return;
    busy_ = busy;
    update();
}

void PermissionRequestButton::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (busy_) {
        // While busy the button is only drawn as disabled, by clearing State_Enabled and using the
        // Disabled colours; its real enabled state and focus are left as they are.
        option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

void PermissionCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    // Only the rounded fill in the Base colour is painted; the child widgets draw themselves above
    // it.
    painter.fillPath(path, palette().color(QPalette::Base));
}

PermissionsOnboardingView::PermissionsOnboardingView(std::function<void()> onContinue,
                                                     std::function<void()> onSkip, PermissionWarmups warmups,
                                                     QWidget *parent)
    : QWidget(parent), viewModel_(new PermissionsOnboardingViewModel(std::move(warmups), this)),
      onContinue_(std::move(onContinue)), onSkip_(std::move(onSkip)) {
    setMinimumSize(640, 420);

    auto *stack = new QWidget(this);
    auto *layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto *header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(makeLabel(QStringLiteral("Permission Setup"), 17, QFont::DemiBold, stack));
    QLabel *intro = makeLabel(QStringLiteral("Before first use, run the checks below so your folders are "
                                             "found now instead of during search."),
                              11, QFont::Normal, stack);
    SettingsStyle::useSecondaryColor(intro);
    header->addWidget(intro);
    layout->addLayout(header);

    fileCard_ = new PermissionCard(QStringLiteral("Files & Folders"),
                                   QStringLiteral("Needed to index your directories for folder results."),
                                   QStringLiteral("Request Files & Folders Access"), stack);
    layout->addWidget(fileCard_);
    browserCard_ = new PermissionCard(QStringLiteral("Browser Automation (Edge/Brave)"),
                                      // Linux browsers list their tabs to no other program.
                                      QStringLiteral("Finds open Edge and Brave tabs where the browser lists "
                                                     "them to other programs; on Linux none does. Bookmarks "
                                                     "are found without this."),
                                      QStringLiteral("Request Browser Automation Access"), stack);
    layout->addWidget(browserCard_);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    skipButton_ = new QPushButton(QStringLiteral("Skip for now"), stack);
    skipButton_->setAutoDefault(false);
    buttons->addWidget(skipButton_);
    buttons->addStretch(1);
    continueButton_ = new QPushButton(QStringLiteral("Continue to Launcher"), stack);
    continueButton_->setAutoDefault(false);
    // Continue is the default button, and with autoDefault off on every button here that role
    // never moves to whichever button has the focus.
    continueButton_->setDefault(true);
    // The prominent look: the accent colour behind white text, with a dark ring while it has the
    // keyboard focus (the border is there all along, so the button keeps its size).
    const QColor accent = palette().color(QPalette::Highlight);
    // %1 is the accent, %2 a slightly darker shade for the pressed state and %3 a much darker one
    // for the focus border; unfocused, the border has the background's colour, so the size does
    // not change with focus.
    continueButton_->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 6px; "
            "padding: 3px 12px; } QPushButton:pressed { background: %2; border-color: %2; } "
            "QPushButton:focus { border-color: %3; }")
            .arg(accent.name(), accent.darker(120).name(), accent.darker(190).name()));
    buttons->addWidget(continueButton_);
    layout->addLayout(buttons);

    // The stack spans the window's width, centred from top to bottom. Both cards take its whole width:
    // cards as wide as their own sentences came out unequal and ragged beside each other.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addStretch(1);
    outer->addWidget(stack);
    outer->addStretch(1);

    // Requests go straight to the view model, and their results come back through stateChanged.
    connect(fileCard_->button(), &QPushButton::clicked, viewModel_,
            &PermissionsOnboardingViewModel::requestFileAndFolderAccess);
    connect(browserCard_->button(), &QPushButton::clicked, viewModel_,
            &PermissionsOnboardingViewModel::requestBrowserAutomationAccess);
    connect(skipButton_, &QPushButton::clicked, this, [this] {
        if (onSkip_)
            onSkip_();
    });
    connect(continueButton_, &QPushButton::clicked, this, [this] {
        if (onContinue_)
            onContinue_();
    });
    // Escape skips wherever the focus is in the window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape clicks Skip rather than calling onSkip_ directly, so it takes the same path as a
    // mouse click.
    connect(escape, &QShortcut::activated, skipButton_, &QPushButton::click);
    // Continue starts with the focus, so Return or Space presses it before anything else is
    // touched.
    continueButton_->setFocus(Qt::OtherFocusReason);
    connect(viewModel_, &PermissionsOnboardingViewModel::stateChanged, this,
            &PermissionsOnboardingView::refresh);
    refresh();
}

void PermissionsOnboardingView::keyPressEvent(QKeyEvent *event) {
    // A focused, enabled, non-checkable button inside the view takes Return first.
    if (KeyboardAccess::pressFocusedButton(this, *event))
        return;
    // Otherwise Return presses Continue wherever the focus is, a check box included; auto-repeat
    // is ignored so that holding the key presses once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        continueButton_->click();
        return;
    }
    // Other keys go on to the base class.
    QWidget::keyPressEvent(event);
}

void PermissionsOnboardingView::refresh() {
    // Both cards are redone on every change, whichever one's status moved.
    fileCard_->setStatus(viewModel_->fileAccessStatus(), viewModel_->isRequestingFileAccess());
    browserCard_->setStatus(viewModel_->browserAccessStatus(), viewModel_->isRequestingBrowserAccess());
}

} // namespace orvex
