// The search core's figures on a synthetic home, each shown against its floor or peer from the same run:
//   cold search by query length, the index statements and the rest apart, against the same two SQL
//   statements run alone through SQLite on the same file; warm search (a query-cache hit); a typing
//   burst (one search per keystroke, 50 ms apart, each on its own worker as the panel runs them);
//   one full crawl against `find` over the same tree; peak resident memory; very long queries.
//
//   SearchCoreBench [--size small|large] [--seed N] [--root DIR] [--word WORD]
//                   [--sections crawl,burst,warm,cold,deadline,long] [--quick] [--callgrind-out FILE]
//
// The home is generated on first use (by GenerateSyntheticHome, in its own process so that its memory
// does not count) into DIR, by default /tmp/orvex-bench/<size>-<seed>.
//
// Under callgrind (valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='orvex::IndexQuery::run(*' --callgrind-out-file=FILE ... --callgrind-out FILE) every
// measured step runs once with collection on and is dumped under its own label, and the instruction
// counts are printed at the end: figures that the other work on a shared machine cannot disturb.
// Callgrind collects per thread: the index's statements run on a thread of their own, which the
// --toggle-collect option counts while it runs them. Valgrind runs them some fifty times slower, so
// there the manager waits for them up to an hour instead of the launcher's one second: the index part
// is counted whole, and its answers are cached, so that the warm hit is one.
#include "fixtures/IndexDatabaseBuilder.h"
#include "fixtures/SyntheticHome.h"
#include "platform/AllocatorPolicy.h"
#include "platform/UserDefaults.h"
#include "search/AppsSource.h"
#include "search/Database.h"
#include "search/FoldersSource.h"
#include "search/PersistentQueryResultCacheStore.h"
#include "search/SearchRankingSettings.h"
#include "search/ShortcutFilesSource.h"
#include "sources/StandardSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ORVEX_HAVE_CALLGRIND 1
#else
#define ORVEX_HAVE_CALLGRIND 0
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using namespace orvex;
using namespace orvex::test;
using SteadyClock = std::chrono::steady_clock;

namespace {

// ---- Options ----

struct Options {
    // The defaults give a large home with seed 42 and all six named sections; quick mode is off
    // and no callgrind output file is named.
    QString sizeName = QStringLiteral("large");
    quint64 seed = 42;
    QString root;
    QString word;
    // has() also asks for "persistent", which is not in this default list, so the persistent-cache
    // section runs by default only because "cold" asks for it too.
    QStringList sections = {QStringLiteral("crawl"), QStringLiteral("cold"),     QStringLiteral("warm"),
                            QStringLiteral("burst"), QStringLiteral("deadline"), QStringLiteral("long")};
    bool quick = false;
    QString callgrindOut;

    // An exact match against the parsed names: with "--sections cold,warm", has("cold") is true
    // and has("crawl") is false.
    bool has(const char *section) const { return sections.contains(QLatin1String(section)); }
};

// Any argument it does not know, or a value flag given as the last argument, makes the whole parse
// fail, and main then prints the usage and exits with 2.
std::optional<Options> parseOptions(const QStringList &arguments) {
    Options o;
    // Index 0 is the program's own path, as QCoreApplication::arguments() gives it, so parsing
    // starts at 1.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // Only a flag with a following argument may take one; "--seed" as the last argument falls
        // through to the final else and fails the parse.
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--size") && hasValue)
            o.sizeName = arguments.at(++i);
        else if (a == QLatin1String("--seed") && hasValue)
            o.seed = arguments.at(++i).toULongLong();
        else if (a == QLatin1String("--root") && hasValue)
            o.root = arguments.at(++i);
        else if (a == QLatin1String("--word") && hasValue)
            o.word = arguments.at(++i);
        else if (a == QLatin1String("--sections") && hasValue)
            o.sections = arguments.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (a == QLatin1String("--quick"))
            o.quick = true;
        else if (a == QLatin1String("--callgrind-out") && hasValue)
            o.callgrindOut = arguments.at(++i);
        else
            return std::nullopt;
    }
    // An unknown size name fails the parse here, so ensureHome's later dereference of named()
    // always has a value.
    if (!SyntheticHomeSize::named(o.sizeName))
        return std::nullopt;
    // The root depends only on size and seed, so a second run with the same pair finds the home
    // generated earlier; for example, size large and seed 42 give /tmp/orvex-bench/large-42.
    if (o.root.isEmpty())
        o.root = QStringLiteral("/tmp/orvex-bench/%1-%2").arg(o.sizeName).arg(o.seed);
    // Without --word, queries are prefixes of the first of the synthetic home's frequent words.
    if (o.word.isEmpty())
        o.word = SyntheticHome::frequentWords().first();
    return o;
}

// ---- Measuring ----

