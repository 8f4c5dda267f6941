#include "search/WalkedListSource.h"

#include "search/LearnedOpenCounts.h"
#include "search/Ranking.h"
#include "search/SearchContext.h"

#include <QSet>
#include <QStringMatcher>

#include <algorithm>
#include <vector>

namespace orvex {

WalkedListSnapshot::WalkedListSnapshot(WalkedRows walked, const QStringList &basenameSuffixes)
    : rows_(std::move(walked.rows)), otherNames_(std::move(walked.otherNames)),
      keys_(std::make_shared<const WalkedRowSearchKeys>(rows_, basenameSuffixes, otherNames_)) {}

std::shared_ptr<const WalkedRowSearchKeys>
WalkedListSnapshot::keys(const QStringList &basenameSuffixes) const {
    std::lock_guard guard(keysMutex_);
    if (keys_->suffixes() != basenameSuffixes)
        keys_ = std::make_shared<const WalkedRowSearchKeys>(rows_, basenameSuffixes, otherNames_);
    return keys_;
}

QString WalkedListSnapshot::usageIdentifier(const SearchResult &row) const {
    // Paths do not depend on the suffixes: whichever keys are there know them.
    std::shared_ptr<const WalkedRowSearchKeys> current;
    {
        std::lock_guard guard(keysMutex_);
        current = keys_;
    }
    const std::optional<qsizetype> index = current->indexOfExactPath(row.fullPath());
    return index ? WalkedRowSearchKeys::usageIdentifier(row, current->key(*index))
                 : WalkedRowSearchKeys::lowercasedUsageIdentifier(row);
}

WalkedListSource::WalkedListSource(QString id, double timeToLive,
                                   std::function<QStringList()> basenameSuffixes)
    : id_(std::move(id)), timeToLive_(timeToLive), basenameSuffixes_(std::move(basenameSuffixes)) {
    Q_ASSERT(basenameSuffixes_);
}

std::shared_ptr<const SourceSnapshot> WalkedListSource::initialSnapshot() const {
    return std::make_shared<const WalkedListSnapshot>(WalkedRows{}, QStringList{});
}

std::shared_ptr<const WalkedListSnapshot> WalkedListSource::snapshotOf(WalkedRows walked) const {
    return std::make_shared<const WalkedListSnapshot>(std::move(walked), basenameSuffixes_());
}

std::shared_ptr<const SourceSnapshot> WalkedListSource::crawl(const std::atomic<bool> &cancelled) const {
    WalkedRows walked = walk(cancelled);
    // A cancelled crawl is never installed: its keys would be made for nothing.
    if (cancelled.load())
        return initialSnapshot();
    return snapshotOf(std::move(walked));
}

SearchResults WalkedListSource::match(const SourceSnapshot &snapshot, const SearchContext &context) const {
    const auto &walked = dynamic_cast<const WalkedListSnapshot &>(snapshot);
    return matchRows(*walked.keys(context.basenameSuffixes()), skipsRepeatedPaths(), pinnedRows(context),
                     matchingForm(context.query()), context);
}

SearchResults WalkedListSource::matchRows(const WalkedRowSearchKeys &keys, bool skipRepeatedPaths,
                                          const SearchResults &pinned, const QString &matchingQuery,
                                          const SearchContext &context) {
    const QString &q = matchingQuery;
    const SearchResults &rows = keys.rows();

    // Pinned rows follow the list's rows; one whose path the list (or an earlier pinned row) has is dropped.
    std::vector<WalkedRowSearchKeys::Key> pinnedKeys;
    SearchResults pinnedRows;
    QSet<QString> pinnedPaths;
    for (const SearchResult &row : pinned) {
        const QString path = row.fullPath().toLower();
        if (pinnedPaths.contains(path) || keys.containsPath(path))
            continue;
        pinnedPaths.insert(path);
        pinnedRows.append(row);
        pinnedKeys.push_back(WalkedRowSearchKeys::keyOf(row, keys.suffixes()));
    }

    // The rows whose name holds the query, with their tier. The searchable basename is a prefix of the
    // lowercased name: the name test covers it, and its length tells equality and prefix. The rows that
    // meet the query only through another of their names come below all of them while they were never
    // opened; once opened they join the rows that hold the query inside their names, ordered by their
    // counts as those are (scoring lifts them by what the user opens, as any row).
    enum Tier { exact, prefix, other, otherName };
    struct Match {
        qsizetype order; // position among the list's rows, then the pinned rows
        Tier tier;
        bool byOtherName;
    };
    std::vector<Match> matches;
    qsizetype tierCounts[4] = {0, 0, 0, 0};
    const LearnedOpenCounts *learned = context.learnedOpenCounts();
    const auto openCountOf = [&](const SearchResult &row, const WalkedRowSearchKeys::Key &key) {
        if (row.kind() == SearchResultKind::action || row.databaseID())
            return row.openCount();
        // Only Notion rows are counted under more than one identifier.
        if (row.action() == SearchResultAction::openNotionPage)
            return context.learnedOpenCount(row, row.openCount());
        return learned ? learned->countOfWalkedRow(row, key) : std::max<qint64>(row.openCount(), 0);
    };
    // One matcher for every row: QString::contains would build its search tables again for each name.
    // A single character is found faster by a plain scan.
    const QStringMatcher matcher(q);
    const auto contains = [&](const QString &name) {
        return q.size() == 1 ? name.contains(q.front()) : matcher.indexIn(name) >= 0;
    };
    const auto match = [&](qsizetype order, const WalkedRowSearchKeys::Key &key, QStringView otherNames) {
        if (!contains(key.lowercasedFilename)) {
            // Only the list's rows have other names, never a pinned one.
            if (!otherNames.isEmpty() && WalkedRowSearchKeys::startsAnOtherNamesWord(otherNames, matcher)) {
                const Tier tier = openCountOf(rows.at(order), key) > 0 ? other : otherName;
                matches.push_back({order, tier, true});
                ++tierCounts[tier];
            }
            return;
        }
        Tier tier = other;
        if (key.lowercasedFilename.startsWith(q) && key.basenameLength >= q.size())
            tier = key.basenameLength == q.size() ? exact : prefix;
        matches.push_back({order, tier, false});
        ++tierCounts[tier];
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if ((i & 1023) == 0 && context.isSuperseded())
            return {};
        const WalkedRowSearchKeys::Key &key = keys.key(i);
        if (!skipRepeatedPaths || !key.repeatsEarlierPath)
            match(i, key, keys.otherNames(i));
    }
    for (qsizetype i = 0; i < pinnedRows.size(); ++i)
        match(rows.size() + i, pinnedKeys[size_t(i)], {});

    // The tier comes first in the order, so once the better tiers fill the kept rows the worse ones can
    // be left out before their learned counts are looked up.
    int lastTier = otherName;
    for (int tier = exact, total = 0; tier <= otherName; ++tier) {
        total += int(tierCounts[tier]);
        if (total >= maxRows) {
            lastTier = tier;
            break;
        }
    }
    struct Candidate {
        qsizetype order;
        Tier tier;
        bool byOtherName;
        qint64 openCount;
        const SearchResult *row;
        const WalkedRowSearchKeys::Key *key;
    };
    std::vector<Candidate> kept;
    for (const Match &m : matches) {
        if (m.tier > lastTier)
            continue;
        const bool pinnedRow = m.order >= rows.size();
        const SearchResult &row = pinnedRow ? pinnedRows.at(m.order - rows.size()) : rows.at(m.order);
        const WalkedRowSearchKeys::Key &key =
            pinnedRow ? pinnedKeys[size_t(m.order - rows.size())] : keys.key(m.order);
        kept.push_back({m.order, m.tier, m.byOtherName, openCountOf(row, key), &row, &key});
    }

    // Exact basenames, then prefixes, then the most opened, then by name; equal rows keep their order.
    // Only the first rows are wanted, so they are selected rather than the whole list sorted.
    const auto before = [](const Candidate &a, const Candidate &b) {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        if (a.openCount != b.openCount)
            return a.openCount > b.openCount;
        // As often opened, the name's match scores above another name's.
        if (a.byOtherName != b.byOtherName)
            return b.byOtherName;
        if (const int c =
                WalkedRowSearchKeys::compareFilenames(a.row->filename(), *a.key, b.row->filename(), *b.key);
            c != 0)
            return c < 0;
        return a.order < b.order;
    };
    const size_t count = std::min<size_t>(kept.size(), size_t(maxRows));
    std::partial_sort(kept.begin(), kept.begin() + qsizetype(count), kept.end(), before);
    SearchResults result;
    result.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) {
        const Candidate &c = kept[i];
        SearchResult row = c.openCount == c.row->openCount() ? *c.row : c.row->withOpenCount(c.openCount);
        result.append(c.byOtherName ? row.withOtherNameMatch() : std::move(row));
    }
    return result;
}

} // namespace orvex
