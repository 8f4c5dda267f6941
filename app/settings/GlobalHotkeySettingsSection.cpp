/*
 * Builds the "Global Hotkey" settings rows and keeps them in step with outside state reached only
 * through `Bindings`. ShortcutRecorderButton is a self-painted button whose outline, font weight
 * and size hint follow a recording flag. The section's constructor creates the rows, wires the
 * toggle and both buttons to the binding callbacks, and subscribes to the recorder's recording and
 * held-modifier signals. Each of these paths ends in refresh(), which re-reads every value from
 * the bindings and rewrites every row, so the widgets keep no state beyond what refresh() last
 * wrote.
 */
#include "settings/GlobalHotkeySettingsSection.h"

#include "settings/KeyboardAccess.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsSymbols.h"

#include "hotkey-core/KeyNames.h"
#include "hotkey-core/ShortcutRecorderController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>

namespace orvex {

ShortcutRecorderButton::ShortcutRecorderButton(QWidget *parent) : QAbstractButton(parent) {
    // Expanding across lets the button take the stretch its layout row gives it, while a fixed
    // height keeps it at sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // StrongFocus lets both Tab and a click give it the focus, which paintEvent shows as a ring
    // while not recording.
    setFocusPolicy(Qt::StrongFocus);
}

void ShortcutRecorderButton::setRecording(bool recording) {
    // The early return skips a relayout and repaint when nothing changes, since refresh() calls
    // this on every update.
    if (recording == recording_)
        return;
    recording_ = recording;
    // The label turns DemiBold while recording, so the text width and with it sizeHint() can
    // change; updateGeometry() makes the layout ask again.
    updateGeometry();
    update();
}

QFont ShortcutRecorderButton::labelFont() const {
    return SettingsStyle::font(font(), 13, recording_ ? QFont::DemiBold : QFont::Normal);
}

QSize ShortcutRecorderButton::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    // The extra 20 and 12 match the 10-pixel side and 6-pixel top and bottom insets that
    // paintEvent keeps around the text; for example, a text advance of 90 and a font height of 16
    // give 110 × 28.
    return QSize(metrics.horizontalAdvance(text()) + 20, metrics.height() + 12);
}

void ShortcutRecorderButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal lineWidth = recording_ ? 2.0 : 1.0;
    QColor outline =
        recording_ ? palette().color(QPalette::Highlight) : SettingsStyle::secondaryColor(palette());
    if (!recording_)
        outline.setAlphaF(outline.alphaF() * 0.6f);
    // The stroke is centred on the path, so insetting by half the pen width keeps all of it inside
    // the widget: a 2-pixel pen gets a 1-pixel inset.
    const qreal inset = lineWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 7, 7);
    painter.setPen(QPen(outline, lineWidth));
    painter.drawPath(path);
    if (hasFocus() && !recording_) {
        // The keyboard focus, inside the outline so that it never reads as the recording outline.
        KeyboardAccess::paintFocusRing(painter, QRectF(rect()).adjusted(3, 3, -3, -3), 5, palette());
    }
    QColor textColor = palette().color(QPalette::WindowText);
    // A disabled button, which refresh() makes it whenever the hotkey is off, only has its text
    // faded; the outline is drawn as before.
    if (!isEnabled())
        textColor.setAlphaF(0.4f);
    painter.setPen(textColor);
    painter.setFont(labelFont());
    painter.drawText(rect().adjusted(10, 6, -10, -6), Qt::AlignCenter, text());
}