double millisecondsSince(SteadyClock::time_point start) {
    // Floating milliseconds, so runs far under a millisecond stay distinguishable; callers
    // multiply by 1000 for microseconds.
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Figures of one measured series; count is the number of samples behind them, and all fields stay
// zero for an empty series.
struct Stats {
    double median = 0;
    double p99 = 0;
    double min = 0;
    int count = 0;
};

// Nearest-rank percentiles; with fewer than a hundred samples the p99 is the slowest one.
Stats statsOf(std::vector<double> samples) {
    // An empty series answers all zeros, so a ratio such as crawl/find divides by zero and prints
    // inf or nan instead of failing.
    Stats s;
    if (samples.empty())
        return s;
    // The samples arrive by value, so sorting them leaves the caller's vector as it was.
    std::sort(samples.begin(), samples.end());
    // Nearest rank: for p = 0.99 and 7 samples, ceil(6.93) = 7, which is index 6, the slowest
    // sample; the r == 0 guard keeps a tiny p from stepping to index -1.
    const auto rank = [&](double p) {
        const size_t r = size_t(std::ceil(p * double(samples.size())));
        return samples[std::min(samples.size() - 1, r == 0 ? 0 : r - 1)];
    };
    // An odd count takes the middle sample; an even count averages the two middle ones, so for {1,
    // 2, 4, 9} the median is 3.
    s.median = samples.size() % 2 ? samples[samples.size() / 2]
                                  : (samples[samples.size() / 2 - 1] + samples[samples.size() / 2]) / 2;
    s.p99 = rank(0.99);
    s.min = samples.front();
    s.count = int(samples.size());
    return s;
}

// The index deadline of the managers measured under callgrind (see the top of this file).
constexpr std::chrono::hours callgrindIndexSearchDeadline{1};

// RUNNING_ON_VALGRIND is nonzero under any valgrind tool; main also requires --callgrind-out
// before it takes the instruction-count road.
bool underCallgrind() {
#if ORVEX_HAVE_CALLGRIND
    return RUNNING_ON_VALGRIND;
#else
    return false;
#endif
}

// Runs `work` once with callgrind collecting and dumps the counts under `label`.
void collectOnce(const QString &label, const std::function<void()> &work) {
#if ORVEX_HAVE_CALLGRIND
    // The label's UTF-8 bytes are kept in a local that lives until after the dump, which reads
    // them as a C string.
    const QByteArray name = label.toUtf8();
    // Zeroing first keeps counts from earlier collected steps out of this dump, so each label
    // holds only its own work.
    CALLGRIND_ZERO_STATS;
    // With --collect-atstart=no, collection is off outside these toggles, so only the work between
    // them, plus whatever --toggle-collect adds, is counted.
    CALLGRIND_TOGGLE_COLLECT;
    work();
    CALLGRIND_TOGGLE_COLLECT;
    // Each dump becomes a file next to the output file, with a numeric suffix; readCallgrindDumps
    // finds these files by that prefix.
    CALLGRIND_DUMP_STATS_AT(name.constData());
#else
    Q_UNUSED(label);
    work();
#endif
}

// The instruction count of every dump, by label: "desc: Trigger: Client Request: LABEL" and "totals: N".
std::map<QString, qint64> readCallgrindDumps(const QString &outFile) {
    // Labels map to counts; a label dumped twice keeps the count of whichever file is read last.
    std::map<QString, qint64> counts;
    const QFileInfo base(outFile);
    const QStringList files =
        QDir(base.absolutePath()).entryList({base.fileName() + QStringLiteral(".*")}, QDir::Files);
    for (const QString &name : files) {
        QFile file(base.absolutePath() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString label;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            // The prefix is 31 characters long ("desc:"=5, then " Trigger:" to 14, " Client" to
            // 21, " Request:" to 30, plus a space), so mid(31) is exactly the label.
            if (line.startsWith(QLatin1String("desc: Trigger: Client Request: ")))
                label = line.mid(31);
            else if ((line.startsWith(QLatin1String("totals: ")) ||
                      line.startsWith(QLatin1String("summary: "))) &&
                     !label.isEmpty())
                counts[label] = line.section(QLatin1Char(' '), 1, 1).toLongLong();
        }
    }
    return counts;
}

// Answers the rest of the first /proc/self/status line that starts with `field`, trimmed; it
// answers an empty string when the file cannot be opened or the field is absent.
QString readStatusField(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return QString::fromLatin1(line.mid(qstrlen(field))).trimmed();
    }
    return {};
}

double statusMegabytes(const char *field) {
    return readStatusField(field).section(QLatin1Char(' '), 0, 0).toDouble() / 1024.0;
}

// ---- The floor: the index's two statements alone ----

class FloorConnection {
public:
    explicit FloorConnection(const QString &path) {
        // The file is opened read-write on a connection of this object's own, separate from the
        // manager's. The result code is not checked, so a failed open shows up as -1 row counts
        // from step().
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    }
    // sqlite3_close_v2 accepts a null handle, so an object whose open never set db_ still closes
    // without harm.
    ~FloorConnection() { sqlite3_close_v2(db_); }

    // The row counts of the two statements; -1 in either means that statement failed to prepare.
    struct Rows {
        int like = 0;
        int fts = 0;
    };

    // Prepares, binds and steps both statements, touching every column as the index reader does.
    Rows run(const QString &query) {
        Rows rows;
        // The LIKE pattern is the lowercased query wrapped in wildcards, so "Rep" becomes "%rep%".
        const QByteArray pattern = (QLatin1Char('%') + query.toLower() + QLatin1Char('%')).toUtf8();
        // The LIKE statement has four placeholders, and all four are bound to the same pattern.
        rows.like = step(IndexedFilesSource::likeStatementText(), {pattern, pattern, pattern, pattern});
        // When fullTextQuery answers nothing for this query, the full-text statement is not run
        // and fts stays 0.
        if (const auto fts = IndexedFilesSource::fullTextQuery(query))
            rows.fts = step(IndexedFilesSource::fullTextStatementText(), {pattern, fts->toUtf8()});
        return rows;
    }

private:
    int step(const QByteArray &sql, const QList<QByteArray> &bindings) {
        sqlite3_stmt *statement = nullptr;
        // Each call prepares afresh, so the floor includes the preparation cost, as step()'s
        // comment says the index reader pays it.
        if (sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            return -1;
        // SQLite parameters are numbered from 1; SQLITE_TRANSIENT makes SQLite copy each value, so
        // the QByteArrays need not outlive the bind.
        for (int i = 0; i < bindings.size(); ++i)
            sqlite3_bind_text(statement, i + 1, bindings.at(i).constData(), int(bindings.at(i).size()),
                              SQLITE_TRANSIENT);
        int count = 0;
        qint64 sink = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Reading columns 0 and 3 as integers and 1, 2 and 4 as text mirrors the reader's
            // column use; folding them into `sink` keeps the reads from being discarded as unused.
            sink += sqlite3_column_int64(statement, 0) + sqlite3_column_int64(statement, 3);
            for (int column : {1, 2, 4}) {
                // A NULL text column gives a null pointer and adds nothing.
                if (const unsigned char *text = sqlite3_column_text(statement, column))
                    sink += text[0] + sqlite3_column_bytes(statement, column);
            }
            ++count;
        }
        // Any stop other than SQLITE_ROW ends the loop, so an error mid-scan shows as a shorter
        // count rather than a failure.
        sqlite3_finalize(statement);
        // sink_ is never read back; it only accumulates, so the work that produced it has an
        // observable result.
        sink_ += sink;
        return count;
    }

    sqlite3 *db_ = nullptr;
    qint64 sink_ = 0;
};

// ---- The manager over the home ----

