/*
 * Turns typed text into the panel's ranked result list, keeping keys such as Return tied to the
 * answer they were pressed for. Each keystroke goes through setQuery and debounceSearch, which
 * show cached or filtered rows at once and arm the debounce timer. When the timer fires,
 * startSearch runs the search on a worker, and finishSearch, back on the GUI thread, throws away
 * answers that a later keystroke, cancel or newer search has made stale. applySearchResults then
 * ranks the rows, picks the selection and releases a held activation. The session history is
 * recorded on hide and restored on reappearance or by Up at the top row; notifications trigger
 * re-runs and reload settings.
 */
#include "panel/SearchController.h"

#include "panel/PanelNotifications.h"
#include "panel/SearchDebounceSettingsStore.h"
#include "panel/SessionPersistenceSettingsStore.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "search/Database.h"
#include "search/LauncherNotifications.h"
#include "search/PersistentQueryResultCacheStore.h"
#include "search/Ranking.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvex {

namespace {

// Queue order on the workers: a typed search before a re-run after late data.
constexpr int typedSearchPriority = 1;
constexpr int refreshSearchPriority = 0;

// Falls back to the standard defaults when none are injected; a reference is returned, so the
// constructor can keep a pointer to it.
UserDefaults &defaultsOf(const SearchControllerEnvironment &environment) {
    return environment.defaults ? *environment.defaults : UserDefaults::standard();
}

// Beyond the index's deadline: the rest of the search, and its way back to the GUI thread.
constexpr std::chrono::milliseconds answerWaitMargin{500};

// An injected store wins; otherwise the store is looked up by SearchState's key and the defaults
// in use.
std::shared_ptr<PersistentQueryResultCacheStore> persistentStoreOf(SearchControllerEnvironment &environment) {
    if (environment.persistentQueryCacheStore)
        return environment.persistentQueryCacheStore;
    return PersistentQueryResultCacheStoreRegistry::store(SearchState::persistentQueryCacheStoreKey,
                                                          defaultsOf(environment));
}

} // namespace

// The default search, which startSearch calls on a worker thread, not on the GUI thread.
PanelSearchFunction coreSearchFunction() {
    return [](const QString &query, bool allowPersistentQueryCache) {
        return DatabaseManager::shared().search(query, allowPersistentQueryCache);
    };
}

// Each dependency is injected or defaulted. rankingStore_ is built from *defaults_, so defaults_
// must be initialized before it. By default, the wait for an answer is the index's search deadline
// plus 500 ms.
SearchController::SearchController(SearchControllerEnvironment environment, QObject *parent)
    : QObject(parent), defaults_(&defaultsOf(environment)),
      clock_(environment.clock ? environment.clock : Clock::system()),
      search_(environment.search ? std::move(environment.search) : coreSearchFunction()),
      debounceTimer_(environment.debounceTimer ? std::move(environment.debounceTimer)
                                               : SearchDebounceTimer::eventLoop()),
      notificationCenter_(environment.notificationCenter ? environment.notificationCenter
                                                         : &NotificationCenter::defaultCenter()),
      rankingStore_(*defaults_), state_(persistentStoreOf(environment)),
      answerWaitLimit_(environment.answerWaitLimit.value_or(
          DatabaseManagerConfiguration().indexSearchDeadline + answerWaitMargin)) {
    // Loading through the setters applies their clamping to stored values as well.
    setSearchDebounceMilliseconds(SearchDebounceSettingsStore(*defaults_).load());
    setSessionPersistenceSeconds(SessionPersistenceSettingsStore(*defaults_).load());
    // The observer tokens are kept so that the destructor can remove them.
    observeNotifications();
}

// Teardown order matters: observers go first so no notification starts a refresh, the timer stops
// so no typed search starts, and only then are the running workers awaited.
SearchController::~SearchController() {
    for (const NotificationCenter::ObserverToken token : observers_)
        notificationCenter_->removeObserver(token);
    debounceTimer_->stop();
    // The workers post their answers to this object; once they are done, the object's destruction
    // discards whatever is still queued.
    workers_.waitForDone();
}

