/*
 * Builds the search keys of one walked list in a single pass per crawl. The constructor packs
 * every row's matching-form name into one buffer and its other names into a second, makes each
 * row's Key around a view into the first, and notes which rows repeat an earlier row's lowercased
 * path. Path lookups hash the lowercased path and confirm each candidate by comparing the path
 * itself, then turn to the repeated rows when the letter case must match exactly. Names are
 * ordered through a per-thread collator's sort keys, through lowercased ASCII names in the C
 * locale, or else through the shared localized comparison.
 */
#include "search/WalkedRowSearchKeys.h"

#include "platform/StringUtils.h"
#include "search/AppsSource.h"
#include "search/Ranking.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace orvex {

namespace {

// Set up as StringUtils::localizedCaseInsensitiveCompare sets up its collator, so that comparing two
// keys orders names exactly as that comparison does. Made per thread, with the locale of that moment.
struct FilenameCollator {
    QCollator collator;
    // The C locale compares without ICU, and its sort keys ignore the case setting.
    bool isCLocale;
};

const FilenameCollator &filenameCollator() {
    // One collator per thread, so concurrent searches never share one; it keeps the locale current
    // at its first use on that thread.
    thread_local const FilenameCollator state = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return FilenameCollator{c, c.locale().language() == QLocale::C};
    }();
    return state;
}

qsizetype basenameLength(const QString &filename, const QStringList &sortedSuffixes) {
    return matchingForm(searchableBasename(filename, sortedSuffixes)).size();
}

} // namespace

std::optional<QCollatorSortKey> WalkedRowSearchKeys::filenameSortKey(const QString &filename) {
    const FilenameCollator &state = filenameCollator();
    // No key is made in the C locale; compareFilenames then falls back to the lowercased name or
    // the full comparison.
    if (state.isCLocale)
        return std::nullopt;
    return state.collator.sortKey(filename);
}

int WalkedRowSearchKeys::compareFilenames(const QString &a, const Key &aKey, const QString &b,
                                          const Key &bKey) {
    // Both rows keyed: one sort-key comparison, with no collation work on the keystroke.
    if (aKey.filenameSortKey && bKey.filenameSortKey)
        return aKey.filenameSortKey->compare(*bKey.filenameSortKey);
    // Without sort keys the collator compares case-folded code units, which for ASCII names are the
    // lowercased ones.
    if (!aKey.filenameSortKey && !bKey.filenameSortKey && aKey.asciiFilename && bKey.asciiFilename &&
        filenameCollator().isCLocale)
        return aKey.lowercasedFilename.compare(bKey.lowercasedFilename);
    // The mixed cases, such as one key present and one absent, or a non-ASCII name in the C
    // locale, take the full localized comparison.
    return StringUtils::localizedCaseInsensitiveCompare(a, b);
}

WalkedRowSearchKeys::Key WalkedRowSearchKeys::keyOf(const SearchResult &row,
                                                    const QStringList &sortedSuffixes) {
    // The key owns its own matching-form name here; list keys instead pass a view into names_.
    return keyOf(row, sortedSuffixes, matchingForm(row.filename()));
}

WalkedRowSearchKeys::Key WalkedRowSearchKeys::keyOf(const SearchResult &row,
                                                    const QStringList &sortedSuffixes,
                                                    QString lowercasedFilename) {
    // asciiFilename is false as soon as one character is at or above 0x80, so "Café" (é is 0xE9)
    // is not ASCII; the identifier hash is always made from the lowercased identifier, and
    // usageIdentifierKeepsCase is changed later only by the constructor.
    return Key{.lowercasedFilename = std::move(lowercasedFilename),
               .basenameLength = basenameLength(row.filename(), sortedSuffixes),
               .filenameSortKey = filenameSortKey(row.filename()),
               .asciiFilename = std::all_of(row.filename().begin(), row.filename().end(),
                                            [](QChar c) { return c.unicode() < 0x80; }),
               .usageIdentifierHash = usageIdentifierHash(lowercasedUsageIdentifier(row))};
}

QString WalkedRowSearchKeys::lowercasedUsageIdentifier(const SearchResult &row) {
    // A row without a usage key and with the path "/Apps/Foo.app" gives "/apps/foo.app".
    return row.usageKey().value_or(row.fullPath()).toLower();
}

QString WalkedRowSearchKeys::usageIdentifier(const SearchResult &row, const Key &key) {
    return key.usageIdentifierKeepsCase ? row.usageKey().value_or(row.fullPath())
                                        : lowercasedUsageIdentifier(row);
}