// The folder names the crawl skips, as the manager has them.
QSet<QString> excludedFolderNames() {
    // Crawled folders with these names are skipped by both the folder and the shortcut walk in
    // crawl().
    return {QStringLiteral("library"), QStringLiteral(".git"),         QStringLiteral(".svn"),
            QStringLiteral(".hg"),     QStringLiteral("node_modules"), QStringLiteral(".next"),
            QStringLiteral(".turbo"),  QStringLiteral(".cache"),       QStringLiteral(".pnpm-store"),
            QStringLiteral("dist"),    QStringLiteral("build"),        QStringLiteral("target"),
            QStringLiteral("coverage")};
}

DatabaseManagerConfiguration managerConfiguration(const QString &home, UserDefaults *defaults,
                                                  const QString &scratch) {
    DatabaseManagerConfiguration c;
    c.homePath = home;
    c.databasePath = SyntheticHome::databasePath(home);
    c.appSearchRoots = SyntheticHome::appSearchRoots(home);
    c.folderSearchRoots = {home};
    c.shortcutSearchRoots = SyntheticHome::shortcutSearchRoots(home);
    c.pinnedFolderPaths = {home + QStringLiteral("/Documents")};
    // With background refresh off, the source caches fill only when main calls
    // refreshSourceCachesNow, so that cost is timed on its own.
    c.backgroundRefreshEnabled = false;
    c.defaults = defaults;
    c.runningUnitTests = false;
    // Every feature as in the launcher; the outside world answers nothing quickly.
    c.recentActivationsEnabled = true;
    c.persistentQueryResultCacheEnabled = true;
    StandardSourcesConfiguration sources;
    // Both paths sit under the scratch folder under names the code never creates, so the sources
    // that would read extensions or run osascript find nothing there.
    sources.systemSettingsExtensionsRoot = scratch + QStringLiteral("/no-extensions");
    sources.osascriptPath = scratch + QStringLiteral("/no-osascript");
    sources.isBrowserRunning = [](const QString &) { return false; };
    // Port 9 on the loopback address, so any request to this base URL stays on this machine.
    sources.notionBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    c.makeSources = standardSources(sources);
    return c;
}

struct WalkCounts {
    qsizetype apps = 0;
    qsizetype folders = 0;
    qsizetype shortcuts = 0;
};

// One full crawl as the refresh makes it: the three walks one after another on one thread.
WalkCounts crawl(const QString &home, const QSet<QString> &shortcutExtensions) {
    // Depth limits are 5 for folders and 6 for shortcuts; the walks run one after another, and
    // only their result sizes are kept.
    const QSet<QString> excluded = excludedFolderNames();
    WalkCounts counts;
    counts.apps = discoverAppBundles(SyntheticHome::appSearchRoots(home)).size();
    counts.folders = discoverFolders({home}, 5, excluded).size();
    counts.shortcuts =
        discoverShortcuts(SyntheticHome::shortcutSearchRoots(home), 6, excluded, shortcutExtensions).size();
    return counts;
}

// Times the whole `find HOME` process, start-up included, until it exits; waitForFinished(-1)
// waits with no time limit.
double runFind(const QString &home) {
    QProcess find;
    // Output goes to the null device, so the terminal's cost is not in the figure and nothing
    // piles up in a pipe.
    find.setStandardOutputFile(QProcess::nullDevice());
    const auto start = SteadyClock::now();
    find.start(QStringLiteral("find"), {home});
    find.waitForFinished(-1);
    return millisecondsSince(start);
}

// ---- Report ----

struct Target {
    QString what;
    QString figure;
    bool met = false;
};
// Filled by the sections in the order they run and printed once at the end of main as met or
// MISSED.
std::vector<Target> targets;

void addTarget(const QString &what, const QString &figure, bool met) {
    targets.push_back({what, figure, met});
}

void printHeading(const char *text) {
    std::printf("\n== %s\n", text);
}

QString machineLine() {
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    QString model;
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : cpuinfo.readAll().split('\n')) {
            // Only the first "model name" line is used; on machines whose cpuinfo lacks one, the
            // line says "unknown CPU".
            if (line.startsWith("model name")) {
                model = QString::fromLatin1(line.mid(line.indexOf(':') + 1)).trimmed();
                break;
            }
        }
    }
    double load = 0;
    // The first field of /proc/loadavg is the one-minute load average; if it cannot be read, the
    // machine line shows load 0.0.
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return QStringLiteral("%1, %2 cores, %3, SQLite %4, Qt %5, load %6")
        .arg(model.isEmpty() ? QStringLiteral("unknown CPU") : model)
        .arg(QThread::idealThreadCount())
        .arg(QSysInfo::prettyProductName())
        .arg(QString::fromLatin1(sqlite3_libversion()))
        .arg(QString::fromLatin1(qVersion()))
        .arg(load, 0, 'f', 1);
}

// ---- Sections ----

void crawlSection(const Options &options, const QString &home, const QSet<QString> &shortcutExtensions) {
    printHeading("Crawl: the three walks on one thread against `find HOME` (wall time)");
    runFind(home); // both read the same warm directory cache
    WalkCounts counts = crawl(home, shortcutExtensions);
    std::vector<double> walks;
    std::vector<double> finds;
    // Crawl and find alternate within each repetition, so a slow moment on the machine tends to
    // touch both series rather than one.
    const int repetitions = options.quick ? 3 : 7;
    for (int i = 0; i < repetitions; ++i) {
        finds.push_back(runFind(home));
        const auto start = SteadyClock::now();
        counts = crawl(home, shortcutExtensions);
        walks.push_back(millisecondsSince(start));
    }
    const Stats w = statsOf(walks);
    const Stats f = statsOf(finds);
    std::printf("walks: %lld apps, %lld folders, %lld shortcuts\n", qint64(counts.apps),
                qint64(counts.folders), qint64(counts.shortcuts));
    std::printf("%-24s %10s %10s %10s\n", "", "median ms", "p99 ms", "min ms");
    std::printf("%-24s %10.1f %10.1f %10.1f\n", "crawl (3 walks)", w.median, w.p99, w.min);
    std::printf("%-24s %10.1f %10.1f %10.1f\n", "find HOME", f.median, f.p99, f.min);
    // The target compares medians: for example, crawl 30 ms and find 24 ms give 1.25x, which is
    // met against the 1.5 limit.
    const double ratio = w.median / f.median;
    std::printf("crawl / find: %.2fx (medians), %.2fx (minimums)\n", ratio, w.min / f.min);
    addTarget(QStringLiteral("crawl within 1.5x of find"), QStringLiteral("%1x").arg(ratio, 0, 'f', 2),
              ratio <= 1.5);
}

