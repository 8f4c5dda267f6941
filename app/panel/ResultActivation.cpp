/*
 * Carries out a chosen result row: opens, reveals or performs it, records its use, and caches the
 * ranking with that row promoted. activateResult is the entry point. Action rows are cached,
 * recorded and handed to activateActionResult, which switches on the row's action. File, folder
 * and app rows hide the panel, clear the query and post the open or reveal to the main queue.
 * Addresses go through openAddress, which checks validity and a per-kind list of allowed schemes
 * before the workspace opens them, and "file:" addresses are limited to local documents and
 * folders. A failure becomes a sentence sent to the panel host and to the tellOutcome callback.
 */
#include "panel/ResultActivation.h"

#include "panel/FileRevealService.h"
#include "panel/PanelHost.h"
#include "panel/SearchController.h"
#include "platform/ConsoleLog.h"
#include "platform/MainQueue.h"
#include "platform/Workspace.h"
#include "search/Database.h"
#include "search/LauncherLogic.h"
#include "search/LauncherSettingsStores.h"
#include "search/PersistentQueryResultCacheStore.h"
#include "search/Ranking.h"
#include "search/SearchRankingSettings.h"
#include "search/ShortcutFilesSource.h"
#include "sources/BrowserTabs.h"
#include "sources/BrowserTabsSource.h"
#include "sources/SystemSettingsLauncher.h"
#include "sources/TranslationCommand.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace orvex {

