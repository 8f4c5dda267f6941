/*
 * Keeps the panel's per-query cache of answers and reshapes result lists for display. Rows are
 * de-duplicated by an identity (an action's usage key, else the full path, lowercased except for a
 * desktop application's entry), scored only where no score is set yet, and sorted stably by score,
 * open count and name. The cache previews a typed query with the stored answer of its longest
 * shorter prefix, which filterSearchResultsForIncrementalQuery then narrows. After an activation
 * the shown list is rebuilt with every score cleared, the activated row counted once more and
 * flagged recent, then rescored and stored in both caches.
 */
#include "search/LauncherLogic.h"

#include "platform/StringUtils.h"
#include "search/AppsSource.h"
#include "search/PersistentQueryResultCacheStore.h"
#include "search/Ranking.h"

#include <QSet>

#include <algorithm>

namespace orvex {

// An empty key is never stored. A stored key moves to the end of the order, so eviction drops the
// key stored least recently. For example, with a maximum of 2, storing a, b, a, c leaves the order
// b, a, c, and the excess of 1 removes b. A negative maximum counts as 0 and evicts every key.
void IncrementalSearchResultCache::store(const SearchResults &results, const QString &key) {
    if (key.isEmpty())
        return;
    entries_.insert(key, results);
    insertionOrder_.removeAll(key);
    insertionOrder_.append(key);
    if (insertionOrder_.size() > maxEntries_) {
        const qsizetype excess = insertionOrder_.size() - std::max<qsizetype>(maxEntries_, 0);
        for (qsizetype i = 0; i < excess; ++i)
            entries_.remove(insertionOrder_.at(i));
        insertionOrder_.remove(0, excess);
    }
}

void IncrementalSearchResultCache::clear() {
    entries_.clear();
    insertionOrder_.clear();
}

// Only a key strictly shorter than the query, in graphemes, counts, so a query's own entry is
// never its preview; among the shorter prefixes the longest wins. With keys "f", "fo" and "foo",
// the query "foo" gets the answer stored under "fo". Keys are normalised on each call, so one
// stored decomposed still matches.
std::optional<SearchResults> IncrementalSearchResultCache::longestPrefixResults(const QString &query) const {
    if (query.isEmpty())
        return std::nullopt;
    // Compared under canonical equivalence and counted in user-perceived characters.
    const QString normalizedQuery = query.normalized(QString::NormalizationForm_C);
    const qsizetype queryLength = StringUtils::graphemeCount(normalizedQuery);
    const QString *bestKey = nullptr;
    qsizetype bestLength = -1;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        const QString key = it.key().normalized(QString::NormalizationForm_C);
        if (!normalizedQuery.startsWith(key))
            continue;
        const qsizetype length = StringUtils::graphemeCount(key);
        if (length < queryLength && length > bestLength) {
            bestLength = length;
            bestKey = &it.key();
        }
    }
    if (!bestKey)
        return std::nullopt;
    return entries_.value(*bestKey);
}

QString searchResultIdentity(const SearchResult &result) {
    // An action row without a usage key falls through to its path.
    if (result.kind() == SearchResultKind::action && result.usageKey())
        return result.usageKey()->toLower();
    // Two entries whose files differ by letter case alone are two applications.
    if (isDesktopApplicationRow(result))
        return result.fullPath();
    return result.fullPath().toLower();
}

void sortSearchResultsForDisplay(SearchResults &results) {
    std::stable_sort(results.begin(), results.end(), [](const SearchResult &a, const SearchResult &b) {
        const qint64 scoreA = a.relevanceScore().value_or(0);
        const qint64 scoreB = b.relevanceScore().value_or(0);
        if (scoreA != scoreB)
            return scoreA > scoreB;
        if (a.openCount() != b.openCount())
            return a.openCount() > b.openCount();
        return StringUtils::localizedCaseInsensitiveCompare(a.filename(), b.filename()) < 0;
    });
}