// The persistent query cache filled to its 120 entries, as a launcher in use has it; then the cost of
// one more answer written on the search road.
void persistentCacheSection(const Options &options, DatabaseManager &manager, UserDefaults &defaults,
                            bool report = true) {
    // The store is looked up by the manager's usage store key plus ".queryResults" in the same
    // defaults the manager writes, so prefilling here fills the cache the manager uses.
    const auto store = PersistentQueryResultCacheStoreRegistry::store(
        manager.configuration().usageStoreKey + QStringLiteral(".queryResults"), defaults);
    const SearchResults rows = manager.searchFresh(options.word);
    // Each prefill key is distinct, so all maxEntries() entries are separate answers that share
    // the same rows.
    for (int i = 0; i < int(store->maxEntries()); ++i)
        store->storeResults(rows, QStringLiteral("prefill %1|").arg(i), manager.clock().now());
    if (!report)
        return;
    printHeading("Persistent query cache: one answer stored with the cache full (wall time in ms)");
    std::vector<double> samples;
    // Probe keys are also distinct and new, so every timed store writes into a cache that is
    // already full rather than overwriting one of its own keys.
    for (int i = 0; i < (options.quick ? 20 : 100); ++i) {
        const auto start = SteadyClock::now();
        store->storeResults(rows, QStringLiteral("probe %1|").arg(i), manager.clock().now());
        samples.push_back(millisecondsSince(start));
    }
    const Stats s = statsOf(samples);
    // The payload is the stored byte size under the store's key in the defaults, read after the
    // probes, in kilobytes.
    std::printf("storeResults of %lld rows: median %.3f ms, p99 %.3f ms (payload %.1f KB)\n",
                qint64(rows.size()), s.median, s.p99,
                double(defaults.dataValue(store->storeKey()).value_or(QByteArray()).size()) / 1024);
}

// What reading the index on a thread and connection of its own, waited for up to a deadline, costs
// a search: on a ten-file index the statements take microseconds, so the hand-over dominates. The
// floor runs the same statements on the caller's thread and connection.
// A ten-file index under `scratch`; answers its path.
QString makeSmallIndex(const QString &scratch) {
    // The index lives in a folder of its own under scratch, and that folder serves as the
    // manager's home in both deadline sections.
    const QString home = scratch + QStringLiteral("/small-index");
    const QString path = home + QStringLiteral("/index.db");
    QDir().mkpath(home);
    {
        test::IndexDatabaseBuilder builder(path);
        QList<test::IndexedFile> files;
        // Ten files, all under /docs, whose names and contents contain "note", so "note" matches
        // rows and "nothing" serves as the no-match query.
        for (int i = 1; i <= 10; ++i)
            files.append({.id = i,
                          .filename = QStringLiteral("note %1.txt").arg(i),
                          .directory = QStringLiteral("/docs"),
                          .indexedAt = i,
                          .content = QStringLiteral("a short note number %1").arg(i)});
        builder.addFiles(files);
    }
    return path;
}

void deadlineSection(const Options &options, const QString &scratch) {
    printHeading("Index deadline: statements on their own thread, against the caller's (wall time in us)");
    const QString path = makeSmallIndex(scratch);
    UserDefaults defaults;
    // The configuration is built for the small folder, and then databasePath is pointed at the
    // file the builder wrote.
    DatabaseManagerConfiguration c = managerConfiguration(QFileInfo(path).path(), &defaults, scratch);
    c.databasePath = path;
    DatabaseManager manager(c);
    FloorConnection floor(path);
    std::printf("%-8s %6s | %8s %8s | %8s %8s | %8s\n", "query", "rows", "floor", "p99", "index", "p99",
                "cost");
    // Before timing, the index and the floor each run this query once untimed.
    for (const QString &query : {QStringLiteral("note"), QStringLiteral("nothing")}) {
        const qsizetype rows = manager.searchIndexedFiles(query).size();
        floor.run(query);
        std::vector<double> floors, indexes;
        // The floor and the index alternate in each iteration, 3000 times (300 in quick mode), and
        // each time is recorded in microseconds.
        for (int i = 0; i < (options.quick ? 300 : 3000); ++i) {
            auto start = SteadyClock::now();
            floor.run(query);
            floors.push_back(millisecondsSince(start) * 1000);
            start = SteadyClock::now();
            manager.searchIndexedFiles(query);
            indexes.push_back(millisecondsSince(start) * 1000);
        }
        const Stats f = statsOf(floors);
        const Stats x = statsOf(indexes);
        std::printf("%-8s %6lld | %8.1f %8.1f | %8.1f %8.1f | %+8.1f\n", qPrintable(query), qint64(rows),
                    f.median, f.p99, x.median, x.p99, x.median - f.median);
    }
    // The cost column is a difference of medians, so it can be negative when the two medians fall
    // the other way.
    std::printf("index = searchIndexedFiles (its own thread and connection, rows made results);\n"
                "cost = index - floor (medians): thread start, connection hand-over, rows as results\n");
    manager.shutdown();
}

struct ColdFigures {
    Stats total;
    Stats index;
    Stats floor;
};