// An index outside the list gives none; for example, index 3 with three rows.
std::optional<SearchResult> SearchController::selectedResult() const {
    const std::optional<qsizetype> index = state_.selectedIndex;
    if (!index || *index < 0 || *index >= state_.results.size())
        return std::nullopt;
    return state_.results.at(*index);
}

void SearchController::setQuery(const QString &text) {
    // The text is bounded before the comparison, so the same bounded query emits nothing and
    // restarts no search.
    const QString query = boundedSearchQuery(text);
    if (query == state_.query)
        return;
    state_.query = query;
    Q_EMIT queryChanged(query);
    debounceSearch(query);
}

void SearchController::setSelectedIndex(std::optional<qsizetype> index) {
    // The key that was waiting was meant for the row selected then.
    dropHeldActivation();
    // This is recorded even when the index is unchanged: it marks the row as chosen by the user
    // for this query, which lets applySearchResults keep it and lets a held key insist on it.
    state_.selectionChosenForQuery = normalizedSearchQuery(state_.query);
    if (index == state_.selectedIndex)
        return;
    state_.selectedIndex = index;
    Q_EMIT selectedIndexChanged();
}

// Down at the last row stays there, and Up at row 0 steps into the history when there is any. With
// no rows at all, only Up does something: it walks the history.
void SearchController::moveSelection(bool up) {
    // Up and Down change the row Return is meant for, also while there is none to move through yet.
    dropHeldActivation();
    if (state_.results.isEmpty()) {
        if (up && !session_.history.isEmpty())
            restorePreviousHistoryEntry();
        return;
    }
    if (up && state_.selectedIndex == 0 && !session_.history.isEmpty()) {
        if (session_.historyIndex < 0) {
            // Entering the history: the current search becomes its newest entry, so that the step
            // back shows the one before it.
            saveSession();
            session_.historyIndex = session_.history.size() - 1;
        }
        restorePreviousHistoryEntry();
        return;
    }
    // No selection counts as row 0, so Down from none selects row 1, and Up selects row 0.
    const qsizetype current = state_.selectedIndex.value_or(0);
    const qsizetype last = state_.results.size() - 1;
    setSelectedIndex(up ? std::max<qsizetype>(current - 1, 0) : std::min(current + 1, last));
}

void SearchController::setHoveredResultIdentity(std::optional<QString> identity) {
    if (identity == hoveredResultIdentity_)
        return;
    hoveredResultIdentity_ = std::move(identity);
    Q_EMIT hoveredResultIdentityChanged();
}

// Out-of-range values are pulled to the store's limits rather than rejected.
void SearchController::setSearchDebounceMilliseconds(qint64 milliseconds) {
    const SearchDebounceSettingsStore limits(*defaults_);
    searchDebounceMilliseconds_ =
        std::clamp(milliseconds, limits.minimumMilliseconds, limits.maximumMilliseconds);
}

void SearchController::setIsSearching(bool searching) {
    if (state_.isSearching == searching)
        return;
    state_.isSearching = searching;
    Q_EMIT isSearchingChanged(searching);
}

// Results are keyed as "query|ranking key", so an exact hit is only served under the ranking that
// produced it.
QString SearchController::cacheKey(const QString &normalizedQuery) const {
    return normalizedQuery + QLatin1Char('|') + rankingStore_.load().cacheKey();
}

// An empty cached list counts as a miss, so debounceSearch falls through to its next source.
std::optional<SearchResults> SearchController::persistentCachedResults(const QString &key,
                                                                       bool allowSameQueryFallback) {
    std::optional<PersistentCachedSearchResults> cached =
        state_.persistentQueryCacheStore->cachedSearchResults(key, clock_->now(), allowSameQueryFallback);
    if (!cached || cached->results.isEmpty())
        return std::nullopt;
    return std::move(cached->results);
}