WalkedRowSearchKeys::WalkedRowSearchKeys(SearchResults rows, const QStringList &sortedSuffixes,
                                         const QList<QStringList> &otherNames)
    : rows_(std::move(rows)), suffixes_(sortedSuffixes) {
    // Either no row has other names, or there is exactly one list per row, so an index into rows
    // also indexes otherNameRanges_.
    Q_ASSERT(otherNames.isEmpty() || otherNames.size() == rows_.size());
    if (!otherNames.isEmpty()) {
        otherNameRanges_.reserve(size_t(rows_.size()));
        for (const QStringList &names : otherNames) {
            const qsizetype start = otherNames_.size();
            for (const QString &name : names) {
                // The '\n' separator is neither letter nor number, so each name's start counts as
                // a word start in startsAnOtherNamesWord. Two names of 11 and 8 characters take a
                // range of length 20.
                if (otherNames_.size() > start)
                    otherNames_ += QLatin1Char('\n');
                otherNames_ += matchingForm(name);
            }
            // A row with no other names gets length 0, so otherNames(index) returns an empty view
            // for it.
            otherNameRanges_.emplace_back(start, otherNames_.size() - start);
        }
        otherNames_.squeeze();
    }
    // The names first: the buffer must not move once views into it are made.
    std::vector<qsizetype> nameStarts;
    // One entry more than the rows: row i's name ends where row i + 1's would start.
    nameStarts.reserve(size_t(rows_.size()) + 1);
    for (const SearchResult &row : std::as_const(rows_)) {
        nameStarts.push_back(names_.size());
        names_ += matchingForm(row.filename());
    }
    nameStarts.push_back(names_.size());
    names_.squeeze();

    keys_.reserve(size_t(rows_.size()));
    pathHashes_.reserve(rows_.size());
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        const SearchResult &row = rows_.at(i);
        // The lowercased path lives only while its row is keyed: an equal hash is checked against the
        // earlier row's path made again, which is rare.
        const QString path = row.fullPath().toLower();
        const qsizetype start = nameStarts[size_t(i)];
        // fromRawData copies nothing; the view stays valid only while names_ is neither changed
        // nor reallocated, which is why names_ is complete and squeezed before this loop.
        Key key = keyOf(row, suffixes_,
                        QString::fromRawData(names_.constData() + start, nameStarts[size_t(i) + 1] - start));
        const size_t hash = qHash(path);
        // From constFind the iteration runs over every entry with this hash and stops at the first
        // entry with a different one. Different paths can share a hash, so the paths themselves
        // are compared.
        for (auto it = pathHashes_.constFind(hash); it != pathHashes_.cend() && it.key() == hash; ++it) {
            if (rows_.at(it.value()).fullPath().toLower() == path) {
                key.repeatsEarlierPath = true;
                break;
            }
        }
        // A repeated row is never inserted, so pathHashes_ maps each lowercased path to its first
        // row only. If rows 3 and 7 share a path, the hash leads to 3 and row 7 goes into
        // repeatedPathRows_.
        if (key.repeatsEarlierPath)
            repeatedPathRows_.push_back(i);
        else
            pathHashes_.insert(hash, i);
        keys_.push_back(std::move(key));
    }
    // Only desktop entries can differ by case alone: the walks keep one row per lowercased path.
    const auto keepCase = [&](qsizetype i) {
        Key &key = keys_[size_t(i)];
        key.usageIdentifierKeepsCase = true;
        // The hash is made again because keyOf hashed the lowercased identifier.
        key.usageIdentifierHash = usageIdentifierHash(usageIdentifier(rows_.at(i), key));
    };
    for (const qsizetype i : repeatedPathRows_) {
        // Dereferencing is sound: the row was marked repeated only after an earlier row with the
        // same lowercased path was found in pathHashes_.
        const qsizetype first = *indexOfPath(rows_.at(i).fullPath().toLower());
        // Only two desktop application rows whose paths differ in case are counted apart. Rows
        // with identical paths keep the shared lowercased identifier. Calling keepCase again on
        // the same first row changes nothing.
        if (isDesktopApplicationRow(rows_.at(i)) && isDesktopApplicationRow(rows_.at(first)) &&
            rows_.at(i).fullPath() != rows_.at(first).fullPath()) {
            keepCase(first);
            keepCase(i);
        }
    }
}

std::optional<qsizetype> WalkedRowSearchKeys::indexOfPath(const QString &lowercasedFullPath) const {
    const size_t hash = qHash(lowercasedFullPath);
    for (auto it = pathHashes_.constFind(hash); it != pathHashes_.cend() && it.key() == hash; ++it) {
        if (rows_.at(it.value()).fullPath().toLower() == lowercasedFullPath)
            return it.value();
    }
    return std::nullopt;
}

std::optional<qsizetype> WalkedRowSearchKeys::indexOfExactPath(const QString &fullPath) const {
    const std::optional<qsizetype> first = indexOfPath(fullPath.toLower());
    // The fast path: no row has the path, or the first row of that path already matches it
    // exactly.
    if (!first || rows_.at(*first).fullPath() == fullPath)
        return first;
    // Otherwise only the repeated rows can still hold the exact spelling.
    for (const qsizetype i : repeatedPathRows_)
        if (rows_.at(i).fullPath() == fullPath)
            return i;
    return std::nullopt;
}

bool WalkedRowSearchKeys::startsAnOtherNamesWord(QStringView otherNames, const QStringMatcher &matcher) {
    // Every occurrence is tried, because the first can sit inside a word. For "net" in
    // "internet\nnet tools", the hit at 5 follows 'r', but the hit at 9 follows '\n', so the
    // result is true.
    for (qsizetype at = matcher.indexIn(otherNames); at >= 0; at = matcher.indexIn(otherNames, at + 1)) {
        if (at == 0 || !otherNames.at(at - 1).isLetterOrNumber())
            return true;
    }
    return false;
}

} // namespace orvex