std::map<int, ColdFigures> coldSection(const Options &options, DatabaseManager &manager,
                                       DatabaseManager &noIndex, FloorConnection &floor) {
    printHeading("Cold search (no query cache; SQLite and OS caches warm), wall time in ms");
    std::printf("%-10s %5s %5s | %8s %8s | %8s %8s | %8s %8s | %7s | %8s %8s\n", "query", "like", "fts",
                "floor", "p99", "index", "p99", "search", "p99", "idx/flr", "no-index", "p99");
    std::map<int, ColdFigures> figures;
    double worstIndexRatio = 0;
    double worstRest = 0;
    // Lengths run from 1 to the shorter of 8 and the word's length: with the word "report" the
    // queries are "r", "re", up to "report".
    for (int length = 1; length <= std::min<int>(8, int(options.word.size())); ++length) {
        const QString query = options.word.left(length);
        const FloorConnection::Rows rows = floor.run(query);
        // One untimed run of each of the four steps comes before the timed loop, so the first
        // sample is not the first use.
        manager.searchIndexedFiles(query);
        manager.searchFresh(query);
        noIndex.searchFresh(query);
        std::vector<double> totals, indexes, floors, rests;
        // At least `minimum` rounds always run; more run while under `maximum` and inside the time
        // budget. With the default values, 11 to 41 rounds in 5 s, so a slow length stops at 11.
        const int minimum = options.quick ? 5 : 11;
        const int maximum = options.quick ? 9 : 41;
        const auto began = SteadyClock::now();
        while (int(totals.size()) < minimum ||
               (int(totals.size()) < maximum && millisecondsSince(began) < (options.quick ? 1500 : 5000))) {
            // Each round times floor, index part, full search and no-index search back to back, so
            // the four series see the same moments of the machine.
            auto start = SteadyClock::now();
            floor.run(query);
            floors.push_back(millisecondsSince(start));
            start = SteadyClock::now();
            manager.searchIndexedFiles(query);
            indexes.push_back(millisecondsSince(start));
            start = SteadyClock::now();
            manager.searchFresh(query);
            totals.push_back(millisecondsSince(start));
            start = SteadyClock::now();
            noIndex.searchFresh(query);
            rests.push_back(millisecondsSince(start));
        }
        ColdFigures f{statsOf(totals), statsOf(indexes), statsOf(floors)};
        // A floor median of zero would make this ratio inf; the worst ratio over lengths decides
        // the target.
        const double ratio = f.index.median / f.floor.median;
        const Stats restStats = statsOf(rests);
        // The no-index manager's median is used as the rest of the search, measured directly
        // rather than subtracted.
        const double rest = restStats.median;
        worstIndexRatio = std::max(worstIndexRatio, ratio);
        worstRest = std::max(worstRest, rest);
        std::printf("%-10s %5d %5d | %8.2f %8.2f | %8.2f %8.2f | %8.2f %8.2f | %6.2fx | %8.2f %8.2f\n",
                    qPrintable(query), rows.like, rows.fts, f.floor.median, f.floor.p99, f.index.median,
                    f.index.p99, f.total.median, f.total.p99, ratio, rest, restStats.p99);
        figures[length] = f;
    }
    std::printf(
        "index = searchIndexedFiles; search = the whole search road without caches (searchFresh);\n"
        "rest = search - index (median difference): sources, walked-list filtering, scoring, caching\n");
    addTarget(QStringLiteral("cold index part within 1.2x of the SQL floor (worst length)"),
              QStringLiteral("%1x").arg(worstIndexRatio, 0, 'f', 2), worstIndexRatio <= 1.2);
    addTarget(QStringLiteral("cold non-index part (search without the index) under 5 ms (worst length)"),
              QStringLiteral("%1 ms").arg(worstRest, 0, 'f', 2), worstRest < 5);
    return figures;
}

// A query far longer than anything typed: the field's limit, and a caller's multi-megabyte text. Each is
// timed cold, with the peak resident set it adds (the peak is reset first), and once more superseded by
// a short query 20 ms after it began.
void longQuerySection(DatabaseManager &manager) {
    printHeading("Very long queries (cold; the peak they add; superseded after 20 ms)");
    // The frequent words joined by spaces, with one trailing space, so the query built from
    // repeats of it stays a sequence of words.
    const QString words = SyntheticHome::frequentWords().join(QLatin1Char(' ')) + QLatin1Char(' ');
    // Writing "5" to /proc/self/clear_refs resets the peak resident set the kernel reports as
    // VmHWM; this answers false when the file cannot be opened or written.
    const auto resetPeak = [] {
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    };
    double worst = 0;
    // Two lengths: 32 767 characters, and 4 × 1024 × 1024 = 4 194 304 characters.
    for (const qsizetype length : {qsizetype(32767), qsizetype(4) * 1024 * 1024}) {
        QString query;
        query.reserve(length);
        // Whole repeats go in until the length is reached, then the tail past the exact length is
        // cut off.
        while (query.size() < length)
            query += words;
        query.truncate(length);
        // Invalidating the query cache first means neither this timed search nor the later run is
        // served by an earlier answer.
        manager.invalidateQueryResultCache();
        const double before = statusMegabytes("VmRSS:");
        const bool peakReset = resetPeak();
        const auto start = SteadyClock::now();
        const qsizetype rows = manager.searchFresh(query).size();
        const double took = millisecondsSince(start);
        // Peak minus the resident set just before; if the reset failed, VmHWM may hold an older,
        // higher peak, which the "(peak not reset)" note flags.
        const double added = statusMegabytes("VmHWM:") - before;

        manager.invalidateQueryResultCache();
        SteadyClock::time_point longEnded;
        // longEnded is written on the thread and read only after join(), which orders the write
        // before the read.
        std::thread longSearch([&] {
            manager.searchFresh(query);
            longEnded = SteadyClock::now();
        });
        // The short query "ab" starts 20 ms after the long one on this thread, and `newer` marks
        // that start.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto newer = SteadyClock::now();
        manager.searchFresh(QStringLiteral("ab"));
        longSearch.join();
        // Zero when the long search had ended before the newer one began.
        const double supersededAfter =
            std::max(0.0, std::chrono::duration<double, std::milli>(longEnded - newer).count());
        // Only the cold time counts toward the 100 ms target; the superseded run is printed but
        // not checked.
        worst = std::max(worst, took);
        std::printf("%8lld characters: %8.1f ms, %lld rows, peak +%.1f MB%s; superseded: ended %.1f ms after "
                    "the newer search began\n",
                    static_cast<long long>(length), took, static_cast<long long>(rows), added,
                    peakReset ? "" : " (peak not reset)", supersededAfter);
    }
    addTarget(QStringLiteral("very long query bounded (32 767 and 4 Mi characters)"),
              QStringLiteral("%1 ms").arg(worst, 0, 'f', 1), worst < 100);
}