SearchResults filterSearchResultsForIncrementalQuery(const SearchResults &results,
                                                     const QString &normalizedQuery) {
    // An empty query keeps every row. Otherwise a row stays when the query is in its name, folder,
    // snippet or full path. For example, narrowing the preview of "fo" by "foo" keeps "Foobar.txt"
    // but drops "Form.pdf" unless its folder or path holds "foo".
    if (normalizedQuery.isEmpty())
        return results;
    // Compared in the form the search core matches in, so that a name stored decomposed stays in the
    // preview exactly when the core's answer will hold it; the rows themselves are kept as they are.
    const QString query = matchingForm(normalizedQuery);
    const auto contains = [&](const QString &text) { return matchingForm(text).contains(query); };
    SearchResults kept;
    for (const SearchResult &r : results) {
        // A row found through another of its names (which it does not carry) stays until the answer
        // comes: dropping it would blank the rows of a query typed letter by letter, one letter at a time.
        if (r.isOtherNameMatch() || contains(r.filename()) || contains(r.directory()) ||
            (r.snippet() && contains(*r.snippet())) || contains(r.fullPath()))
            kept.append(r);
    }
    return kept;
}

SearchResults deduplicatedSearchResults(const SearchResults &results) {
    SearchResults kept;
    kept.reserve(results.size());
    QSet<QString> seen;
    seen.reserve(results.size());
    // The first row with an identity wins, fields and all; a later duplicate is dropped even when
    // it carries a higher count.
    for (const SearchResult &r : results) {
        const QString identity = searchResultIdentity(r);
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        kept.append(r);
    }
    return kept;
}

SearchResults scoredSearchResultsForDisplay(const SearchResults &results, const QString &normalizedQuery,
                                            const ScoreProvider &scoreProvider) {
    SearchResults rows = deduplicatedSearchResults(results);
    // An empty query returns the de-duplicated rows in their incoming order, unscored.
    if (normalizedQuery.isEmpty())
        return rows;
    // A row that already has a score keeps it; only unscored rows ask the provider.
    for (SearchResult &r : rows)
        if (!r.relevanceScore())
            r = r.withRelevanceScore(scoreProvider(r));
    sortSearchResultsForDisplay(rows);
    return rows;
}

SearchResults searchResultsPromotingActivatedResult(const SearchResults &results,
                                                    const SearchResult &activatedResult,
                                                    const QString &normalizedQuery,
                                                    const ScoreProvider &scoreProvider) {
    if (normalizedQuery.isEmpty())
        return results;
    const QString activatedIdentity = searchResultIdentity(activatedResult);
    SearchResults rebuilt;
    rebuilt.reserve(results.size());
    for (const SearchResult &r : results) {
        SearchResultFields f = r.fields();
        // Every score is cleared, so every row is scored again by the provider, the activated one
        // with its new count and recent flag.
        f.relevanceScore.reset();
        if (searchResultIdentity(r) == activatedIdentity) {
            // The new count starts from the larger of the shown row's and the activated result's.
            // A shown count of 3 and an activated count of 5 give 6.
            const qint64 count = std::max(activatedResult.openCount(), r.openCount());
            // The largest count stays the largest rather than wrapping around.
            f.openCount = count == std::numeric_limits<qint64>::max() ? count : count + 1;
            f.isRecentActivation = true;
        }
        rebuilt.append(SearchResult(std::move(f)));
    }
    return scoredSearchResultsForDisplay(rebuilt, normalizedQuery, scoreProvider);
}

std::optional<SearchResults> storePromotedSearchResultsAfterActivation(
    const QString &query, const SearchResults &results, const SearchResult &activatedResult,
    IncrementalSearchResultCache &incrementalCache,
    PersistentQueryResultCacheStore &persistentQueryCacheStore,
    const std::function<QString(const QString &)> &cacheKeyProvider,
    const std::function<bool(const QString &)> &isCacheEligible,
    const std::function<qint64(const SearchResult &, const QString &)> &scoreProvider, Date now) {
    // Trimming and lowercasing make "  Foo " and "foo" one entry. Nothing is stored for an empty
    // query, an empty list or a query the eligibility check refuses. The panel's cache is keyed by
    // the normalised query itself, the persistent store by the key the provider derives from it.
    const QString normalizedQuery = StringUtils::trimmedWhitespaceAndNewlines(query).toLower();
    if (normalizedQuery.isEmpty() || results.isEmpty() || !isCacheEligible(normalizedQuery))
        return std::nullopt;
    const SearchResults promoted = searchResultsPromotingActivatedResult(
        results, activatedResult, normalizedQuery,
        [&](const SearchResult &row) { return scoreProvider(row, normalizedQuery); });
    incrementalCache.store(promoted, normalizedQuery);
    persistentQueryCacheStore.storeResults(promoted, cacheKeyProvider(normalizedQuery), now);
    return promoted;
}

} // namespace orvex