GlobalHotkeySettingsSection::GlobalHotkeySettingsSection(Bindings bindings, QWidget *parent)
    : SettingsFormSection(QStringLiteral("Global Hotkey"), parent), bindings_(std::move(bindings)) {
    enabledToggle_ = new QCheckBox(QStringLiteral("Enable Global Hotkey"), this);
    addRow(enabledToggle_);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    recorderButton_ = new ShortcutRecorderButton(this);
    buttons->addWidget(recorderButton_, 1);
    resetButton_ = new KeyboardAccess::FocusRingToolButton(this);
    resetButton_->setAutoRaise(true);
    resetButton_->setIconSize(QSize(14, 14));
    resetButton_->setIcon(SettingsSymbols::icon(QStringLiteral("xmark.circle.fill"),
                                                SettingsStyle::secondaryColor(palette()), 14));
    resetButton_->setToolTip(QStringLiteral("Reset shortcut to default (Control + Space)"));
    resetButton_->setAccessibleName(resetButton_->toolTip());
    buttons->addWidget(resetButton_);
    addRow(buttons);

    recordingHint_ = SettingsStyle::makeHelpText(
        QStringLiteral("Press modifier + key. Press Escape to cancel."), this, QAccessible::Notification);
    recordingHint_->setAccessibleName(QStringLiteral("Recording shortcut"));
    recordingHint_->setAccessibleDescription(recordingHint_->text());
    addRow(recordingHint_);
    currentLine_ = SettingsStyle::makeHelpText(QString(), this, QAccessible::Notification);
    addRow(currentLine_);
    keysLine_ = SettingsStyle::makeHelpText(QString(), this);
    addRow(keysLine_);
    disabledLine_ = SettingsStyle::makeHelpText(QStringLiteral("Global hotkey is currently disabled."), this);
    addRow(disabledLine_);
    registrationLine_ = SettingsStyle::makeStatusText(QString(), this);
    addRow(registrationLine_);

    // Writes through the binding and then refreshes at once, so the button enabling and the
    // "disabled" line follow the checkbox without waiting for an outside signal.
    connect(enabledToggle_, &QCheckBox::toggled, this, [this](bool on) {
        bindings_.hotKeyEnabled(on);
        refresh();
    });
    // The click only asks the owner to begin recording; the recording look appears when the
    // recorder emits isRecordingChanged and refresh() runs.
    connect(recorderButton_, &QAbstractButton::clicked, this,
            [this] { bindings_.onBeginShortcutRecording(); });
    connect(resetButton_, &QToolButton::clicked, this, [this] { bindings_.onResetShortcutToDefault(); });
    // Without a recorder the section never hears of recording, and refresh() treats recording as
    // off.
    if (bindings_.shortcutRecorder) {
        connect(bindings_.shortcutRecorder, &ShortcutRecorderController::isRecordingChanged, this,
                &GlobalHotkeySettingsSection::refresh);
        connect(bindings_.shortcutRecorder, &ShortcutRecorderController::previewModifiersChanged, this,
                &GlobalHotkeySettingsSection::refresh);
    }
    // First fill, so the rows show the bound values before any signal fires.
    refresh();
}

void GlobalHotkeySettingsSection::refresh() {
    const bool enabled = bindings_.hotKeyEnabled.value();
    // A null recorder counts as not recording, so the branch below that reads previewModifiers()
    // is only reached with a recorder present.
    const bool recording = bindings_.shortcutRecorder && bindings_.shortcutRecorder->isRecording();
    {
        // Blocking the toggle's signals keeps setChecked from emitting toggled, which would write
        // the same value back through the binding and run refresh() again.
        const QSignalBlocker blocker(enabledToggle_);
        enabledToggle_->setChecked(enabled);
    }
    recorderButton_->setText(bindings_.shortcutRecorderDisplayText());
    recorderButton_->setRecording(recording);
    recorderButton_->setEnabled(enabled);
    resetButton_->setEnabled(enabled);
    // Its message stays; showing it is what is said.
    recordingHint_->setMessage(recording ? std::optional<QString>(recordingHint_->accessibleDescription())
                                         : std::nullopt);
    const HotKeySettings current = bindings_.currentHotKeySettings();
    // The button shows the compact form; a screen reader hears the shortcut in words, whether it is recording
    // and how to leave.
    QString name;
    QString description;
    // Off takes precedence over recording, and leaves the description empty.
    if (!enabled) {
        name = QStringLiteral("Shortcut: Disabled");
    } else if (recording) {
        const quint32 held = bindings_.shortcutRecorder->previewModifiers();
        name = QStringLiteral("Recording shortcut");
        // Held modifiers are appended only when some are down: with none held the name is just
        // "Recording shortcut".
        if (held != 0)
            name += QStringLiteral(": ") + hotKeyModifierReadableString(held);
        description = recordingHint_->accessibleDescription();
    } else {
        name = QStringLiteral("Shortcut: ") + hotKeyDisplayString(current);
        description = QStringLiteral("Press to record a new shortcut.");
    }
    // Set only on change, so the repeated refreshes, one for each change of held modifiers while
    // recording, leave an unchanged name and description untouched.
    if (recorderButton_->accessibleName() != name)
        recorderButton_->setAccessibleName(name);
    if (recorderButton_->accessibleDescription() != description)
        recorderButton_->setAccessibleDescription(description);
    // Written whether or not the hotkey is on or recording, so the saved shortcut is always shown.
    currentLine_->setMessage(QStringLiteral("Current: ") + hotKeyDisplayString(current));
    keysLine_->setText(QStringLiteral("Keys: ") + hotKeySymbolDisplayString(current));
    disabledLine_->setVisible(!enabled);
    registrationLine_->setMessage(bindings_.registrationMessage());
}

} // namespace orvex
