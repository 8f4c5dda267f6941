/*
 * Looks up how often the user opened a row. The constructor hashes every stored identifier, so a
 * walked row with no learned count is settled by one set lookup. Any other row checks each of its
 * lookup identifiers, lowercased, and keeps the highest count.
 */
#include "search/LearnedOpenCounts.h"

#include "search/WalkedRowSearchKeys.h"

#include <algorithm>

namespace orvex {

LearnedOpenCounts::LearnedOpenCounts(QHash<QString, qint64> counts) : counts_(std::move(counts)) {
    identifierHashes_.reserve(counts_.size());
    for (auto it = counts_.cbegin(); it != counts_.cend(); ++it)
        identifierHashes_.insert(WalkedRowSearchKeys::usageIdentifierHash(it.key()));
}

// The result is never below databaseOpenCount: a database count of 2 and a stored 7 under the
// row's path give 7.
qint64 LearnedOpenCounts::count(const SearchResult &row, qint64 databaseOpenCount) const {
    qint64 count = databaseOpenCount;
    for (const QString &identifier : usageLookupIdentifiers(row))
        count = std::max(count, counts_.value(identifier.toLower(), 0));
    return count;
}

qint64 LearnedOpenCounts::countOfWalkedRow(const SearchResult &row,
                                           const WalkedRowSearchKeys::Key &key) const {
    // A matching hash may still be a collision, so the identifier is made and looked up; the row's
    // own count is floored at zero.
    if (!identifierHashes_.contains(key.usageIdentifierHash))
        return std::max<qint64>(row.openCount(), 0);
    return std::max(row.openCount(), counts_.value(WalkedRowSearchKeys::usageIdentifier(row, key), 0));
}

QStringList LearnedOpenCounts::usageLookupIdentifiers(const SearchResult &row) {
    QStringList candidates{row.usageKey().value_or(row.fullPath())};
    if (row.action() == SearchResultAction::openNotionPage) {
        if (row.actionURLString())
            candidates.append(*row.actionURLString());
        if (row.fallbackActionURLString())
            candidates.append(*row.fallbackActionURLString());
    }
    QStringList identifiers;
    QSet<QString> seen;
    // Only the duplicate test ignores case; each identifier keeps the case of its first
    // occurrence.
    for (const QString &candidate : std::as_const(candidates)) {
        const QString lowered = candidate.toLower();
        if (seen.contains(lowered))
            continue;
        seen.insert(lowered);
        identifiers.append(candidate);
    }
    return identifiers;
}

} // namespace orvex