// ---- The keystroke road ----

void SearchController::cancelSearches() {
    // Zeroing both task slots makes any answer still on a worker fail finishSearch's check. The
    // workers themselves keep running.
    debounceTimer_->stop();
    searchTask_ = 0;
    refreshTask_ = 0;
    dropHeldActivation();
}

// ---- Keys act on the answer they were meant for ----

bool SearchController::isAwaitingAnswer() const {
    // A blank query never counts as awaiting, even while a search flag is set, so keys pressed
    // then act at once.
    return state_.isSearching && !trimmedSearchQuery(state_.query).isEmpty();
}

void SearchController::requestSelectedResultActivation(ResultActivationMode mode) {
    // With no answer pending, the key acts on the current selection, or does nothing when there is
    // none.
    if (!isAwaitingAnswer()) {
        if (selectedResult())
            Q_EMIT selectedResultActivationDue(mode);
        return;
    }
    // A row is insisted on only when the user chose it for this exact query; otherwise whatever
    // row the answer puts first is accepted.
    std::optional<QString> chosen;
    if (const std::optional<SearchResult> selected = selectedResult();
        selected && state_.selectionChosenForQuery == normalizedSearchQuery(state_.query))
        chosen = panelRowIdentity(*selected);
    // The deadline covers the debounce plus the search. For example, with 120 ms of debounce and a
    // 1500 ms limit, the key lapses 1620 ms after the press.
    heldActivation_ = HeldActivation{
        .searchId = state_.searchId,
        .mode = mode,
        .deadline = clock_->monotonicNow() + std::chrono::milliseconds(searchDebounceMilliseconds_) +
                    answerWaitLimit_,
        .chosenIdentity = std::move(chosen),
    };
    Q_EMIT selectedResultActivationHeld(mode);
}

std::optional<ResultActivationMode> SearchController::heldActivation() const {
    if (!heldActivation_)
        return std::nullopt;
    return heldActivation_->mode;
}

void SearchController::dropHeldActivation() {
    if (!heldActivation_)
        return;
    heldActivation_.reset();
    Q_EMIT selectedResultActivationDropped();
}

void SearchController::releaseHeldActivation() {
    // This must be called only while a key is held. The held value is cleared before anything is
    // emitted, so a handler that re-enters the controller sees no held key.
    const HeldActivation held = *std::exchange(heldActivation_, std::nullopt);
    const std::optional<SearchResult> selected = selectedResult();
    // An answer that took longer than any search can is no longer what the key was meant for; nor is
    // another row than the one the user chose.
    if (held.searchId != state_.searchId || clock_->monotonicNow() > held.deadline || !selected ||
        (held.chosenIdentity && panelRowIdentity(*selected) != *held.chosenIdentity)) {
        Q_EMIT selectedResultActivationDropped();
        return;
    }
    Q_EMIT selectedResultActivationDue(held.mode);
}