void warmSection(const Options &options, DatabaseManager &manager) {
    printHeading("Warm search (query-cache hit), wall time in microseconds");
    double worst = 0;
    // A length past the word's size gives the whole word, so for a short word the last length
    // repeats the whole word.
    for (int length : {1, 4, 8}) {
        const QString query = options.word.left(length);
        // The first search fills the query cache, so the timed loop measures hits.
        manager.search(query);
        std::vector<double> samples;
        for (int i = 0; i < (options.quick ? 300 : 2000); ++i) {
            const auto start = SteadyClock::now();
            manager.search(query);
            samples.push_back(millisecondsSince(start) * 1000);
        }
        const Stats s = statsOf(samples);
        worst = std::max(worst, s.median);
        std::printf("%-10s median %8.1f us  p99 %8.1f us\n", qPrintable(query), s.median, s.p99);
    }
    addTarget(QStringLiteral("warm hit under 1 ms"), QStringLiteral("%1 us").arg(worst, 0, 'f', 1),
              worst < 1000);
}

void burstSection(const Options &options, DatabaseManager &manager) {
    printHeading("Typing burst: one keystroke every 50 ms, each search on its own worker");
    // The chosen word goes first; its earlier place in the list is removed, so it is not measured
    // twice.
    QStringList words = SyntheticHome::frequentWords();
    words.removeAll(options.word);
    words.prepend(options.word);
    // In quick mode only the chosen word and the next one are measured.
    if (options.quick)
        words = words.mid(0, 2);
    int worstSupersededFinished = 0;
    // Starts far below any real excess, so the first word's excess, even a negative one, becomes
    // the worst.
    double worstExcess = -1e9;
    std::printf("%-10s %9s %9s %9s %11s %11s\n", "word", "last ms", "cold ms", "excess", "superseded",
                "ran to end");
    // last: median over the bursts; superseded and ran to end: the most of any burst.
    for (const QString &word : words) {
        // The word's own cold time, on the same manager.
        std::vector<double> cold;
        // Five timed runs on the same manager, with no untimed first run; their median is this
        // word's cold time.
        for (int i = 0; i < 5; ++i) {
            const auto start = SteadyClock::now();
            manager.searchFresh(word);
            cold.push_back(millisecondsSince(start));
        }
        const double coldMedian = statsOf(cold).median;

        // One burst is one sample of a noisy figure: the median of several is reported.
        std::vector<double> lastLatencies;
        int superseded = 0;
        int finished = 0;
        // Five bursts per word (three in quick mode); `superseded` and `finished` keep the most of
        // any burst.
        for (int burst = 0; burst < (options.quick ? 3 : 5); ++burst) {
            // Each burst starts with no cached answers, so every keystroke's search is cold unless
            // an earlier keystroke of the same burst has cached it.
            manager.invalidateQueryResultCache();
            struct Keystroke {
                SteadyClock::time_point typed;
                SteadyClock::time_point answered;
                qsizetype rows = 0;
            };
            const int count = int(word.size());
            std::vector<Keystroke> keystrokes(static_cast<size_t>(count));
            std::vector<std::thread> workers;
            // Keystroke times follow a fixed schedule, each 50 ms after the previous planned time,
            // so a late wake-up does not push back the later keystrokes.
            auto next = SteadyClock::now();
            for (int i = 0; i < count; ++i) {
                std::this_thread::sleep_until(next);
                keystrokes[size_t(i)].typed = SteadyClock::now();
                // Each worker writes only its own slot of `keystrokes`, and the slots are read
                // after all joins; the query is copied into the lambda as the prefix typed so far.
                workers.emplace_back([&manager, &keystrokes, i, query = word.left(i + 1)] {
                    const SearchResults rows = manager.search(query);
                    keystrokes[size_t(i)].answered = SteadyClock::now();
                    keystrokes[size_t(i)].rows = rows.size();
                });
                next += std::chrono::milliseconds(50);
            }
            for (std::thread &worker : workers)
                worker.join();
            const Keystroke &last = keystrokes.back();
            lastLatencies.push_back(
                std::chrono::duration<double, std::milli>(last.answered - last.typed).count());
            int supersededHere = 0;
            int finishedHere = 0;
            // A search counts as superseded when it answered after the next keystroke was typed.
            // For "report" typed at 0, 50, …, 250 ms, the "re" search answering at 120 ms is
            // superseded by "rep" typed at 100 ms.
            for (int i = 0; i + 1 < count; ++i) {
                if (keystrokes[size_t(i)].answered <= keystrokes[size_t(i + 1)].typed)
                    continue; // answered before the next keystroke: not superseded
                ++supersededHere;
                // Every prefix of these words finds rows, so an empty answer is a search that stopped early.
                if (keystrokes[size_t(i)].rows > 0)
                    ++finishedHere;
            }
            // The counts are the most of any single burst, not a sum over bursts.
            superseded = std::max(superseded, supersededHere);
            finished = std::max(finished, finishedHere);
        }
        const double lastLatency = statsOf(lastLatencies).median;
        worstSupersededFinished = std::max(worstSupersededFinished, finished);
        worstExcess = std::max(worstExcess, lastLatency - coldMedian);
        std::printf("%-10s %9.1f %9.1f %+9.1f %11d %11d\n", qPrintable(word), lastLatency, coldMedian,
                    lastLatency - coldMedian, superseded, finished);
    }
    std::printf("last = last keystroke to its answer; cold = that word's own cold search (median of 5)\n");
    addTarget(QStringLiteral("burst: last answer within its cold time + 10 ms (worst word)"),
              QStringLiteral("%1%2 ms")
                  .arg(worstExcess >= 0 ? QStringLiteral("+") : QString())
                  .arg(worstExcess, 0, 'f', 1),
              worstExcess <= 10);
    addTarget(QStringLiteral("burst: at most one superseded search runs to its end (worst word)"),
              QString::number(worstSupersededFinished), worstSupersededFinished <= 1);
}

// The rows each counted step answered, by length: the floor's two statements and the index part's
// results. An index part with no rows where the floor has some did not run to its end.
struct CountedRows {
    // The floor's LIKE and full-text row counts for one query length, as reported by the counted
    // run.
    FloorConnection::Rows floor;
    // The size of the index part's results, which merge both statements.
    qsizetype index = 0;
};

