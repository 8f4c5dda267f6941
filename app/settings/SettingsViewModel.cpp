/*
 * Holds the settings window's working copy of every preference and writes each change through to
 * its store. The constructor seeds every field from SettingsStores. Most setters then follow one
 * path: return on an unchanged value, update the field, write the store, post the field's
 * notification where it has one, and emit stateChanged. The shortcut recorder captures keys and
 * its callbacks write them back here. Registration status arrives as a notification, possibly on
 * another thread, and is moved onto this object's thread before it sets the message.
 */
#include "settings/SettingsViewModel.h"

#include "platform/MainQueue.h"
#include "search/LauncherNotifications.h"
#include "sources/TranslationCommand.h"

#include "hotkey-core/KeyNames.h"
#include "hotkey-core/ShortcutRecorderController.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

namespace orvex {

QString SettingsMessages::hotKeyNotRegisteredBecause(const std::optional<QString> &reason) {
    // An absent reason and an empty reason both give the bare sentence, so no dangling " Reason:
    // ." appears.
    if (!reason || reason->isEmpty())
        return hotKeyNotRegistered;
    // E.g. the reason "key in use" gives the failure sentence, then " Reason: key in use.".
    return hotKeyNotRegistered + QStringLiteral(" Reason: ") + *reason + QLatin1Char('.');
}

QString SettingsMessages::shortcutRecordingCancelled(const QString &keptShortcut) {
    return QStringLiteral("Recording cancelled. The shortcut stays ") + keptShortcut + QLatin1Char('.');
}

SettingsViewModel::SettingsViewModel(SettingsStores stores,
                                     std::shared_ptr<LaunchAtLoginManaging> launchAtLoginManager,
                                     NotificationCenter &center, QObject *parent)
    : QObject(parent), stores_(std::move(stores)), launchAtLoginManager_(std::move(launchAtLoginManager)),
      center_(center), shortcutRecorder_(new ShortcutRecorderController(this)) {
    // A missing snippet flag falls back to false.
    showSnippets_ = stores_.snippetDefaults->boolValue(stores_.showSnippetsKey).value_or(false);
    searchDebounceMilliseconds_ = stores_.searchDebounceSettingsStore.load();
    sessionPersistenceSeconds_ = stores_.sessionPersistenceSettingsStore.load();
    showSearchScores_ = stores_.searchScoreVisibilityStore.load(true);

    const TranslationCommandSettingsStore &triggerStore = stores_.translationCommandSettingsStore;
    // Normalised against the default on load, so the field starts with the normalised form rather
    // than the raw stored text.
    translationTrigger_ =
        TranslationCommandParser::normalizeTrigger(triggerStore.rawTrigger(), triggerStore.defaultTrigger);
    // Shown as one comma-joined line: ["en", "de"] becomes "en,de".
    translationLanguageCodesText_ = stores_.translationLanguageSettingsStore.load().join(QLatin1Char(','));
    const TranslationEnginePreferences engines = stores_.translationEngineSettingsStore.load();
    translationEngineOrder_ = engines.order;
    translationEnabledEngineIDs_ = engines.enabled;

    extensionBoostRules_ = stores_.searchRankingSettingsStore.load().extensionBoostRules();
    // The saved copy starts equal to the edited one, so canSaveRankingSettings is false until the
    // user edits a rule.
    savedExtensionBoostRules_ = extensionBoostRules_;

    snapWindowToGrid_ = stores_.windowSnapSettingsStore.load(true);
    showMenuBarIcon_ = stores_.menuBarIconVisibilityStore.load(true);
    showVersionNumber_ = stores_.versionVisibilityStore.load(true);

    const HotKeySettings hotKey = stores_.hotKeyStore.load(HotKeySettings::defaultSettings());
    hotKeyEnabled_ = hotKey.isEnabled;
    hotKeyKeyCode_ = hotKey.keyCode;
    hotKeyModifiers_ = hotKey.modifiers;
    hotKeyCharacter_ = hotKey.character;
    launcherThemeID_ = stores_.launcherThemeStore.load();
    useNativeAppIcons_ = stores_.launcherIconSettingsStore.load(false);

    const LaunchAtLoginPreferenceStore &wish = stores_.launchAtLoginSettingsStore.preferenceStore;
    // With no stored wish, the system's current state becomes the wish and is written at once, so
    // later launches read it from the store. Without a manager the wish is false.
    if (const std::optional<bool> stored = wish.storedValue()) {
        runAtLoginEnabled_ = *stored;
    } else {
        runAtLoginEnabled_ =
            launchAtLoginManager_ && shouldEnableToggle(launchAtLoginManager_->currentState());
        wish.save(runAtLoginEnabled_);
    }

    // The recorder button shows the keys held while recording.
    connect(shortcutRecorder_, &ShortcutRecorderController::isRecordingChanged, this,
            &SettingsViewModel::stateChanged);
    connect(shortcutRecorder_, &ShortcutRecorderController::previewModifiersChanged, this,
            &SettingsViewModel::stateChanged);

    // A status posted on another thread is applied on this object's thread.
    registrationObserver_ =
        center_.addObserver(QString(NotificationName::launcherHotKeyRegistrationStatusChanged),
                            [self = QPointer<SettingsViewModel>(this)](const Notification &notification) {
                                // A delivery after destruction finds the QPointer null and is
                                // dropped.
                                if (!self)
                                    return;
                                if (QThread::currentThread() == self->thread()) {
                                    self->registrationStatusChanged(notification);
                                    return;
                                }
                                // The notification is captured by value, so the queued call holds
                                // its own copy.
                                MainQueue::post(self.data(), [self, notification] {
                                    self->registrationStatusChanged(notification);
                                });
                            });
}

SettingsViewModel::~SettingsViewModel() {
    // The observer is removed first so no status report is handled during teardown.
    center_.removeObserver(registrationObserver_);
    // Stopped so no capture session outlives the model whose fields its callbacks write.
    shortcutRecorder_->stopRecording();
}

void SettingsViewModel::post(QLatin1StringView name) {
    center_.post(QString(name));
}

// --- Search results.

void SettingsViewModel::setShowSnippets(bool value) {
    // Setters return early on an unchanged value, so setting the same toggle again writes nothing
    // and posts nothing.
    if (value == showSnippets_)
        return;
    showSnippets_ = value;
    stores_.snippetDefaults->set(stores_.showSnippetsKey, PlistValue(value));
    post(NotificationName::launcherShowSnippetsChanged);
    Q_EMIT stateChanged();
}

void SettingsViewModel::setSearchDebounceMilliseconds(qint64 value) {
    const SearchDebounceSettingsStore &store = stores_.searchDebounceSettingsStore;
    // std::clamp expects minimum ≤ maximum. With hypothetical limits 50 and 500, a value of 20 is
    // kept as 50 and 900 as 500.
    const qint64 clamped = std::clamp(value, store.minimumMilliseconds, store.maximumMilliseconds);
    if (clamped == searchDebounceMilliseconds_) {
        // A value that clamps back to the current one still needs the view to show the clamped number.
        if (clamped != value)
            Q_EMIT stateChanged();
        return;
    }
    searchDebounceMilliseconds_ = clamped;
    // The clamped number is stored, never the one that was typed.
    store.defaults->set(store.debounceMillisecondsKey, PlistValue(clamped));
    post(NotificationName::launcherSearchDebounceChanged);
    Q_EMIT stateChanged();
}

void SettingsViewModel::setSessionPersistenceSeconds(qint64 value) {
    const SessionPersistenceSettingsStore &store = stores_.sessionPersistenceSettingsStore;
    const qint64 clamped = std::clamp(value, store.minimumSeconds, store.maximumSeconds);
    if (clamped == sessionPersistenceSeconds_) {
        // Same rule as the debounce setter. If 60 were both the maximum and the current value,
        // typing 90 clamps to 60 and writes nothing, but the view must redraw to replace the 90.
        if (clamped != value)
            Q_EMIT stateChanged();
        return;
    }
    sessionPersistenceSeconds_ = clamped;
    store.defaults->set(store.persistenceSecondsKey, PlistValue(clamped));
    post(NotificationName::launcherSessionPersistenceChanged);
    Q_EMIT stateChanged();
}

void SettingsViewModel::setShowSearchScores(bool value) {
    if (value == showSearchScores_)
        return;
    showSearchScores_ = value;
    const SearchScoreVisibilityStore &store = stores_.searchScoreVisibilityStore;
    store.defaults->set(store.showScoresKey, PlistValue(value));
    post(NotificationName::launcherScoreVisibilityChanged);
    Q_EMIT stateChanged();
}

// --- Translation.

void SettingsViewModel::persistTranslationTrigger(bool updateState) {
    const TranslationCommandSettingsStore &store = stores_.translationCommandSettingsStore;
    const QString normalized =
        TranslationCommandParser::normalizeTrigger(translationTrigger_, store.defaultTrigger);
    // The store always receives the normalised trigger. updateState only decides whether the field
    // itself is replaced, which commit asks for and per-keystroke edits don't.
    if (updateState && normalized != translationTrigger_)
        translationTrigger_ = normalized;
    store.defaults->set(store.translationTriggerKey, PlistValue(TranslationCommandParser::normalizeTrigger(
                                                         normalized, store.defaultTrigger)));
}

void SettingsViewModel::setTranslationTrigger(const QString &text) {
    if (text == translationTrigger_)
        return;
    translationTrigger_ = text;
    // The field keeps the typed text while the store gets the normalised form, so a half-typed
    // trigger isn't rewritten under the cursor.
    persistTranslationTrigger(false);
    Q_EMIT stateChanged();
}

void SettingsViewModel::commitTranslationTrigger() {
    // Before and after are compared, so committing text that is already normalised emits nothing.
    const QString before = translationTrigger_;
    persistTranslationTrigger(true);
    if (translationTrigger_ != before)
        Q_EMIT stateChanged();
}

void SettingsViewModel::persistTranslationLanguageCodes(bool updateState) {
    const TranslationLanguageSettingsStore &store = stores_.translationLanguageSettingsStore;
    QStringList codes = store.normalizedLanguageCodesFromRawValue(translationLanguageCodesText_);
    // Text that normalises to no codes, such as ",," or a blank field, stores the normalised
    // default codes instead of an empty list.
    if (codes.isEmpty())
        codes = store.normalizedLanguageCodes(store.defaultLanguageCodes);
    const QString text = codes.join(QLatin1Char(','));
    // On commit the field is replaced with exactly the joined text that is stored.
    if (updateState && text != translationLanguageCodesText_)
        translationLanguageCodesText_ = text;
    store.save(text);
}

void SettingsViewModel::setTranslationLanguageCodesText(const QString &text) {
    if (text == translationLanguageCodesText_)
        return;
    translationLanguageCodesText_ = text;
    persistTranslationLanguageCodes(false);
    Q_EMIT stateChanged();
}

void SettingsViewModel::commitTranslationLanguageCodesText() {
    const QString before = translationLanguageCodesText_;
    persistTranslationLanguageCodes(true);
    if (translationLanguageCodesText_ != before)
        Q_EMIT stateChanged();
}

void SettingsViewModel::persistTranslationEngineSettings() {
    const TranslationEngineSettingsStore &store = stores_.translationEngineSettingsStore;
    // The normalised lists replace the fields as well as going to the store, so the view shows the
    // corrected order and set at once, unlike the trigger and code text fields.
    translationEngineOrder_ = store.normalizedEngineOrder(translationEngineOrder_);
    translationEnabledEngineIDs_ = store.normalizedEnabledEngineIDs(translationEnabledEngineIDs_);
    store.save(translationEngineOrder_, translationEnabledEngineIDs_);
}

void SettingsViewModel::setTranslationEngineOrder(const TranslationEngineIDs &order) {
    if (order == translationEngineOrder_)
        return;
    translationEngineOrder_ = order;
    persistTranslationEngineSettings();
    Q_EMIT stateChanged();
}

void SettingsViewModel::setTranslationEnabledEngineIDs(const TranslationEngineIDSet &enabled) {
    if (enabled == translationEnabledEngineIDs_)
        return;
    translationEnabledEngineIDs_ = enabled;
    persistTranslationEngineSettings();
    Q_EMIT stateChanged();
}

// --- Window.

void SettingsViewModel::setSnapWindowToGrid(bool value) {
    if (value == snapWindowToGrid_)
        return;
    snapWindowToGrid_ = value;
    const WindowSnapSettingsStore &store = stores_.windowSnapSettingsStore;
    store.defaults->set(store.snapToGridKey, PlistValue(value));
    post(NotificationName::launcherWindowSnapChanged);
    Q_EMIT stateChanged();
}

void SettingsViewModel::setShowMenuBarIcon(bool value) {
    // Checked before the equality test. Any hide request while the hot key is off sets the guard
    // message and forces the field back to true, and emits so the view flips its checkbox back.
    // Nothing is stored.
    if (!value && !hotKeyEnabled_) {
        registrationMessage_ = SettingsMessages::menuBarIconGuard;
        showMenuBarIcon_ = true;
        Q_EMIT stateChanged();
        return;
    }
    if (value == showMenuBarIcon_)
        return;
    showMenuBarIcon_ = value;
    const MenuBarIconVisibilityStore &store = stores_.menuBarIconVisibilityStore;
    store.defaults->set(store.showMenuBarIconKey, PlistValue(value));
    post(NotificationName::launcherMenuBarIconVisibilityChanged);
    Q_EMIT stateChanged();
}

void SettingsViewModel::setShowVersionNumber(bool value) {
    if (value == showVersionNumber_)
        return;
    showVersionNumber_ = value;
    const VersionVisibilityStore &store = stores_.versionVisibilityStore;
    store.defaults->set(store.showVersionNumberKey, PlistValue(value));
    post(NotificationName::launcherVersionVisibilityChanged);
    Q_EMIT stateChanged();
}

// --- Appearance.

void SettingsViewModel::setLauncherThemeID(LauncherThemeID theme) {
    if (theme == launcherThemeID_)
        return;
    launcherThemeID_ = theme;
    // The theme store is given center_ and does the posting itself, so there is no post() call
    // here.
    stores_.launcherThemeStore.save(theme, center_);
    Q_EMIT stateChanged();
}

void SettingsViewModel::setUseNativeAppIcons(bool value) {
    if (value == useNativeAppIcons_)
        return;
    useNativeAppIcons_ = value;
    // Same as the theme: the icon store takes center_ rather than this model posting.
    stores_.launcherIconSettingsStore.save(value, center_);
    Q_EMIT stateChanged();
}

// --- Global hot key.

HotKeySettings SettingsViewModel::currentHotKeySettings() const {
    return HotKeySettings(hotKeyEnabled_, hotKeyKeyCode_, hotKeyModifiers_, hotKeyCharacter_);
}

QString SettingsViewModel::shortcutRecorderDisplayText() const {
    if (!hotKeyEnabled_)
        return QStringLiteral("Disabled");
    // While recording, the held modifiers' symbol string is shown followed by "+…". With nothing
    // held, the "Record Shortcut" prompt is shown instead.
    if (!shortcutRecorder_->isRecording())
        return hotKeySymbolDisplayString(currentHotKeySettings());
    const QString held = hotKeyModifierSymbolString(shortcutRecorder_->previewModifiers());
    return held.isEmpty() ? QStringLiteral("Record Shortcut") : held + QStringLiteral("+…");
}

void SettingsViewModel::saveHotKey() {
    // Stores all four hot-key fields together after each change to the enabled flag or the key, so
    // the store always holds the complete current HotKeySettings.
    stores_.hotKeyStore.save(currentHotKeySettings());
    post(NotificationName::launcherHotKeyChanged);
}

void SettingsViewModel::setHotKeyEnabled(bool enabled) {
    if (enabled == hotKeyEnabled_)
        return;
    hotKeyEnabled_ = enabled;
    // Stops first, so a capture arriving after the hot key is turned off can't write a key.
    if (!enabled)
        shortcutRecorder_->stopRecording();
    saveHotKey();
    Q_EMIT stateChanged();
}

void SettingsViewModel::beginShortcutRecording() {
    if (!hotKeyEnabled_)
        return;
    // Clears the previous outcome so no stale status shows during the new recording.
    registrationMessage_.reset();
    // There are three callbacks. A capture writes the key fields, saves and posts. A refusal shows
    // the recorder's message and leaves the key unchanged. A cancel names the kept shortcut in
    // words. All three capture this.
    shortcutRecorder_->startRecordingShortcut(
        [this](const KeyShortcut &shortcut) {
            hotKeyKeyCode_ = shortcut.keyCode;
            hotKeyModifiers_ = shortcut.modifiers;
            hotKeyCharacter_ = shortcut.character;
            saveHotKey();
            Q_EMIT stateChanged();
        },
        [this](const QString &message) {
            registrationMessage_ = message;
            Q_EMIT stateChanged();
        },
        [this] {
            registrationMessage_ =
                SettingsMessages::shortcutRecordingCancelled(hotKeyDisplayString(currentHotKeySettings()));
            Q_EMIT stateChanged();
        });
    // Emits now so the button switches to the recording text immediately.
    Q_EMIT stateChanged();
}

void SettingsViewModel::resetShortcutToDefault() {
    // Recording stops before the defaults are written, so a pending capture can't replace them
    // afterwards.
    shortcutRecorder_->stopRecording();
    const HotKeySettings defaults = HotKeySettings::defaultSettings();
    hotKeyKeyCode_ = defaults.keyCode;
    hotKeyModifiers_ = defaults.modifiers;
    hotKeyCharacter_ = defaults.character;
    saveHotKey();
    Q_EMIT stateChanged();
}

void SettingsViewModel::viewDisappeared() {
    shortcutRecorder_->stopRecording();
}

void SettingsViewModel::registrationStatusChanged(const Notification &notification) {
    const std::optional<bool> success = notificationFlag(notification, NotificationUserInfoKey::success);
    // A missing success flag counts as a failure.
    if (success.value_or(false)) {
        registrationMessage_ = SettingsMessages::hotKeyRegistered;
    } else {
        // The reason is asked for at report time through the callback. With no callback set,
        // nullopt gives the bare failure sentence.
        registrationMessage_ = SettingsMessages::hotKeyNotRegisteredBecause(
            hotKeyFailureReason_ ? hotKeyFailureReason_() : std::nullopt);
    }
    Q_EMIT stateChanged();
}

void SettingsViewModel::setHotKeyFailureReason(std::function<std::optional<QString>()> reason) {
    hotKeyFailureReason_ = std::move(reason);
}

// --- Start at login.

void SettingsViewModel::updateRunAtLoginPreference(bool enabled) {
    const LaunchAtLoginPreferenceStore &wish = stores_.launchAtLoginSettingsStore.preferenceStore;
    runAtLoginEnabled_ = enabled;
    // The request is stored before the manager is asked. It is overwritten below with the outcome
    // the system reports.
    wish.save(enabled);
    // Without a manager, the requested value stays and no message is set.
    if (!launchAtLoginManager_) {
        Q_EMIT stateChanged();
        return;
    }
    const LaunchAtLoginUpdateResult result = launchAtLoginManager_->update(enabled);
    if (result.error) {
        // On error the toggle follows the manager's current state rather than the request, and the
        // error's description becomes the message.
        runAtLoginEnabled_ = shouldEnableToggle(launchAtLoginManager_->currentState());
        runAtLoginMessage_ = result.error->localizedDescription();
    } else {
        // The toggle follows the reported state through shouldEnableToggle. The switch only picks
        // the matching sentence.
        runAtLoginEnabled_ = shouldEnableToggle(result.state);
        switch (result.state) {
        case LaunchAtLoginState::enabled:
            runAtLoginMessage_ = SettingsMessages::runAtLoginEnabled;
            break;
        case LaunchAtLoginState::disabled:
            runAtLoginMessage_ = SettingsMessages::runAtLoginDisabled;
            break;
        case LaunchAtLoginState::requiresApproval:
            runAtLoginMessage_ = SettingsMessages::runAtLoginRequiresApproval;
            break;
        }
    }
    // The stored wish ends as the outcome, replacing the request saved above.
    wish.save(runAtLoginEnabled_);
    Q_EMIT stateChanged();
}

// --- Ranking rules.

std::optional<QString> SettingsViewModel::rankingValidationMessage() const {
    return SearchRankingSettingsStore::validationMessage(extensionBoostRules_);
}

bool SettingsViewModel::canSaveRankingSettings() const {
    // Both conditions must hold: invalid rules can't be saved, and valid rules equal to the saved
    // copy, ids included, leave nothing to save.
    return !rankingValidationMessage() && extensionBoostRules_ != savedExtensionBoostRules_;
}

void SettingsViewModel::setFocusedExtensionBoostRuleID(const std::optional<QUuid> &id) {
    if (id == focusedExtensionBoostRuleID_)
        return;
    focusedExtensionBoostRuleID_ = id;
    Q_EMIT stateChanged();
}

void SettingsViewModel::addExtensionBoostRule() {
    // A fresh id lets focus and removal target this row even when another rule has the same
    // suffix.
    const ExtensionBoostRule rule{.id = QUuid::createUuid(), .suffix = QString(), .boost = 0};
    extensionBoostRules_.append(rule);
    focusedExtensionBoostRuleID_ = rule.id;
    Q_EMIT stateChanged();
}

void SettingsViewModel::removeExtensionBoostRule(const QUuid &id) {
    // removeIf drops every rule with this id and returns how many it removed, which is 0 for an
    // unknown id.
    const qsizetype removed =
        extensionBoostRules_.removeIf([&](const ExtensionBoostRule &rule) { return rule.id == id; });
    const bool focusCleared = focusedExtensionBoostRuleID_ == id;
    if (focusCleared)
        focusedExtensionBoostRuleID_.reset();
    // Emits only when something changed: a rule was removed, or focus was cleared from that id.
    if (removed > 0 || focusCleared)
        Q_EMIT stateChanged();
}

void SettingsViewModel::setExtensionBoostRules(const ExtensionBoostRules &rules) {
    const SearchRankingSettingsStore &store = stores_.searchRankingSettingsStore;
    ExtensionBoostRules clamped = rules;
    // Only boosts are clamped; ids and suffixes pass through unchanged. With hypothetical limits
    // -10 and 10, a boost of 25 is kept as 10.
    for (ExtensionBoostRule &rule : clamped)
        rule.boost = std::clamp(rule.boost, store.minimumBoost, store.maximumBoost);
    if (clamped == extensionBoostRules_)
        return;
    // Only memory changes here; the store is untouched until persistRankingSettings or
    // resetExtensionBoostRules runs.
    extensionBoostRules_ = clamped;
    Q_EMIT stateChanged();
}

void SettingsViewModel::persistRankingSettings() {
    // Returns without a signal; the view reads the reason from rankingValidationMessage.
    if (rankingValidationMessage())
        return;
    const SearchRankingSettingsStore &store = stores_.searchRankingSettingsStore;
    // The normalised list replaces both in-memory copies, so the editor shows exactly what was
    // stored and canSaveRankingSettings turns false.
    const ExtensionBoostRules normalized = store.normalizedExtensionBoostRules(extensionBoostRules_);
    store.save(normalized);
    extensionBoostRules_ = normalized;
    savedExtensionBoostRules_ = normalized;
    post(NotificationName::launcherRankingSettingsChanged);
    Q_EMIT stateChanged();
}

void SettingsViewModel::resetExtensionBoostRules() {
    const SearchRankingSettingsStore &store = stores_.searchRankingSettingsStore;
    // Both copies take the store's defaults and are written straight away, without validation or
    // normalisation. Focus is cleared because its rule may no longer exist.
    extensionBoostRules_ = store.defaultExtensionBoostRules;
    savedExtensionBoostRules_ = store.defaultExtensionBoostRules;
    focusedExtensionBoostRuleID_.reset();
    store.save(store.defaultExtensionBoostRules);
    post(NotificationName::launcherRankingSettingsChanged);
    Q_EMIT stateChanged();
}

} // namespace orvex