void SearchController::debounceSearch(const QString &text) {
    cancelSearches();

    // Typing anything other than the query of the history entry being shown leaves history
    // browsing.
    if (session_.historyIndex >= 0) {
        const qsizetype index = session_.historyIndex;
        if (index >= session_.history.size() || session_.history.at(index).query != text)
            session_.historyIndex = -1;
    }

    const QString previous = state_.lastTypedNormalizedQuery;
    const QString trimmed = trimmedSearchQuery(text);
    const QString normalized = normalizedSearchQuery(text);
    state_.lastTypedNormalizedQuery = normalized;
    // A row chosen for another query says nothing about this one's answers.
    if (state_.selectionChosenForQuery != normalized)
        state_.selectionChosenForQuery.reset();
    // The new id makes pending timer callbacks and worker answers from earlier keystrokes stale.
    const quint64 searchId = ++state_.searchId;

    if (trimmed.isEmpty()) {
        applySearchResults({}, false, false);
        // Cleared after the empty apply, so the next query is not treated as an extension of the
        // blank one.
        state_.lastTypedNormalizedQuery.clear();
        return;
    }

    const QString key = cacheKey(normalized);
    IncrementalSearchResultCache &incremental = state_.incrementalSearchResultCache;
    // The sources are tried in order: this query's incremental entry, the persistent cache under
    // this ranking, the same query cached under another ranking, then a filtered preview. The
    // first two count as final answers; even so, the timer below still starts a search.
    if (incremental.entries().contains(normalized)) {
        const SearchResults rows = incremental.entries().value(normalized);
        incremental.store(rows, normalized);
        applySearchResults(rows, true, false);
    } else if (std::optional<SearchResults> exact = persistentCachedResults(key, false)) {
        incremental.store(*exact, normalized);
        applySearchResults(*exact, true, false);
    } else if (std::optional<SearchResults> otherRanking = persistentCachedResults(key, true)) {
        applySearchResults(*otherRanking, true, true);
        setIsSearching(true);
    } else if (std::optional<SearchResults> preview = immediateResults(normalized, previous)) {
        applySearchResults(*preview, true, true);
        setIsSearching(true);
    } else {
        // The rows of an earlier query stay on screen until the answer comes. They are no answer for
        // this one: an activation meanwhile must not cache them under it.
        if (!state_.resultsArePreview) {
            state_.resultsArePreview = true;
            Q_EMIT resultsChanged();
        }
        setIsSearching(true);
    }

    debounceTimer_->start(std::chrono::milliseconds(searchDebounceMilliseconds_),
                          [this, searchId, trimmed, normalized] {
                              // A callback from an earlier keystroke finds a newer searchId and
                              // does nothing.
                              if (state_.searchId == searchId)
                                  startSearch(TaskSlot::search, trimmed, normalized, true);
                          });
}

std::optional<SearchResults>
SearchController::immediateResults(const QString &normalizedQuery,
                                   const QString &previousNormalizedQuery) const {
    const IncrementalSearchResultCache &incremental = state_.incrementalSearchResultCache;
    if (const auto exact = incremental.entries().constFind(normalizedQuery);
        exact != incremental.entries().cend())
        return *exact;
    // With no cached prefix, the rows on screen are filtered instead, but only when this query
    // extends the last one typed. For example, "fo" followed by "foo" filters the rows of "fo".
    std::optional<SearchResults> rows = incremental.longestPrefixResults(normalizedQuery);
    if (!rows) {
        if (previousNormalizedQuery.isEmpty() || !normalizedQuery.startsWith(previousNormalizedQuery))
            return std::nullopt;
        rows = state_.results;
    }
    return filterSearchResultsForIncrementalQuery(*rows, normalizedQuery);
}

void SearchController::applySearchResults(const SearchResults &results, bool preserveSelection,
                                          bool isPreview) {
    const QString normalized = normalizedSearchQuery(state_.query);
    // The selection a list brought belongs to that list: every list applied (a cached answer, the fresh
    // one, late rows, a refresh) selects its own best row, so that Return opens what now stands first.
    // Only a row the user chose during this query keeps its place.
    std::optional<QString> keptIdentity;
    if (const std::optional<SearchResult> selected = selectedResult();
        preserveSelection && selected && state_.selectionChosenForQuery == normalized)
        keptIdentity = panelRowIdentity(*selected);

    // Duplicates are removed before scoring; a blank query keeps the incoming order.
    SearchResults rows = deduplicatedSearchResults(results);
    if (!normalized.isEmpty()) {
        const SearchRankingPreferences preferences = rankingStore_.load();
        rows = scoredSearchResultsForDisplay(rows, normalized, [&](const SearchResult &row) {
            return relevanceScore(row, normalized, preferences);
        });
    }
    state_.results = std::move(rows);

    std::optional<qsizetype> selection;
    if (!state_.results.isEmpty())
        selection = 0;
    if (keptIdentity) {
        const auto same =
            std::find_if(state_.results.cbegin(), state_.results.cend(),
                         [&](const SearchResult &row) { return panelRowIdentity(row) == *keptIdentity; });
        if (same != state_.results.cend())
            selection = same - state_.results.cbegin();
    }
    state_.selectedIndex = selection;
    state_.resultsArePreview = isPreview;
    // Only a final answer records which query it answers.
    state_.answeredQuery = isPreview ? std::nullopt : std::optional<QString>(normalized);
    Q_EMIT resultsChanged();
    Q_EMIT selectedIndexChanged();
    setIsSearching(false);
    setHoveredResultIdentity(std::nullopt);
    // Last: the activation it may start clears the query.
    if (heldActivation_ && !isPreview)
        releaseHeldActivation();
}