// Under callgrind: each step once, counted in instructions.
std::map<int, CountedRows> callgrindSection(const Options &options, DatabaseManager &manager,
                                            DatabaseManager &noIndex, FloorConnection &floor) {
    std::map<int, CountedRows> rows;
    // Each step is run once untimed, then once counted, so the counts leave out first-use costs.
    for (int length = 1; length <= std::min<int>(8, int(options.word.size())); ++length) {
        const QString query = options.word.left(length);
        // The cold steps are counted only when "cold" is selected; the no-index search is counted
        // for every length regardless.
        if (options.has("cold")) {
            floor.run(query);
            manager.searchIndexedFiles(query);
            manager.searchFresh(query);
            collectOnce(QStringLiteral("floor %1").arg(length),
                        [&] { rows[length].floor = floor.run(query); });
            collectOnce(QStringLiteral("index %1").arg(length),
                        [&] { rows[length].index = manager.searchIndexedFiles(query).size(); });
            collectOnce(QStringLiteral("search %1").arg(length), [&] { manager.searchFresh(query); });
        }
        noIndex.searchFresh(query);
        collectOnce(QStringLiteral("noindex %1").arg(length), [&] { noIndex.searchFresh(query); });
        if (options.has("warm")) {
            manager.search(query);
            // The warm label holds 100 hits, and printCallgrindReport divides by 100 to show one
            // hit.
            collectOnce(QStringLiteral("warm %1").arg(length), [&] {
                for (int i = 0; i < 100; ++i)
                    manager.search(query);
            });
        }
    }
    return rows;
}

// Under callgrind, the deadline section: the index part on a ten-file index, where the statements are
// short and the rest of the index part (thread, connection, rows as results) shows.
void callgrindDeadlineSection(const QString &scratch) {
    // Unlike the timed deadline section, this manager gets the one-hour index deadline, so the
    // index part is counted whole under valgrind's slowdown.
    const QString path = makeSmallIndex(scratch);
    UserDefaults defaults;
    DatabaseManagerConfiguration c = managerConfiguration(QFileInfo(path).path(), &defaults, scratch);
    c.databasePath = path;
    c.indexSearchDeadline = callgrindIndexSearchDeadline;
    DatabaseManager manager(c);
    FloorConnection floor(path);
    for (const QString &query : {QStringLiteral("note"), QStringLiteral("nothing")}) {
        floor.run(query);
        manager.searchIndexedFiles(query);
        collectOnce(QStringLiteral("small floor ") + query, [&] { floor.run(query); });
        collectOnce(QStringLiteral("small index ") + query, [&] { manager.searchIndexedFiles(query); });
    }
    manager.shutdown();
}

void printCallgrindDeadlineReport(const Options &options) {
    const std::map<QString, qint64> counts = readCallgrindDumps(options.callgrindOut);
    printHeading("Index part on a ten-file index in instructions (callgrind Ir, thousands)");
    std::printf("%-8s %10s %10s %10s\n", "query", "floor", "index", "cost");
    // Labels are "small floor <query>" and "small index <query>", matching those given in
    // callgrindDeadlineSection.
    for (const char *query : {"note", "nothing"}) {
        const auto get = [&](const char *what) {
            const auto it =
                counts.find(QStringLiteral("small %1 %2").arg(QLatin1String(what), QLatin1String(query)));
            // A missing dump reads as zero instead of failing, so a missing row prints zeros;
            // counts are shown in thousands.
            return it == counts.end() ? 0.0 : double(it->second) / 1e3;
        };
        std::printf("%-8s %10.1f %10.1f %+10.1f\n", query, get("floor"), get("index"),
                    get("index") - get("floor"));
    }
    std::printf("index = searchIndexedFiles; cost = index - floor: thread, connection, rows as results\n");
}

void printCallgrindReport(const Options &options, const std::map<int, CountedRows> &rows) {
    const std::map<QString, qint64> counts = readCallgrindDumps(options.callgrindOut);
    printHeading("Cold search in instructions (callgrind Ir, millions)");
    std::printf("%-10s %5s %5s %5s | %10s %10s %10s %8s %10s %10s %10s\n", "query", "like", "fts", "rows",
                "floor", "index", "search", "idx/flr", "rest", "no-index", "warm");
    double worstRatio = 0;
    for (int length = 1; length <= std::min<int>(8, int(options.word.size())); ++length) {
        // Labels are "<step> <length>", for example "index 3", and counts are shown in millions.
        const auto get = [&](const char *what) {
            const auto it = counts.find(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(length));
            return it == counts.end() ? 0.0 : double(it->second) / 1e6;
        };
        const double f = get("floor"), i = get("index"), s = get("search"), n = get("noindex"),
                     w = get("warm") / 100;
        // A length whose floor counted nothing is left out of the worst ratio instead of dividing
        // by zero.
        worstRatio = std::max(worstRatio, f > 0 ? i / f : 0);
        const auto counted = rows.find(length);
        // A length with no counted rows, because "cold" was not selected, prints zero row counts.
        const CountedRows r = counted == rows.end() ? CountedRows{} : counted->second;
        std::printf("%-10s %5d %5d %5lld | %10.2f %10.2f %10.2f %7.2fx %10.2f %10.2f %10.3f\n",
                    qPrintable(options.word.left(length)), r.floor.like, r.floor.fts, qint64(r.index), f, i,
                    s, f > 0 ? i / f : 0, s - i, n, w);
    }
    std::printf(
        "like, fts = the floor's rows; rows = the index part's results (both statements merged);\n"
        "rest = search - index; no-index = the search on a manager without the index; warm = one hit\n"
        "index deadline under callgrind: %lld s\n",
        qint64(std::chrono::seconds(callgrindIndexSearchDeadline).count()));
    addTarget(QStringLiteral("cold index part within 1.2x of the SQL floor, instructions (worst length)"),
              QStringLiteral("%1x").arg(worstRatio, 0, 'f', 2), worstRatio <= 1.2);
}