namespace {

// The address a web-link shortcut file holds, when it is a web address; else
// none.
std::optional<QString> webLinkShortcutAddress(const SearchResult &result) {
    // The row's own usage key comes first; the key read from the shortcut file's path is the
    // fallback. If neither exists there is no address, and the scheme is checked later by
    // openAddress.
    std::optional<QString> address = result.usageKey();
    if (!address)
        address = shortcutUsageKey(result.fullPath());
    return address;
}

// Desktop entries are launched when opened, and executables are programs: a document address may name
// neither.
bool isProgram(const QFileInfo &file) {
    // The suffix test ignores case, so "Tool.DESKTOP" counts as a program.
    if (file.isExecutable() || file.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    // Static, so the MIME database is built once and reused on every call.
    static const QMimeDatabase mimeDatabase;
    const QMimeType type = mimeDatabase.mimeTypeForFile(file);
    // inherits also matches subtypes of these three types, not only exact names.
    for (const char *program :
         {"application/x-desktop", "application/x-executable", "application/x-sharedlib"})
        if (type.inherits(QLatin1String(program)))
            return true;
    return false;
}

// What came of one try to carry out a row: done, or why not in the user's words.
struct Outcome {
    bool done = false;
    QString failure;

    static Outcome succeeded() { return {true, {}}; }
    static Outcome failed(QString why) { return {false, std::move(why)}; }
};

// The sentence that tells the user why the workspace did not open the row's item.
QString describeOpenFailure(const OpenResult &result, SearchResultKind kind) {
    // A failed result that carries no failure code is described as launchFailed.
    switch (result.failure.value_or(OpenFailure::launchFailed)) {
    case OpenFailure::invalidAddress:
        return QStringLiteral("Its address %1 is not one that can be opened.")
            .arg(quotedInLine(result.detail));
    case OpenFailure::itemMissing:
        if (kind == SearchResultKind::app)
            return QStringLiteral("It is no longer installed: %1 was removed.")
                .arg(quotedInLine(result.detail));
        return QStringLiteral("%1 no longer exists: it was moved or deleted.")
            .arg(quotedInLine(result.detail));
    case OpenFailure::noApplicationForType: {
        // The directory type is checked by name before any lookup, so it gets its own sentence.
        if (result.detail == QLatin1String("inode/directory"))
            return QStringLiteral("No application on this system opens folders.");
        static const QMimeDatabase mimeDatabase;
        const QMimeType type = mimeDatabase.mimeTypeForName(result.detail);
        // A type name the MIME database does not know gets the generic sentence without a type.
        if (!type.isValid())
            return QStringLiteral("No application on this system opens files of its type.");
        return QStringLiteral("No application on this system opens files of the type %1 (%2).")
            .arg(quotedInLine(type.comment()), type.name());
    }
    case OpenFailure::noApplicationForScheme:
        return QStringLiteral("No application on this system opens %1 addresses.")
            .arg(quotedInLine(result.detail + QLatin1Char(':')));
    case OpenFailure::notAnApplication:
        return QStringLiteral("Its desktop entry does not start an application.");
    case OpenFailure::applicationRemoved:
        return QStringLiteral("It was removed: its desktop entry is marked as deleted.");
    case OpenFailure::programMissing:
        return QStringLiteral("Its program %1 is not installed.").arg(quotedInLine(result.detail));
    case OpenFailure::noTerminal:
        return QStringLiteral("It runs in a terminal, and no terminal program is installed.");
    case OpenFailure::serviceMissing:
        return QStringLiteral("Its D-Bus service %1 is neither running nor installed, and it names no "
                              "program to run instead.")
            .arg(quotedInLine(result.detail));
    case OpenFailure::launchFailed:
        break;
    }
    // Any detail is appended after a colon; with none, the sentence stops at "started".
    return result.detail.isEmpty()
               ? QStringLiteral("Its program could not be started.")
               : QStringLiteral("Its program could not be started: %1.").arg(result.detail);
}

Outcome outcomeOf(const OpenResult &result, SearchResultKind kind) {
    // OpenResult tests true on success; only a failure is turned into a sentence.
    return result ? Outcome::succeeded() : Outcome::failed(describeOpenFailure(result, kind));
}

// A "file:" address: a folder or document of this machine, handed to the handler of its type. The
// item opened is the one checked, links resolved.
Outcome openLocalDocument(Workspace &workspace, const QUrl &url) {
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return Outcome::failed(QStringLiteral("It is a file on another computer (%1).").arg(url.host()));
    const QString path = url.path(QUrl::FullyDecoded);
    // canonicalFilePath resolves links and is empty when nothing exists at the path, which the
    // check below relies on.
    const QString target = QFileInfo(path).canonicalFilePath();
    // A path that does not start with "/" (a relative or empty one) names no file on this machine.
    if (!path.startsWith(QLatin1Char('/')))
        return Outcome::failed(
            QStringLiteral("Its address %1 names no file.").arg(quotedInLine(url.toDisplayString())));
    if (target.isEmpty())
        return Outcome::failed(
            QStringLiteral("%1 no longer exists: it was moved or deleted.").arg(quotedInLine(path)));
    const QFileInfo item(target);
    // Folders pass. Anything else must be a regular file that is not a program, so devices and
    // sockets fail the isFile test.
    if (!item.isDir() && (!item.isFile() || isProgram(item)))
        return Outcome::failed(QStringLiteral("It points to a program or device (%1), and Orvex Launcher "
                                              "opens only documents and folders from it.")
                                   .arg(quotedInLine(target)));
    // The canonical target is opened, not the original path, so the item just checked is the item
    // opened even when a link pointed to it.
    return outcomeOf(workspace.open(QUrl::fromLocalFile(target)), SearchResultKind::file);
}

Outcome openAddress(Workspace &workspace, const std::optional<QString> &address,
                    const QStringList &allowedSchemes) {
    if (!address)
        return Outcome::failed(QStringLiteral("It has no address to open."));
    // StrictMode rejects malformed addresses. Relative ones such as "page.html" have no scheme and
    // are refused.
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return Outcome::failed(QStringLiteral("Its address %1 is not valid.").arg(quotedInLine(*address)));
    // The scheme is lowercased before comparison, so "HTTPS:" matches "https".
    const QString scheme = url.scheme().toLower();
    if (!allowedSchemes.contains(scheme))
        return Outcome::failed(QStringLiteral("Orvex Launcher does not open %1 addresses from it.")
                                   .arg(quotedInLine(scheme + QLatin1Char(':'))));
    if (scheme == QLatin1String("file"))
        return openLocalDocument(workspace, url);
    // A network address without a host names nothing to open.
    if (url.host().isEmpty() &&
        QStringList{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp")}.contains(scheme))
        return Outcome::failed(QStringLiteral("Its address %1 names no server.").arg(quotedInLine(*address)));
    // Other schemes are described as an action's failure, which affects only the itemMissing
    // wording.
    return outcomeOf(workspace.open(url), SearchResultKind::action);
}

// Tells the shell that nothing opened the row, and why, and says so to the user of a screen reader.
void reportFailure(const SearchResult &result, const QString &why,
                   const std::function<void(const QString &)> &tellOutcome) {
    // With no current host, the failure is only told through tellOutcome, if that is set.
    if (PanelHost *host = PanelHost::current())
        host->activationFailed(result, why);
    if (tellOutcome)
        tellOutcome(QStringLiteral("Could not open %1. %2").arg(result.filename(), why));
}

} // namespace

ResultActivation::ResultActivation(SearchController &search, Workspace &workspace,
                                   ResultActivationEnvironment environment)
    : search_(search), workspace_(workspace), environment_(std::move(environment)),
      notificationCenter_(environment_.notificationCenter ? environment_.notificationCenter
                                                          : &NotificationCenter::defaultCenter()) {
    // Each empty hook gets the launcher's default, so the rest of the class calls the hooks
    // without checking them.
    if (!environment_.recordActivation)
        environment_.recordActivation = [](const SearchResult &result) {
            DatabaseManager::shared().recordActivation(result);
        };
    if (!environment_.focusBrowserTab)
        environment_.focusBrowserTab = [](const QString &bundleIdentifier, qint64 windowIndex,
                                          qint64 tabIndex) {
            return orvex::focusBrowserTab(DatabaseManager::shared(), bundleIdentifier, windowIndex, tabIndex);
        };
    if (!environment_.openSystemSettingsLink)
        environment_.openSystemSettingsLink = [](const QString &link) {
            return openSystemSettingsLink(link);
        };
    if (!environment_.reveal)
        environment_.reveal = [](const QUrl &item, Workspace &workspace) {
            FileRevealService::reveal(item, workspace);
        };
}

ResultActivation::~ResultActivation() {
    // Blocks until the recordings started by record have finished, so none outlives this object.
    recorder_.waitForDone();
}

void ResultActivation::hidePanel() {
    hideLauncherPanel(*notificationCenter_);
}

void ResultActivation::reportFailure(const SearchResult &result, const QString &why) const {
    orvex::reportFailure(result, why, environment_.tellOutcome);
}

void ResultActivation::record(const SearchResult &result) {
    // The task captures copies of the hook and the row, so it does not depend on the caller's row
    // after this returns.
    recorder_.start([record = environment_.recordActivation, result] { record(result); });
}

void ResultActivation::waitForRecordings() {
    recorder_.waitForDone();
}

const QStringList &ResultActivation::webSchemes() {
    // Static lists are built once and returned by reference to every caller.
    static const QStringList schemes = {QStringLiteral("https"), QStringLiteral("http")};
    return schemes;
}

const QStringList &ResultActivation::bookmarkSchemes() {
    static const QStringList schemes = {QStringLiteral("https"), QStringLiteral("http"),
                                        QStringLiteral("ftp"), QStringLiteral("file")};
    return schemes;
}

const QStringList &ResultActivation::notionPageSchemes() {
    static const QStringList schemes = {QStringLiteral("https"), QStringLiteral("http"),
                                        QStringLiteral("notion")};
    return schemes;
}

bool ResultActivation::isWebLinkShortcutFile(const QString &path) {
    static const QStringList suffixes = {QStringLiteral("webloc"), QStringLiteral("url"),
                                         QStringLiteral("gdoc"), QStringLiteral("gsheet"),
                                         QStringLiteral("gslides")};
    // The suffix is lowercased first, so "Link.URL" counts as a web-link file.
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// ---- Activating a row ----

void ResultActivation::activateResult(const SearchResult &result, ResultActivationMode mode) {
    // The query, rows and preview flag are read before setQuery clears them, because the cache
    // promotion needs the state the user chose from.
    const QString query = search_.query();
    const SearchResults results = search_.results();
    const bool resultsArePreview = search_.state().resultsArePreview;

    if (result.kind() == SearchResultKind::action) {
        cachePromotedSearchResultsAfterActivation(result, query, results, resultsArePreview);
        record(result);
        activateActionResult(result);
        search_.setQuery(QString());
        return;
    }

    const QUrl url = QUrl::fromLocalFile(result.fullPath());
    // Reveal applies only when Ctrl's mode was asked for, and for a folder only when it is a
    // direct path match. Ctrl+Return on any other folder opens it.
    const bool reveal = mode == ResultActivationMode::revealInFileBrowser &&
                        (result.kind() != SearchResultKind::folder || result.isDirectPathMatch());
    // The panel is hidden and the query cleared now, before the posted open runs on the main
    // queue.
    hidePanel();
    search_.setQuery(QString());

    if (reveal) {
        // Revealing neither caches nor records: the item was shown, not used.
        MainQueue::post(
            [revealItem = environment_.reveal, &workspace = workspace_, url] { revealItem(url, workspace); });
        return;
    }
    cachePromotedSearchResultsAfterActivation(result, query, results, resultsArePreview);
    record(result);
    std::optional<QString> webAddress;
    if (result.kind() == SearchResultKind::file && isWebLinkShortcutFile(result.fullPath()))
        webAddress = webLinkShortcutAddress(result);
    // Posted work runs after this method returns. The row and address are captured by value; the
    // workspace is captured by reference.
    MainQueue::post([&workspace = workspace_, url, webAddress, result, tell = environment_.tellOutcome] {
        // A web-link file has no handler of its own here: it opens the address it
        // holds, and only when that cannot be opened the file itself.
        std::optional<Outcome> addressOutcome;
        // If the held web address opens, the file itself is never opened.
        if (webAddress) {
            addressOutcome = openAddress(workspace, webAddress, webSchemes());
            if (addressOutcome->done)
                return;
        }
        // When an address was tried, its failure is reported even if opening the file also failed.
        const Outcome outcome = outcomeOf(workspace.open(url), result.kind());
        // The address is what the user meant; its failure is the one to tell.
        if (!outcome.done)
            orvex::reportFailure(result, addressOutcome ? addressOutcome->failure : outcome.failure, tell);
    });
}

void ResultActivation::activateActionResult(const SearchResult &result) {
    const std::optional<SearchResultAction> action = result.action();
    // A row without an action does nothing; the panel stays and the query is then cleared by the
    // caller.
    if (!action)
        return;
    switch (*action) {
    case SearchResultAction::openSettings:
        // With no current host, no settings window opens, but the panel is still hidden.
        if (PanelHost *host = PanelHost::current())
            host->showSettingsWindow();
        hidePanel();
        return;
    case SearchResultAction::openSystemSettings:
        hidePanel();
        // The primary link is tried first and then the fallback; the first one that opens ends the
        // action.
        for (const std::optional<QString> &link :
             {result.actionURLString(), result.fallbackActionURLString()})
            if (link && environment_.openSystemSettingsLink(*link))
                return;
        reportFailure(result,
                      QStringLiteral("No settings application on this desktop could open this pane."));
        return;
    case SearchResultAction::focusBrowserTab: {
        hidePanel();
        // The focus link is the fallback string. When it cannot focus a tab, the tab's web address
        // in the primary string is opened instead.
        if (focusBrowserTab(result.fallbackActionURLString()))
            return;
        const Outcome outcome = openAddress(workspace_, result.actionURLString(), webSchemes());
        if (!outcome.done)
            reportFailure(result, outcome.failure);
        return;
    }
    case SearchResultAction::openBrowserFavorite: {
        hidePanel();
        const Outcome outcome = openAddress(workspace_, result.actionURLString(), bookmarkSchemes());
        if (!outcome.done)
            reportFailure(result, outcome.failure);
        return;
    }
    case SearchResultAction::copyToClipboard:
        // Without text nothing is copied or said, yet the panel is still hidden.
        if (const std::optional<QString> &text = result.actionURLString()) {
            workspace_.setClipboardText(*text);
            // Said while the panel is still there to say it.
            if (environment_.tellOutcome)
                environment_.tellOutcome(QStringLiteral("Copied %1.").arg(*text));
        }
        hidePanel();
        return;
    case SearchResultAction::openNotionPage: {
        hidePanel();
        const Outcome outcome = openAddress(workspace_, result.actionURLString(), notionPageSchemes());
        // The page's web address is the one meant; the app link is only tried after it.
        if (!outcome.done &&
            !openAddress(workspace_, result.fallbackActionURLString(), notionPageSchemes()).done)
            reportFailure(result, outcome.failure);
        return;
    }
    }
}

bool ResultActivation::openActionURL(const std::optional<QString> &address,
                                     const QStringList &allowedSchemes) {
    return openAddress(workspace_, address, allowedSchemes).done;
}

bool ResultActivation::focusBrowserTab(const std::optional<QString> &link) {
    // A missing link, an unparsable link or an unlisted browser all return false, so the caller
    // falls back to the web address.
    if (!link)
        return false;
    const std::optional<BrowserTabFocusTarget> target = BrowserTabs::parseFocusLink(*link);
    if (!target)
        return false;
    // A link may only address the browsers whose tabs the launcher lists.
    const QList<BrowserAutomationTarget> &browsers = BrowserTabs::targets();
    const bool known =
        std::any_of(browsers.cbegin(), browsers.cend(), [&](const BrowserAutomationTarget &browser) {
            return browser.bundleIdentifier == target->bundleIdentifier;
        });
    if (!known)
        return false;
    return environment_.focusBrowserTab(target->bundleIdentifier, target->windowIndex, target->tabIndex);
}

void ResultActivation::cachePromotedSearchResultsAfterActivation(const SearchResult &result,
                                                                 const QString &query,
                                                                 const SearchResults &results,
                                                                 bool resultsArePreview) {
    // Preview rows are not a final answer and are never cached.
    if (resultsArePreview)
        return;
    const SearchRankingPreferences preferences = search_.rankingSettingsStore().load();
    const QString normalized = normalizedSearchQuery(query);
    // A blank normalized query or an empty list leaves both caches untouched.
    if (normalized.isEmpty() || results.isEmpty())
        return;

    UserDefaults &defaults = search_.defaults();
    const TranslationCommandSettingsStore triggerStore(defaults);
    const QString trigger =
        TranslationCommandParser::normalizeTrigger(triggerStore.rawTrigger(), triggerStore.defaultTrigger);
    const QStringList codes = TranslationLanguageSettingsStore(defaults).load();
    // Translation answers depend on more than the query; they are never cached
    // here.
    if (TranslationCommandParser::parse(normalized, trigger, QSet<QString>(codes.cbegin(), codes.cend())))
        return;

    const SearchResults promoted =
        searchResultsPromotingActivatedResult(results, result, normalized, [&](const SearchResult &row) {
            return relevanceScore(row, normalized, preferences);
        });
    search_.incrementalSearchResultCache().store(promoted, normalized);
    // The incremental cache is keyed by the normalized query alone. The persistent one adds "|"
    // and the ranking settings' cache key, so a change of ranking settings does not reuse the
    // stored rows.
    search_.persistentQueryCacheStore().storeResults(
        promoted, normalized + QLatin1Char('|') + search_.rankingSettingsStore().load().cacheKey(),
        search_.clock().now());
}

// ---- Modifier modes ----

ResultActivationMode ResultActivation::modeForModifiers(Qt::KeyboardModifiers modifiers) {
    // Only Control matters; Shift, Alt or Meta alone give open.
    return modifiers.testFlag(Qt::ControlModifier) ? ResultActivationMode::revealInFileBrowser
                                                   : ResultActivationMode::open;
}

ResultActivationMode ResultActivation::activationModeForRow(const SearchResult &result,
                                                            ResultActivationMode heldMode) {
    switch (result.kind()) {
    // Action rows always open, whatever is held.
    case SearchResultKind::action:
        return ResultActivationMode::open;
    case SearchResultKind::folder:
        // A folder is revealed only when it is a direct path match; otherwise it is opened even
        // with Control held.
        return heldMode == ResultActivationMode::revealInFileBrowser && result.isDirectPathMatch()
                   ? ResultActivationMode::revealInFileBrowser
                   : ResultActivationMode::open;
    case SearchResultKind::file:
    case SearchResultKind::app:
        break;
    }
    // Files and apps keep the held mode unchanged.
    return heldMode;
}

ResultActivationMode ResultActivation::currentActivationModeForAction(const SearchResult &result,
                                                                      Qt::KeyboardModifiers modifiers) {
    // Combines the two steps: the held keys give a mode, and the row's kind may then override it.
    return activationModeForRow(result, modeForModifiers(modifiers));
}

} // namespace orvex
