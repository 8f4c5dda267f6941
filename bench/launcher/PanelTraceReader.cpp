/*
 * Tails a growing trace file and turns each complete space-separated line into one of four record
 * kinds: a list, a paint, a search or a Return. Records are kept in the order they were read, and
 * queries can be run over them. follow() picks the file and forgets all earlier records, and later
 * update() calls read only what was appended since the previous call. Text after the last newline
 * waits in partial_ until its line is finished. Every lookup scans the vectors from the front,
 * except lastList, which looks only at the newest list.
 */
#include "PanelTraceReader.h"

#include <QFileInfo>
#include <QUrl>

namespace orvex::bench {

void PanelTraceReader::follow(const QString &path) {
    path_ = path;
    // Starting at the current size skips every line written before follow(). A missing file starts
    // at 0, so a file created later is read from its first line.
    offset_ = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
    partial_.clear();
    lists_.clear();
    paints_.clear();
    searches_.clear();
    returns_.clear();
}

void PanelTraceReader::update() {
    QFile file(path_);
    // Reads nothing when the file cannot be opened or has not grown past offset_. A file cut
    // shorter than offset_ stays unread until it grows beyond that offset again.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= offset_)
        return;
    file.seek(offset_);
    const QByteArray bytes = file.readAll();
    offset_ += bytes.size();
    // Bytes after the last newline stay in partial_, so a line split across two update() calls is
    // parsed only once it is whole.
    partial_ += bytes;
    qsizetype end = 0;
    while ((end = partial_.indexOf('\n')) >= 0) {
        // Field 0 is the time in nanoseconds and field 1 the kind. For example, "1500 paint 7"
        // becomes a paint of list 7 at 1500 ns.
        const QList<QByteArray> fields = partial_.left(end).split(' ');
        partial_.remove(0, end + 1);
        if (fields.size() < 3)
            continue;
        // toLongLong gives 0 for text that is not a number, so such a line is kept with time point
        // zero rather than dropped.
        const MonotonicClock::time_point at{std::chrono::nanoseconds(fields.at(0).toLongLong())};
        if (fields.at(1) == "list" && fields.size() >= 6) {
            TracedList list;
            list.at = at;
            list.number = fields.at(2).toInt();
            list.preview = fields.at(3) == "preview";
            list.rows = fields.at(4).toInt();
            // The fingerprint is hexadecimal, so "ff" becomes 255.
            list.fingerprint = fields.at(5).toULongLong(nullptr, 16);
            // The query is an optional seventh field, percent-encoded so that spaces in it cannot
            // split the line.
            list.query = fields.size() > 6 ? QUrl::fromPercentEncoding(fields.at(6)) : QString();
            lists_.push_back(list);
        } else if (fields.at(1) == "paint") {
            paints_.push_back({at, fields.at(2).toInt()});
        } else if (fields.at(1) == "search" && fields.size() >= 4) {
            // For a search, field 2 is when it started and the line's own time is when it ended.
            const MonotonicClock::time_point start{std::chrono::nanoseconds(fields.at(2).toLongLong())};
            searches_.push_back({start, at, QUrl::fromPercentEncoding(fields.at(3))});
        } else if (fields.at(1) == "return") {
            // "return held MODE QUERY", "return acted MODE", "return dropped"
            returns_.push_back({at, QString::fromLatin1(fields.at(2)),
                                fields.size() > 4 ? QUrl::fromPercentEncoding(fields.at(4)) : QString()});
        }
    }
}

std::optional<TracedList> PanelTraceReader::lastList(MonotonicClock::time_point from) const {
    // Only the last list read is checked. If its time is before `from`, nothing is returned.
    if (lists_.empty() || lists_.back().at < from)
        return std::nullopt;
    return lists_.back();
}

std::optional<TracedList> PanelTraceReader::firstList(MonotonicClock::time_point from, bool preview,
                                                      const QString &query) const {
    for (const TracedList &list : lists_) {
        if (list.at >= from && list.preview == preview && list.query == query)
            return list;
    }
    return std::nullopt;
}

std::optional<TracedReturn> PanelTraceReader::firstReturn(const QString &what,
                                                          MonotonicClock::time_point from) const {
    for (const TracedReturn &key : returns_) {
        if (key.at >= from && key.what == what)
            return key;
    }
    return std::nullopt;
}

// Returns the first paint read for that list number, whatever its time.
std::optional<TracedPaint> PanelTraceReader::paintOf(int list) const {
    for (const TracedPaint &paint : paints_) {
        if (paint.list == list)
            return paint;
    }
    return std::nullopt;
}

std::optional<TracedSearch> PanelTraceReader::lastSearch(const QString &query,
                                                         MonotonicClock::time_point by) const {
    std::optional<TracedSearch> last;
    for (const TracedSearch &search : searches_) {
        // Each match overwrites `last`, so among the searches that ended by `by`, the one read
        // last wins.
        if (search.query == query && search.end <= by)
            last = search;
    }
    return last;
}

} // namespace orvex::bench