bool ensureHome(const Options &options, QString &home) {
    // parseOptions has already rejected names that named() does not know, so this dereference has
    // a value.
    const SyntheticHomeSize size = *SyntheticHomeSize::named(options.sizeName);
    // A home already generated under this root for the same size and seed is reused as is, without
    // regenerating.
    if (const auto existing = SyntheticHome::existingHome(options.root, size, options.seed)) {
        home = *existing;
        return true;
    }
    std::printf("generating the %s home (seed %llu) into %s ...\n", qPrintable(options.sizeName),
                static_cast<unsigned long long>(options.seed), qPrintable(options.root));
    // The buffered line is flushed before the generator starts, so it appears ahead of the
    // generator's own output on the shared terminal.
    std::fflush(stdout);
    QProcess generator;
    // Forwarded channels let the generator's output and errors go straight to this process's
    // terminal.
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    generator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/GenerateSyntheticHome"),
                    {QStringLiteral("--size"), options.sizeName, QStringLiteral("--seed"),
                     QString::number(options.seed), options.root});
    // The generator is looked for next to this executable and waited for without a time limit; a
    // failed start or a nonzero exit ends here.
    if (!generator.waitForFinished(-1) || generator.exitCode() != 0)
        return false;
    // The home is checked again after generating, so a generator that exited with 0 but left no
    // home still counts as a failure.
    const auto existing = SyntheticHome::existingHome(options.root, size, options.seed);
    if (!existing)
        return false;
    home = *existing;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // As the launcher runs the core.
    giveLargeBlocksTheirOwnMappings();
    // Options are read from QCoreApplication::arguments(), so the application object has to exist
    // first.
    QCoreApplication app(argc, argv);
    const auto parsed = parseOptions(QCoreApplication::arguments());
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: SearchCoreBench [--size small|large] [--seed N] [--root DIR] [--word WORD]\n"
                     "                       [--sections crawl,burst,warm,cold,deadline,long] [--quick]\n"
                     "                       [--callgrind-out FILE]\n");
        // Exit code 2 for bad usage, 1 when no home could be found or made, and 0 otherwise,
        // whatever the targets show.
        return 2;
    }
    const Options &options = *parsed;
    QString home;
    if (!ensureHome(options, home)) {
        std::fprintf(stderr, "no synthetic home at %s\n", qPrintable(options.root));
        return 1;
    }
    std::printf("machine: %s\n", qPrintable(machineLine()));
    std::printf("home: %s (%s, seed %llu), query word \"%s\"\n", qPrintable(home),
                qPrintable(options.sizeName), static_cast<unsigned long long>(options.seed),
                qPrintable(options.word));

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/orvex-bench-XXXXXX"));
    // The launcher's defaults live in a file, written in the background within a second.
    UserDefaults defaults(scratch.filePath(QStringLiteral("defaults.plist")));
    // Instruction counting needs both valgrind and --callgrind-out; under valgrind without the
    // file, the timed sections run as usual.
    const bool callgrind = underCallgrind() && !options.callgrindOut.isEmpty();
    DatabaseManagerConfiguration configuration = managerConfiguration(home, &defaults, scratch.path());
    if (callgrind)
        configuration.indexSearchDeadline = callgrindIndexSearchDeadline;
    DatabaseManager manager(configuration);
    // The timed sections are skipped under callgrind, since wall times there would be slowed by
    // valgrind.
    if (options.has("crawl") && !callgrind)
        crawlSection(options, home, manager.shortcutFileExtensions());

    const auto installStart = SteadyClock::now();
    // The caches fill only here, because background refresh is off in the configuration.
    manager.refreshSourceCachesNow();
    std::printf("\nsource caches crawled and installed (refreshSourceCachesNow): %.1f ms\n",
                millisecondsSince(installStart));
    // The peak right after the crawl is read before the other sections run, to compare with the
    // peak read later.
    const double peakAfterCrawl = statusMegabytes("VmHWM:");
    // The cache is filled for "cold" as well, so the cold searches run with the persistent query
    // cache full.
    if (options.has("persistent") || options.has("cold"))
        persistentCacheSection(options, manager, defaults);
    // The deadline section builds its own manager on the small index, so it does not touch the
    // home's manager or its caches.
    if (options.has("deadline")) {
        if (callgrind) {
            callgrindDeadlineSection(scratch.path());
            printCallgrindDeadlineReport(options);
        } else {
            deadlineSection(options, scratch.path());
        }
    }
    if (options.has("burst") && !callgrind)
        burstSection(options, manager);
    if (options.has("warm") && !callgrind)
        warmSection(options, manager);

    // Memory is read before the second manager below exists: it is the launcher's, one manager's.
    printHeading("Memory (resident set of this process, one manager)");
    const double peak = statusMegabytes("VmHWM:");
    std::printf("peak after crawl: %.1f MB; peak after the burst: %.1f MB; now: %.1f MB\n", peakAfterCrawl,
                peak, statusMegabytes("VmRSS:"));
    addTarget(QStringLiteral("peak memory under 80 MB"), QStringLiteral("%1 MB").arg(peak, 0, 'f', 1),
              peak < 80);

    // Under callgrind this block runs even without "cold" in the sections, since the no-index
    // steps are counted for every length.
    if (options.has("cold") || callgrind) {
        // The same home without the index: the search road's own share of a cold search, measured directly.
        UserDefaults noIndexDefaults(scratch.filePath(QStringLiteral("defaults-no-index.plist")));
        DatabaseManagerConfiguration noIndexConfiguration =
            managerConfiguration(home, &noIndexDefaults, scratch.path());
        // An empty databasePath gives a manager with no index over the same home; it writes to its
        // own defaults file.
        noIndexConfiguration.databasePath.clear();
        DatabaseManager noIndex(noIndexConfiguration);
        noIndex.refreshSourceCachesNow();
        // Its cache is filled the same way but not timed, so both managers search with a full
        // persistent cache.
        persistentCacheSection(options, noIndex, noIndexDefaults, false);
        // The floor opens the home's index file directly, next to the managers' own connections.
        FloorConnection floor(SyntheticHome::databasePath(home));
        if (callgrind) {
            printCallgrindReport(options, callgrindSection(options, manager, noIndex, floor));
        } else {
            coldSection(options, manager, noIndex, floor);
        }
        noIndex.shutdown();
    }

    // The long queries run last, so the peak they add does not enter the memory figures read
    // above.
    if (options.has("long") && !callgrind)
        longQuerySection(manager);

    printHeading("Targets");
    // The report prints one line per target: met or MISSED, what was checked, and the figure
    // measured.
    for (const Target &t : targets)
        std::printf("%-6s %-72s %s\n", t.met ? "met" : "MISSED", qPrintable(t.what), qPrintable(t.figure));
    // The manager is shut down explicitly before exit; the deadline and no-index managers are shut
    // down the same way at the end of their sections.
    manager.shutdown();
    return 0;
}