void SearchController::refreshResultsAfterBackgroundCacheRefresh() {
    const QString trimmed = trimmedSearchQuery(state_.query);
    if (trimmed.isEmpty())
        return;
    // Resetting refreshTask_ discards the answer of an earlier refresh that is still running. The
    // refresh skips the persistent cache, because the data behind it has just changed.
    refreshTask_ = 0;
    startSearch(TaskSlot::refresh, trimmed, normalizedSearchQuery(state_.query), false);
}

void SearchController::startSearch(TaskSlot slot, const QString &trimmedQuery, const QString &normalizedQuery,
                                   bool allowPersistentQueryCache) {
    // The task counter is shared by both slots, so finishSearch accepts only the most recently
    // started search of either kind.
    const quint64 task = ++lastStartedTask_;
    (slot == TaskSlot::search ? searchTask_ : refreshTask_) = task;
    const quint64 searchId = state_.searchId;
    ++searchesInFlight_;
    // The search function is copied into the job, so the worker never reads the member. The answer
    // is posted back to this object on the GUI thread.
    workers_.start(
        [this, search = search_, slot, task, searchId, trimmedQuery, normalizedQuery,
         allowPersistentQueryCache] {
            SearchResults rows = search(trimmedQuery, allowPersistentQueryCache);
            MainQueue::post(this, [this, slot, task, searchId, normalizedQuery, rows = std::move(rows)] {
                finishSearch(slot, task, searchId, normalizedQuery, rows);
            });
        },
        slot == TaskSlot::search ? typedSearchPriority : refreshSearchPriority);
}

void SearchController::finishSearch(TaskSlot slot, quint64 task, quint64 searchId,
                                    const QString &normalizedQuery, const SearchResults &rows) {
    // The counter drops for every answer, including the ones discarded below.
    --searchesInFlight_;
    quint64 &live = slot == TaskSlot::search ? searchTask_ : refreshTask_;
    // Cancelled, outdated, or superseded by a search started after it (whose answer is the one wanted).
    if (live != task || task != lastStartedTask_ || searchId != state_.searchId)
        return;
    // The slot is cleared so that a second delivery of the same task cannot match. The rows are
    // cached under the query as it was when the search started.
    live = 0;
    state_.incrementalSearchResultCache.store(rows, normalizedQuery);
    applySearchResults(rows, true, false);
}

// ---- Session and history ----

void SearchController::saveSession() {
    // The queries are written to the defaults only when record reports that the history changed.
    if (session_.record({.query = state_.query,
                         .results = state_.results,
                         .resultsArePreview = state_.resultsArePreview}))
        persistHistoryQueries();
}

void SearchController::persistHistoryQueries() {
    session_.persistQueries(*defaults_);
}

void SearchController::saveSessionOnHide() {
    // A blank query saves nothing. The timestamp is still renewed when a session exists, so the
    // timeout runs from the last hide.
    if (!trimmedSearchQuery(state_.query).isEmpty()) {
        saveSession();
        session_.lastDismissedAt = clock_->monotonicNow();
    } else if (session_.lastDismissedAt) {
        session_.lastDismissedAt = clock_->monotonicNow();
    }
}

void SearchController::clearSessionIfTimeoutExpired() {
    if (!session_.lastDismissedAt)
        return;
    // For example, with a 30 s limit within the store's range: after 20 s a blank field gets the
    // newest history entry back; after 40 s the session ends and any query is cleared.
    const double elapsed =
        std::chrono::duration<double>(clock_->monotonicNow() - *session_.lastDismissedAt).count();
    const SessionPersistenceSettingsStore limits(*defaults_);
    const double limit = static_cast<double>(
        std::clamp(session_.persistenceSeconds, limits.minimumSeconds, limits.maximumSeconds));
    const bool queryIsBlank = trimmedSearchQuery(state_.query).isEmpty();
    if (elapsed <= limit) {
        if (queryIsBlank && !session_.history.isEmpty())
            restoreHistoryEntry(session_.history.constLast());
        return;
    }
    session_.lastDismissedAt.reset();
    if (!queryIsBlank)
        setQuery(QString());
}

void SearchController::restoreHistoryEntry(const SearchHistoryEntry &entry) {
    // A copy: the entry may belong to the history, which the query change below may touch.
    const SearchHistoryEntry restored = entry;
    // Only final rows seed the incremental cache, so that debounceSearch shows them as an answer
    // for the restored query.
    if (!restored.results.isEmpty() && !restored.resultsArePreview)
        state_.incrementalSearchResultCache.store(restored.results, normalizedSearchQuery(restored.query));
    state_.resultsArePreview = restored.resultsArePreview;
    setQuery(restored.query);
}

bool SearchController::restorePreviousHistoryEntry() {
    const std::optional<qsizetype> position = session_.previousHistoryPosition();
    // Returns false when there is no older entry to step to, leaving historyIndex as it was.
    if (!position)
        return false;
    session_.historyIndex = *position;
    restoreHistoryEntry(session_.history.at(*position));
    return true;
}

void SearchController::loadPersistedHistory() {
    session_.loadPersistedQueries(*defaults_);
}

void SearchController::setSessionPersistenceSeconds(qint64 seconds) {
    session_.persistenceSeconds = seconds;
}

// ---- Notifications ----

void SearchController::observeNotifications() {
    // Each handler is wrapped so that it always runs on the controller's thread, and its token is
    // kept for removal.
    auto observe = [this](QLatin1StringView name, std::function<void()> handler) {
        observers_.append(notificationCenter_->addObserver(name, [this, handler](const Notification &) {
            // Posters use the GUI thread; a post from elsewhere is carried over to it.
            if (QThread::currentThread() == thread())
                handler();
            else
                MainQueue::post(this, handler);
        }));
    };
    observe(NotificationName::launcherSearchDataRefreshed,
            [this] { refreshResultsAfterBackgroundCacheRefresh(); });
    observe(NotificationName::launcherRankingSettingsChanged, [this] {
        // Incremental entries were ranked under the old preferences, so they are dropped before
        // the re-run.
        state_.incrementalSearchResultCache.clear();
        refreshResultsAfterBackgroundCacheRefresh();
    });
    observe(NotificationName::launcherSearchDebounceChanged,
            [this] { setSearchDebounceMilliseconds(SearchDebounceSettingsStore(*defaults_).load()); });
    observe(NotificationName::launcherSessionPersistenceChanged,
            [this] { setSessionPersistenceSeconds(SessionPersistenceSettingsStore(*defaults_).load()); });
    observe(NotificationName::launcherWindowHidden, [this] {
        // A key held for a hidden panel is dropped before the session is saved.
        dropHeldActivation();
        saveSessionOnHide();
    });
    observe(NotificationName::launcherWindowAppeared, [this] { clearSessionIfTimeoutExpired(); });
}

} // namespace orvex
