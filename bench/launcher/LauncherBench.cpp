// The launcher as a user feels it, driven from outside on a private Xvfb with openbox, on the synthetic
// homes: the hot key to the panel mapped and painted, a keystroke to its instant answer painted, a
// keystroke to the final answer of a cold query painted (beside that query's own search time), a typing
// burst, Return to the program started (after a fast burst, before its answer, and on an answer the
// panel knows), start-up warm and cold, and resident memory over time. Beside them, in the same run and on
// the same screen: a peer launcher (`rofi -show drun`) from its start to its window mapped, and an empty Qt
// Widgets window as the floor of memory. Keys go in through XTEST; mapping and drawing are seen through
// the benchmark's own X connection (MapNotify, Damage). The launcher's trace (--trace FILE) says which
// list a paint showed and when each of its searches ran; every other time is taken here.
//
//   LauncherBench [--sizes small,large] [--seed N] [--root DIR] [--repetitions N] [--cycles N]
//                 [--sections peers,hotkey,instant,cold,burst,return,startup,memory,quit]
//                 [--launcher PATH]
//                 [--quick]
#include "LauncherInstance.h"
#include "ProgramWindow.h"
#include "ReferenceSearch.h"
#include "Statistics.h"
#include "WindowEventRecorder.h"
#include "fixtures/SyntheticHome.h"
#include "support/ChildProcess.h"
#include "support/DesktopSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>

using namespace orvex;
using namespace orvex::bench;
using namespace std::chrono_literals;

namespace {

// The panel's default debounce delay (launcherSearchDebounceMilliseconds is left unset).
constexpr double debounceMs = 50;
// One frame at 60 Hz.
constexpr double frameMs = 16;

// ---- Options ----

struct Options {
    // Each name must be accepted by test::SyntheticHomeSize::named, which parseOptions checks.
    // Every size gets its own home, word list, launcher state folder and pass through the chosen
    // sections, in the order given.
    QStringList sizes = {QStringLiteral("small"), QStringLiteral("large")};
    // The seed picks the generated home, becomes part of its folder name, and fixes the made-up
    // names of the Return section. The same seed therefore gives the same home and the same names.
    quint64 seed = 42;
    // Homes live under ROOT/SIZE-SEED, for example /tmp/orvex-bench/large-42. They are reused
    // whenever test::SyntheticHome::existingHome accepts the folder, so only the first run pays
    // for generating them.
    QString root = QStringLiteral("/tmp/orvex-bench");
    // The number of measured samples per section. The peers, hot key, Return and warm start-up
    // loops run one extra pass and throw away the first as warm-up.
    int repetitions = 50;
    // The number of show/type/hide cycles in the memory section. The memory samples are spaced at
    // a tenth of this count.
    int cycles = 1000;
    // No option sets this alone: only --quick lowers it, from 200 to 40. It is how many distinct
    // queries the memory section types before it reads the resident set.
    int queries = 200;
    QStringList sections = {QStringLiteral("peers"),   QStringLiteral("hotkey"), QStringLiteral("instant"),
                            QStringLiteral("cold"),    QStringLiteral("burst"),  QStringLiteral("return"),
                            QStringLiteral("startup"), QStringLiteral("memory"), QStringLiteral("quit")};
    // This stays empty unless ORVEX_LAUNCHER was defined at build time or --launcher is given.
    // main refuses every section except peers when the path is empty or not executable.
    QString launcher;

    // Matches a section name exactly, so a misspelt name in --sections is silently ignored rather
    // than rejected.
    bool has(const char *section) const { return sections.contains(QLatin1String(section)); }
};

// Returns nullopt for an unknown argument, for a value flag given as the last argument, and for an
// unknown size; main then prints the usage and exits with 2. For example, with "--seed" as the
// last word, hasValue is false, no branch matches, and the final else rejects it.
std::optional<Options> parseOptions(const QStringList &arguments) {
    Options o;
#ifdef ORVEX_LAUNCHER
    o.launcher = QStringLiteral(ORVEX_LAUNCHER);
#endif
    // Starts at 1 to skip the program name in arguments[0].
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // A flag that takes a value only matches while another argument follows. Otherwise control
        // falls through to the rejecting else.
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--sizes") && hasValue)
            o.sizes = arguments.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (a == QLatin1String("--seed") && hasValue)
            o.seed = arguments.at(++i).toULongLong();
        else if (a == QLatin1String("--root") && hasValue)
            o.root = arguments.at(++i);
        else if (a == QLatin1String("--repetitions") && hasValue)
            o.repetitions = std::max(1, arguments.at(++i).toInt());
        else if (a == QLatin1String("--cycles") && hasValue)
            o.cycles = std::max(1, arguments.at(++i).toInt());
        else if (a == QLatin1String("--sections") && hasValue)
            o.sections = arguments.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (a == QLatin1String("--launcher") && hasValue)
            o.launcher = arguments.at(++i);
        else if (a == QLatin1String("--quick")) {
            // Arguments are applied in order, so a later --repetitions or --cycles overrides
            // --quick. For example, "--quick --repetitions 20" runs 20 repetitions, 100 cycles and
            // 40 queries.
            o.repetitions = 10;
            o.cycles = 100;
            o.queries = 40;
        } else
            return std::nullopt;
    }
    // Sizes are checked after the loop, so only the last --sizes given is validated. ensureHome
    // relies on this check when it dereferences the lookup.
    for (const QString &size : o.sizes) {
        if (!test::SyntheticHomeSize::named(size))
            return std::nullopt;
    }
    return o;
}

// ---- Report ----

struct Target {
    // One goal line of the closing report: the home size, the goal in words, the measured figure,
    // an optional peer figure, and whether it was met.
    QString home;
    QString what;
    QString figure;
    QString peer;
    bool met = false;
};
// Filled by the sections in the order they run; main prints it under "Goals" after all homes are
// done.
std::vector<Target> targets;

void addTarget(const QString &home, const QString &what, const QString &figure, bool met,
               const QString &peer = {}) {
    // The braces follow the field order, so peer comes before met even though the parameters list
    // them the other way round.
    targets.push_back({home, what, figure, peer, met});
}

QString ms(double value) {
    // One decimal place, so 12.345 becomes "12.3 ms".
    return QStringLiteral("%1 ms").arg(value, 0, 'f', 1);
}

void printHeading(const QString &text) {
    std::printf("\n== %s\n", qPrintable(text));
    // Flushed right away so progress shows while long sections run, even when stdout is a pipe.
    std::fflush(stdout);
}

void printStatsRow(const char *what, const Stats &s) {
    std::printf("  %-44s median %8.1f ms   p99 %8.1f ms   min %8.1f   max %8.1f   (n=%d)\n", what, s.median,
                s.p99, s.min, s.max, s.count);
    std::fflush(stdout);
}

QString machineLine() {
    // Takes the text after the colon of the first "model name" line in /proc/cpuinfo. Where that
    // line is missing, the report says "unknown CPU".
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    QString model;
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : cpuinfo.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                model = QString::fromLatin1(line.mid(line.indexOf(':') + 1)).trimmed();
                break;
            }
        }
    }
    return QStringLiteral("%1, %2 cores, %3, Qt %4")
        .arg(model.isEmpty() ? QStringLiteral("unknown CPU") : model)
        .arg(QThread::idealThreadCount())
        .arg(QSysInfo::prettyProductName(), QString::fromLatin1(qVersion()));
}

QString loadLine() {
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // Keeps the first three fields of /proc/loadavg, the 1-, 5- and 15-minute load averages. For
    // example, "0.52 0.48 0.40 1/234 5678" becomes "0.52 0.48 0.40".
    return QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 2);
}

// ---- The home and its words ----

std::optional<QString> ensureHome(const Options &options, const QString &sizeName) {
    // The size is dereferenced unchecked; parseOptions has already rejected any name that named()
    // does not know.
    const test::SyntheticHomeSize size = *test::SyntheticHomeSize::named(sizeName);
    const QString root = QStringLiteral("%1/%2-%3").arg(options.root, sizeName).arg(options.seed);
    // A home that is already there with a matching size and seed is reused as is, and nothing is
    // generated.
    if (const auto existing = test::SyntheticHome::existingHome(root, size, options.seed))
        return existing;
    std::printf("generating the %s home (seed %llu) into %s ...\n", qPrintable(sizeName),
                static_cast<unsigned long long>(options.seed), qPrintable(root));
    std::fflush(stdout);
    test::ChildProcess generator;
    // The generator's output goes straight to the benchmark's own stdout and stderr, so its
    // progress shows during the possibly long generation.
    generator.process().setProcessChannelMode(QProcess::ForwardedChannels);
    // Any of three things gives up and makes main exit with 1: the generator cannot start, it runs
    // past 600000 ms (ten minutes), or it exits non-zero.
    if (!generator.start(QStringLiteral(ORVEX_HOME_GENERATOR),
                         {QStringLiteral("--size"), sizeName, QStringLiteral("--seed"),
                          QString::number(options.seed), root},
                         QProcessEnvironment::systemEnvironment()) ||
        !generator.process().waitForFinished(600000) || generator.exitCode() != 0)
        return std::nullopt;
    // Checked again through existingHome, so a generator that exits 0 but leaves no recognisable
    // home still counts as a failure.
    return test::SyntheticHome::existingHome(root, size, options.seed);
}

// Words of the home's document names, most frequent first, lowercase letters only, 5 to 12 letters,
// none a prefix of another: typing one never lands on a query another has cached.
QStringList homeWords(const QString &home) {
    // A std::map keeps the words in alphabetical order; this later decides the order among words
    // with equal counts.
    std::map<QString, int> counts;
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(home + QStringLiteral("/.pdf-indexer/index.db"));
    // If the index cannot be opened or queried, no words are counted and the list comes back
    // empty. freshWord then returns empty strings.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT filename FROM files", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
                QString word;
                // The appended space ends the last word of every name so that it is counted too.
                // For "Annual_Report2023.pdf": "annual" is ended by '_' and counted, "report" is
                // ended by '2', and "pdf" is dropped at 3 letters.
                for (const QChar c : QString::fromUtf8(text ? text : "") + QLatin1Char(' ')) {
                    // Only ASCII letters join a word, folded to lowercase. Digits, punctuation and
                    // accented letters all end the current word.
                    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        word += c;
                    else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        word += c.toLower();
                    else {
                        if (word.size() >= 5 && word.size() <= 12)
                            ++counts[word];
                        word.clear();
                    }
                }
            }
        }
        // Runs whether or not prepare succeeded; sqlite3_finalize accepts a null statement.
        sqlite3_finalize(statement);
    }
    // Closes the handle even after a failed open, because sqlite3_open_v2 can still hand back a
    // handle that must be released.
    sqlite3_close_v2(db);
    std::vector<std::pair<int, QString>> byCount;
    for (const auto &[word, count] : counts)
        byCount.push_back({-count, word});
    std::sort(byCount.begin(), byCount.end());
    QStringList chosen;
    // A greedy pass: a word is kept only if no word kept so far is its prefix or starts with it.
    // Because frequent words come first, "report" (9) is kept and a rarer "reports" (3) is
    // dropped.
    for (const auto &[negativeCount, word] : byCount) {
        const bool related = std::any_of(chosen.cbegin(), chosen.cend(), [&](const QString &other) {
            return other.startsWith(word) || word.startsWith(other);
        });
        if (!related)
            chosen.append(word);
    }
    return chosen;
}

// Desktop entries for the peer, one per application of the home, so that both launchers list as many.
void writePeerApplications(const QString &home, const QString &applications) {
    QDir().mkpath(applications);
    // Without the Subdirectories flag, only *.app folders directly inside Applications are
    // counted, not nested ones.
    QDirIterator bundles(home + QStringLiteral("/Applications"), {QStringLiteral("*.app")}, QDir::Dirs);
    int written = 0;
    while (bundles.hasNext()) {
        const QString bundle = bundles.next();
        const QString name = QFileInfo(bundle).completeBaseName();
        // Entry files are numbered rather than named after the application, so any characters in a
        // bundle name are harmless. The counter also advances when a file cannot be opened.
        QFile entry(applications + QStringLiteral("/bench-%1.desktop").arg(written++));
        if (entry.open(QIODevice::WriteOnly))
            entry.write(
                QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\n").arg(name).toUtf8());
    }
}

// Made-up names, as many as asked, all of one length so that none is a prefix of another: each is
// a query never typed before until its own turn.
QStringList unheardNames(quint64 seed, int count) {
    const QString consonants = QStringLiteral("bdfgkmnprtvz");
    const QString vowels = QStringLiteral("aeiou");
    // A fixed generator seeded from the option makes the same --seed give the same names every
    // run. Only the low 32 bits of the seed are used here.
    QRandomGenerator random(quint32(seed) ^ 0x5eed);
    QStringList names;
    // Names take the shape consonant, vowel, consonant and so on, seven letters long. That allows
    // 12^4 × 5^3 = 2592000 distinct names, so the loop ends for any realistic count; repeated
    // draws are discarded.
    while (names.size() < count) {
        QString name;
        for (int i = 0; i < 7; ++i)
            name += i % 2 ? vowels.at(random.bounded(int(vowels.size())))
                          : consonants.at(random.bounded(int(consonants.size())));
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// One application per name ("Zorvaki Mark" for "zorvaki") whose program writes when it started to
// `marks`/NAME.
void writeMarkingApplications(const QStringList &names, const QString &applications, const QString &marks) {
    QDir().mkpath(applications);
    QDir().mkpath(marks);
    for (const QString &name : names) {
        // One entry file per name. The application name capitalises the first letter, so "bapotuk"
        // is listed as "Bapotuk Mark".
        QFile entry(applications + QStringLiteral("/bench-mark-%1.desktop").arg(name));
        if (entry.open(QIODevice::WriteOnly))
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1%2 Mark\nExec=%3 %4/%5\n")
                            .arg(name.front().toUpper(), name.mid(1),
                                 QStringLiteral(ORVEX_PROGRAM_START_MARK), marks, name)
                            .toUtf8());
    }
}

// ---- Peers ----

struct PeerFigures {
    // The start-to-window times of each peer. Only the medians of the resident sets are kept, as
    // plain numbers for the report's peer lines.
    Stats rofiMapped;
    Stats rofiPainted;
    Stats bareMapped;
    Stats barePainted;
    double bareResidentMb = 0;
    double rofiResidentMb = 0;
};

// Times rofi, then the bare Qt window, from process start to window mapped and to first damage.
// Each gets repetitions + 1 starts with the first dropped. The resulting medians feed the peer
// lines of the hot key, start-up and memory goals.
PeerFigures peersSection(const Options &options, WindowEventRecorder &recorder,
                         const test::DesktopSession &display, const QString &home, const QString &scratch) {
    printHeading(QStringLiteral("Peers: start -> window mapped and painted"));
    PeerFigures figures;

    // rofi runs in a home of the benchmark's own under scratch, so its configuration and caches
    // come from neither the user's home nor the launcher's.
    const QString peerHome = scratch + QStringLiteral("/peer-home");
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("HOME"), peerHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), peerHome + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), peerHome + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), peerHome + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), peerHome + QStringLiteral("/runtime"));
    // The runtime folder is created with owner-only permissions, the mode expected of an XDG
    // runtime folder.
    QDir().mkpath(peerHome + QStringLiteral("/runtime"));
    QFile::setPermissions(peerHome + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Cleared before writing so that entries from an earlier home size do not inflate the count
    // rofi lists for this one.
    QDir(peerHome + QStringLiteral("/.local/share/applications")).removeRecursively();
    writePeerApplications(home, peerHome + QStringLiteral("/.local/share/applications"));

    constexpr xcb_keysym_t escape = 0xff1b;
    std::vector<double> mapped, painted, residents;
    int failures = 0;
    // The bounds are inclusive, so there are repetitions + 1 starts. Pass 0 only warms caches,
    // though its failure is still counted.
    for (int i = 0; i <= options.repetitions; ++i) {
        recorder.clearEvents();
        test::ChildProcess rofi;
        ProgramStart start{
            QStringLiteral("rofi"), {QStringLiteral("-show"), QStringLiteral("drun")}, environment, {}, {}};
        const auto timing = startAndTimeWindow(recorder, rofi, start, 10s);
        if (timing && i > 0) { // the first start fills rofi's caches
            mapped.push_back(timing->mappedMs);
            painted.push_back(timing->paintedMs);
            // The predicate never holds, so this waits the full 200 ms. The memory reading is then
            // taken with the window up for a while, not at its first damage.
            recorder.waitUntil([] { return false; }, 200ms);
            residents.push_back(residentMemoryOf(rofi.pid()).residentMb);
        } else if (!timing) {
            ++failures;
        }
        // Escape dismisses rofi. If it has not exited within 3 s it is stopped, so no instance
        // outlives its pass.
        recorder.tap(escape);
        if (!rofi.process().waitForFinished(3000))
            rofi.stop();
        // A short pause lets the window disappear before the next pass clears the recorded events.
        recorder.waitUntil([] { return false; }, 100ms);
    }
    figures.rofiMapped = statsOf(mapped);
    figures.rofiPainted = statsOf(painted);
    figures.rofiResidentMb = statsOf(residents).median;
    printStatsRow("rofi -show drun: start -> mapped", figures.rofiMapped);
    printStatsRow("rofi -show drun: start -> first damage", figures.rofiPainted);
    std::printf("  rofi resident set when shown: %.1f MB (median)%s\n", figures.rofiResidentMb,
                failures ? qPrintable(QStringLiteral("; %1 starts showed no window").arg(failures)) : "");

    mapped.clear();
    painted.clear();
    residents.clear();
    failures = 0;
    QProcessEnvironment bareEnvironment = environment;
    // Forces the bare window onto the X11 platform so that it shows on the private display the
    // recorder watches.
    bareEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (int i = 0; i <= options.repetitions; ++i) {
        recorder.clearEvents();
        test::ChildProcess bare;
        ProgramStart start{QStringLiteral(ORVEX_BARE_WINDOW), {}, bareEnvironment, {}, {}};
        const auto timing = startAndTimeWindow(recorder, bare, start, 10s);
        if (timing && i > 0) {
            mapped.push_back(timing->mappedMs);
            painted.push_back(timing->paintedMs);
            recorder.waitUntil([] { return false; }, 300ms);
            residents.push_back(residentMemoryOf(bare.pid()).residentMb);
        } else if (!timing) {
            ++failures;
        }
        // The bare window has no key to dismiss it, so each pass ends it directly.
        bare.stop();
    }
    figures.bareMapped = statsOf(mapped);
    figures.barePainted = statsOf(painted);
    figures.bareResidentMb = statsOf(residents).median;
    printStatsRow("bare Qt Widgets window: start -> mapped", figures.bareMapped);
    printStatsRow("bare Qt Widgets window: start -> first damage", figures.barePainted);
    std::printf("  bare Qt Widgets window resident set when shown: %.1f MB (median)%s\n",
                figures.bareResidentMb,
                failures ? qPrintable(QStringLiteral("; %1 starts showed no window").arg(failures)) : "");
    return figures;
}

// ---- The launcher ----

struct HomeRun {
    // State of one home size, shared by the sections in main's order. The word cursor moves
    // forward across sections, so no section types a word another has already typed in this run.
    QString sizeName;
    QString home;
    QStringList words;      // prefix-free words of the home, most frequent first
    qsizetype nextWord = 0; // the next word never typed in this run
    std::optional<PeerFigures> peers;
    // The applications of the Return section, and where their programs note their start.
    QStringList markNames;
    QString marks;

    // Returns the next unused word of at least minimumLength letters. Shorter words it passes over
    // are used up, not saved for later. With {"table", "charts", "miner"}, freshWord(6) skips
    // "table" and returns "charts"; a later freshWord(5) returns "miner". An empty string means
    // the words have run out.
    QString freshWord(int minimumLength = 5) {
        while (nextWord < words.size()) {
            const QString word = words.at(nextWord++);
            if (word.size() >= minimumLength)
                return word;
        }
        return {};
    }
};

// Each pass hides the panel, idles, presses the hot key, and waits up to 3 s for a MapNotify of
// the panel after the press and then a damage after that map. Both times are measured from the
// press.
void hotKeySection(const Options &options, HomeRun &run, LauncherInstance &launcher,
                   WindowEventRecorder &recorder) {
    printHeading(QStringLiteral("Hot key -> panel mapped and painted (%1 home)").arg(run.sizeName));
    std::vector<double> mapped, painted;
    int failures = 0;
    for (int i = 0; i <= options.repetitions; ++i) {
        // A pass whose hide fails is counted and skipped without pressing the key.
        if (!launcher.hidePanel()) {
            ++failures;
            continue;
        }
        // bounded(100) gives 0 to 99, so the idle lasts 150 to 249 ms and the press does not
        // always fall at the same point after the hide.
        launcher.idle(std::chrono::milliseconds(150 + QRandomGenerator::global()->bounded(100)));
        recorder.clearEvents();
        const auto pressed = launcher.pressHotKey();
        const bool shown = recorder.waitUntil(
            [&] {
                // The predicate asks again on every poll, because the map and the damage arrive
                // one after the other.
                const auto map = recorder.first(WindowEventKind::mapped, launcher.panel(), pressed);
                return map && launcher.damageAfter(*map);
            },
            3s);
        if (!shown) {
            ++failures;
            continue;
        }
        // Looked up again here because the lambda's local did not survive; the wait just proved it
        // exists.
        const auto map = *recorder.first(WindowEventKind::mapped, launcher.panel(), pressed);
        if (i > 0) { // the first show after start-up warms the paths
            mapped.push_back(milliseconds(map - pressed));
            painted.push_back(milliseconds(*launcher.damageAfter(map) - pressed));
        }
        launcher.idle(100ms);
    }
    const Stats m = statsOf(mapped);
    const Stats p = statsOf(painted);
    printStatsRow("hot key -> panel mapped", m);
    printStatsRow("hot key -> panel painted (first damage)", p);
    if (failures)
        std::printf("  %d presses did not show the panel within 3 s\n", failures);
    QString peer;
    bool fasterThanPeer = true;
    if (run.peers) {
        peer = QStringLiteral("rofi start -> mapped: median %1, p99 %2")
                   .arg(ms(run.peers->rofiMapped.median), ms(run.peers->rofiMapped.p99));
        // The launcher's first damage after the map, which is later than its map, is compared with
        // rofi's map alone.
        fasterThanPeer = p.median < run.peers->rofiMapped.median;
    }
    // The goal also fails if any press missed or no sample was kept, even when the medians look
    // good.
    addTarget(run.sizeName, QStringLiteral("hot key -> panel painted: median <= 16 ms, p99 <= 33 ms"),
              QStringLiteral("median %1, p99 %2").arg(ms(p.median), ms(p.p99)),
              failures == 0 && p.count > 0 && p.median <= 16 && p.p99 <= 33);
    // Only added when peers were measured for this home, so a run without the peers section has
    // one hot key goal fewer.
    if (run.peers)
        addTarget(run.sizeName, QStringLiteral("hot key -> panel painted faster than rofi's start -> mapped"),
                  QStringLiteral("median %1 vs %2").arg(ms(p.median), ms(run.peers->rofiMapped.median)),
                  fasterThanPeer && p.count > 0, peer);
}

// Types `query` a key at a time, each prefix's final list painted before the next key.
bool typeSettled(LauncherInstance &launcher, WindowEventRecorder &recorder, const QString &query) {
    // Each character waits up to 15 s for the final list of the text typed so far. For "budget" it
    // waits on "b", "bu", … "budget" in turn. It returns false at the first prefix without an
    // answer, leaving the field part-typed.
    launcher.clearField();
    launcher.idle(100ms);
    for (qsizetype i = 0; i < query.size(); ++i) {
        recorder.clearEvents();
        const auto pressed = launcher.type(query.at(i));
        if (!launcher.waitForFinal(query.left(i + 1), pressed, 15s))
            return false;
    }
    // A settle time after the last answer, before the caller starts timing.
    launcher.idle(200ms);
    return true;
}

// Types a fresh word of at least 6 letters, waiting on each prefix, so that both the word and the
// word less its last letter have answers the panel has seen. Then it alternates removing and
// retyping the last letter, 2 × repetitions keys in all, with no warm-up pass dropped.
void instantSection(const Options &options, HomeRun &run, LauncherInstance &launcher,
                    WindowEventRecorder &recorder) {
    printHeading(QStringLiteral("Keystroke -> instant answer painted (%1 home)").arg(run.sizeName));
    // At least 6 letters, so that chopping one still leaves a query of 5 or more.
    const QString word = run.freshWord(6);
    if (!launcher.showPanel() || !typeSettled(launcher, recorder, word)) {
        std::printf("  the panel did not answer \"%s\"\n", qPrintable(word));
        return;
    }
    // BackSpace and the last letter in turn: each query has its answer in the panel's cache.
    std::vector<double> anyDamage, painted, applied;
    int failures = 0;
    int notInstant = 0;
    // Even passes erase and odd passes retype. For "charts", pass 0 waits for "chart" and pass 1
    // for "charts".
    for (int i = 0; i < 2 * options.repetitions; ++i) {
        const bool erase = i % 2 == 0;
        const QString query = erase ? word.chopped(1) : word;
        launcher.idle(std::chrono::milliseconds(100 + QRandomGenerator::global()->bounded(100)));
        recorder.clearEvents();
        // An erase pass taps 0xff08, the BackSpace of the comment above; a retype pass types the
        // word's last letter.
        const auto pressed = erase ? recorder.tap(0xff08) : launcher.type(word.back());
        const auto list = launcher.waitForFinal(query, pressed, 3s);
        if (!list) {
            ++failures;
            continue;
        }
        // Three figures per key: the damage after the paint that showed the awaited list, the
        // first damage of any kind, and when the trace says the list was applied.
        const auto paint = launcher.paintShowing(*list);
        painted.push_back(milliseconds(*launcher.damageAfter(paint->at) - pressed));
        anyDamage.push_back(milliseconds(*launcher.damageAfter(pressed) - pressed));
        applied.push_back(milliseconds(list->at - pressed));
        // An answer applied 50 ms or later came from the debounced search rather than the cache.
        // For example, 52.3 ms counts as not instant.
        if (milliseconds(list->at - pressed) >= debounceMs)
            ++notInstant;
        // The debounced search that follows every keystroke answers the same rows; let it land.
        recorder.waitUntil(
            [&] {
                // Polls the trace until it holds a list numbered after the instant one, up to 2 s.
                // This stops the debounced list from landing during the next key's measurement.
                launcher.trace().update();
                const auto last = launcher.trace().lastList(list->at);
                return last && last->number > list->number;
            },
            2s);
    }
    const Stats p = statsOf(painted);
    printStatsRow("key -> list applied (trace)", statsOf(applied));
    printStatsRow("key -> first damage of the panel", statsOf(anyDamage));
    printStatsRow("key -> instant list painted (damage after it)", p);
    if (failures || notInstant)
        std::printf(
            "  %d keys without a painted answer within 3 s; %d answers came only after the debounce\n",
            failures, notInstant);
    // Met only if every key got a painted answer, none came after the debounce, and the painted
    // median is at most 8 ms.
    addTarget(run.sizeName, QStringLiteral("keystroke -> instant answer painted: median <= 8 ms"),
              QStringLiteral("median %1 (p99 %2)").arg(ms(p.median), ms(p.p99)),
              p.count > 0 && failures == 0 && notInstant == 0 && p.median <= 8);
}

// Where the panel's own time goes between a key and the painted answer, from the trace: the debounce
// timer firing late, the answer's way from the worker to the installed list, and the paint.
struct PanelCostParts {
    // Three shares of the key-to-paint time, one sample per measured query, each in milliseconds.
    std::vector<double> timerLate, handOver, paint;

    void add(MonotonicClock::time_point pressed, const TracedSearch &search,
             MonotonicClock::time_point applied, double paintedMs) {
        // How late the search started beyond the 50 ms debounce. For example, a press at 0 and a
        // search start at 53.2 ms give 3.2 ms.
        timerLate.push_back(milliseconds(search.start - pressed) - debounceMs);
        // From the end of the traced search to the list being installed.
        handOver.push_back(milliseconds(applied - search.end));
        // From the list applied to the painted damage. For example, painted at 71.0 ms with the
        // list applied at 66.5 ms gives 4.5 ms.
        paint.push_back(paintedMs - milliseconds(applied - pressed));
    }
    void print() const {
        printStatsRow("  of which: key -> search started, less debounce", statsOf(timerLate));
        printStatsRow("  of which: search ended -> list applied", statsOf(handOver));
        printStatsRow("  of which: list applied -> painted", statsOf(paint));
    }
};

// Types all but the last letter of a fresh word with every prefix answered, then the last letter.
// The full word has never been queried, so it needs a real search. The goal is the panel's own
// cost beyond that search and the debounce.
void coldSection(const Options &options, HomeRun &run, LauncherInstance &launcher,
                 WindowEventRecorder &recorder, ReferenceSearch &reference) {
    printHeading(
        QStringLiteral("Keystroke -> final answer of a cold query painted (%1 home)").arg(run.sizeName));
    std::printf("  %-12s %9s %9s %9s %9s %9s %9s %9s\n", "query", "preview", "applied", "final", "search",
                "core", "debounce", "panel");
    // applied: the final list installed (the launcher's trace); final: the panel's damage after it;
    // search: the launcher's own search for the query (its trace); core: the same search in this process.
    // The index's statements take 1.5 times as long on some runs as on others, on this machine even
    // for SQLite alone, so the panel's cost is taken against the search the launcher itself ran.
    std::vector<double> finals, applieds, searches, cores, panelCosts, previews;
    PanelCostParts parts;
    int failures = 0;
    // At most repetitions queries; the loop ends early once fresh words of 5 letters or more run
    // out.
    for (int i = 0; i < options.repetitions; ++i) {
        const QString word = run.freshWord(5);
        if (word.isEmpty())
            break;
        if (!launcher.showPanel() || !typeSettled(launcher, recorder, word.chopped(1))) {
            ++failures;
            continue;
        }
        recorder.clearEvents();
        const auto pressed = launcher.type(word.back());
        const auto list = launcher.waitForFinal(word, pressed, 15s);
        // The launcher's own last search for this word before the final list was applied. Without
        // one, the query cannot be split into its parts and counts as a failure.
        const auto ran = list ? launcher.trace().lastSearch(word, list->at) : std::nullopt;
        if (!list || !ran) {
            ++failures;
            continue;
        }
        const double final = milliseconds(*launcher.damageAfter(launcher.paintShowing(*list)->at) - pressed);
        const double applied = milliseconds(list->at - pressed);
        // -1 marks a query with no preview painted before the final list. It is printed as -1.0 in
        // the table and kept out of the preview statistics.
        double preview = -1;
        // A list for this word after the press, taken as a preview only if the paint that showed
        // it belongs to a list numbered below the final one, that is, one installed earlier.
        if (const auto p = launcher.trace().firstList(pressed, true, word)) {
            if (const auto paint = launcher.paintShowing(*p); paint && paint->list < list->number)
                preview = milliseconds(*launcher.damageAfter(paint->at) - pressed);
        }
        launcher.idle(100ms);
        const double search = milliseconds(ran->end - ran->start);
        // The same cold search run in this process. It is printed for comparison only and takes no
        // part in the goal.
        const double core = reference.coldMilliseconds(word);
        // For example, a final paint at 140.0 ms after a search of 82.5 ms gives 140.0 − 50 − 82.5
        // = 7.5 ms of the panel's own cost.
        const double panel = final - debounceMs - search;
        finals.push_back(final);
        applieds.push_back(applied);
        searches.push_back(search);
        cores.push_back(core);
        panelCosts.push_back(panel);
        if (preview >= 0)
            previews.push_back(preview);
        parts.add(pressed, *ran, list->at, final);
        std::printf("  %-12s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %+9.1f\n", qPrintable(word), preview,
                    applied, final, search, core, debounceMs, panel);
        std::fflush(stdout);
    }
    const Stats f = statsOf(finals);
    const Stats s = statsOf(searches);
    const Stats c = statsOf(panelCosts);
    printStatsRow("key -> preview painted (filtered rows)", statsOf(previews));
    printStatsRow("key -> final list applied (trace)", statsOf(applieds));
    printStatsRow("key -> final answer painted", f);
    printStatsRow("that query's search in the launcher (trace)", s);
    printStatsRow("the same cold search in this process", statsOf(cores));
    printStatsRow("panel's own cost = final - debounce - search", c);
    parts.print();
    if (failures)
        std::printf("  %d queries without a painted final answer\n", failures);
    addTarget(
        run.sizeName,
        QStringLiteral("final answer painted <= its search time + 16 ms (median, after the 50 ms debounce)"),
        QStringLiteral("panel's own cost median %1%2 (final %3, search %4)")
            .arg(c.median >= 0 ? QStringLiteral("+") : QString())
            .arg(ms(c.median), ms(f.median), ms(s.median)),
        c.count > 0 && failures == 0 && c.median <= frameMs);
}

// For each fresh word of at least 6 letters, types it at one key every 50 ms, then checks from the
// trace which prefix each painted list answers. A paint answering a shorter prefix than one
// already shown is stale. It also times the last paint against the word's cold search.
void burstSection(const Options &options, HomeRun &run, LauncherInstance &launcher,
                  WindowEventRecorder &recorder, ReferenceSearch &reference) {
    printHeading(
        QStringLiteral("Typing burst: a real word, one key every 50 ms (%1 home)").arg(run.sizeName));
    // search: the launcher's own search for the whole word (its trace); overlap: how long an earlier,
    // superseded search was still running beside it, the most it can have waited for one; core: the
    // word's cold search in this process. The word's cold time is the launcher's search less the overlap,
    // so the excess holds the panel's cost and any wait for superseded work, but not the index's
    // run-to-run spread on this machine (see the cold section).
    std::printf("  %-12s %7s %7s %7s %7s %9s %9s %9s %9s %9s\n", "word", "lists", "painted", "stale",
                "unknown", "last", "search", "overlap", "core", "excess");
    std::vector<double> excesses, overlaps;
    PanelCostParts parts;
    int stalePaints = 0;
    int unknown = 0;
    int failures = 0;
    for (int i = 0; i < options.repetitions; ++i) {
        const QString word = run.freshWord(6);
        if (word.isEmpty())
            break;
        if (!launcher.showPanel()) {
            ++failures;
            continue;
        }
        // Each burst starts from an empty field, with 300 ms of quiet so earlier work has settled.
        launcher.clearField();
        launcher.idle(300ms);
        recorder.clearEvents();
        const auto began = MonotonicClock::now();
        launcher.typeText(word.chopped(1), 50ms);
        // Waits out the rest of the current 50 ms period so the last key stays on the same rhythm.
        // For example, 263 ms since the first key gives 263 % 50 = 13, so the wait is 37 ms and
        // the last key goes at 300 ms.
        launcher.idle(std::chrono::milliseconds(50) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(MonotonicClock::now() - began) %
                          50ms);
        const auto last = launcher.type(word.back());
        const auto final = launcher.waitForFinal(word, last, 15s);
        // Anything painted late would show here.
        launcher.idle(400ms);
        const auto ran = final ? launcher.trace().lastSearch(word, final->at) : std::nullopt;
        if (!final || !ran) {
            ++failures;
            continue;
        }
        double overlap = 0;
        // Overlap is the longest stretch any search started in this burst, before the last one,
        // kept running after the last began, cut off at the last search's end. For example, an
        // earlier search from 100 to 180 ms beside a last one from 150 to 230 ms gives 30 ms.
        for (const TracedSearch &other : launcher.trace().searches()) {
            if (other.start >= began && other.start < ran->start && other.end > ran->start)
                overlap = std::max(overlap, milliseconds(std::min(other.end, ran->end) - ran->start));
        }
        const double lastPainted =
            milliseconds(*launcher.damageAfter(launcher.paintShowing(*final)->at) - last);

        // Which prefix each painted list answers: a preview answers the text it was filtered for; a final
        // list the longest prefix whose own answer has the same rows.
        std::map<int, TracedList> byNumber;
        // Only lists installed since the burst began are considered, keyed by their number so each
        // paint can find its list.
        for (const TracedList &list : launcher.trace().lists()) {
            if (list.at >= began)
                byNumber[list.number] = list;
        }
        // newest is the longest prefix painted so far, as an index into word. Any later paint
        // answering a shorter prefix is stale.
        int newest = -1;
        int painted = 0;
        int staleHere = 0;
        int unknownHere = 0;
        for (const TracedPaint &paint : launcher.trace().paints()) {
            const auto it = byNumber.find(paint.list);
            if (it == byNumber.end())
                continue;
            ++painted;
            const TracedList &list = it->second;
            int answers = -1;
            // The prefix index of a list's own query: "cha" gives 2, the position of its last
            // letter in the word.
            const int typed = int(list.query.size()) - 1;
            // A preview answers its own text. A final list answers its own query if its rows match
            // what this process finds for that query. Otherwise the prefixes of the word are tried
            // from the longest down, and the first with the same fingerprint is taken.
            if (list.preview || (typed >= 0 && reference.fingerprint(list.query) == list.fingerprint)) {
                answers = typed;
            } else {
                for (int k = int(word.size()) - 1; k >= 0 && answers < 0; --k) {
                    if (reference.fingerprint(word.left(k + 1)) == list.fingerprint)
                        answers = k;
                }
            }
            // A list matching no prefix is reported and left out of the stale check, so it can
            // neither raise newest nor count as stale.
            if (answers < 0) {
                ++unknownHere;
                std::printf(
                    "  (list %d, %s, %d rows for \"%s\", answers no prefix of \"%s\" in this process)\n",
                    list.number, list.preview ? "preview" : "final", list.rows, qPrintable(list.query),
                    qPrintable(word));
                continue;
            }
            if (answers < newest)
                ++staleHere;
            newest = std::max(newest, answers);
        }
        const double search = milliseconds(ran->end - ran->start);
        // The launcher's search less the time it may have waited on a superseded one stands for
        // the word's cold time.
        const double cold = search - overlap;
        // For example, a last paint at 180 ms after a 110 ms search with 30 ms of overlap gives a
        // cold time of 80 and an excess of 180 − 80 − 50 = 50 ms.
        const double excess = lastPainted - cold - debounceMs;
        excesses.push_back(excess);
        overlaps.push_back(overlap);
        parts.add(last, *ran, final->at, lastPainted);
        stalePaints += staleHere;
        unknown += unknownHere;
        std::printf("  %-12s %7d %7d %7d %7d %9.1f %9.1f %9.1f %9.1f %+9.1f\n", qPrintable(word),
                    int(byNumber.size()), painted, staleHere, unknownHere, lastPainted, search, overlap,
                    reference.coldMilliseconds(word), excess);
        std::fflush(stdout);
    }
    const Stats e = statsOf(excesses);
    printStatsRow("superseded search still running beside the last", statsOf(overlaps));
    printStatsRow("last key -> last list painted, minus cold search and debounce", e);
    parts.print();
    std::printf("  stale paints: %d; painted lists matching no prefix's answer: %d; bursts without a final "
                "answer: %d\n",
                stalePaints, unknown, failures);
    // e.count is the number of bursts that reached a final answer, so at least one is needed for
    // the goal to count as met.
    addTarget(run.sizeName, QStringLiteral("burst: zero stale paints"),
              QStringLiteral("%1 stale paints in %2 bursts (%3 lists unmatched)")
                  .arg(stalePaints)
                  .arg(e.count)
                  .arg(unknown),
              stalePaints == 0 && failures == 0 && e.count > 0);
    // This goal uses the p99 of the excess, not its median, against one 16 ms frame.
    addTarget(run.sizeName, QStringLiteral("burst: last list painted within cold time + debounce + 16 ms"),
              QStringLiteral("excess median %1, p99 %2").arg(ms(e.median), ms(e.p99)),
              e.count > 0 && e.p99 <= frameMs);
}

// When the program of `name`'s application started, once it has (within `timeout`).
std::optional<MonotonicClock::time_point> programStarted(WindowEventRecorder &recorder, const HomeRun &run,
                                                         const QString &name,
                                                         std::chrono::milliseconds timeout) {
    // The mark program writes its start time into this file. The value is read as nanoseconds of
    // MonotonicClock, so it must come from the same clock as this process.
    QFile mark(run.marks + QLatin1Char('/') + name);
    // The wait's result is not needed: when no file appears in time, the open below fails and
    // nullopt is returned.
    recorder.waitUntil([&] { return mark.exists(); }, timeout);
    if (!mark.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool number = false;
    const qint64 nanoseconds = mark.readAll().trimmed().toLongLong(&number);
    mark.close();
    // Removed after reading so that the next start of the same name is seen only once its own mark
    // appears.
    mark.remove();
    if (!number)
        return std::nullopt;
    return MonotonicClock::time_point(std::chrono::nanoseconds(nanoseconds));
}

// Return -> the program started, as a fast typist meets it: an application's name never typed before,
// 12 ms a key from an empty field, and Return as the next key, while its answer is still on its way (the
// panel holds the key until the answer comes); then the same name again, whose answer the panel now
// knows, and Return as fast (the instant case). The start is the program's own note of its first moment;
// the trace says whether the panel held the Return and when it acted on it.
void returnSection(const Options &options, HomeRun &run, LauncherInstance &launcher,
                   WindowEventRecorder &recorder) {
    printHeading(QStringLiteral("Return -> program started, 12 ms a key (%1 home)").arg(run.sizeName));
    std::printf("  %-10s %9s %9s %9s %9s\n", "name", "burst", "acted", "instant", "acted");
    struct Case {
        std::vector<double> started, acted;
        int held = 0, missed = 0;
    } burst, instant;
    for (int i = 0; i <= options.repetitions && i < run.markNames.size(); ++i) {
        const QString &name = run.markNames.at(i);
        // Slots 0 and 1 are the burst case's start and acted times, slots 2 and 3 the instant
        // case's. -1 marks a time not measured and prints as -1.0.
        double figures[4] = {-1, -1, -1, -1};
        // The burst case must run first: the instant case relies on the burst having just answered
        // the same name.
        for (Case *c : {&burst, &instant}) {
            if (!launcher.showPanel()) {
                ++c->missed;
                continue;
            }
            launcher.clearField();
            launcher.idle(300ms);
            recorder.clearEvents();
            // 12 ms a key from the empty field, with Return as the next key; the call returns the
            // moment of the Return.
            const auto returned = launcher.typeTextThenReturn(name, 12ms);
            // Nothing is launched if the panel lands on another row. The name's mark then never
            // appears, and the case counts as missed after 5 s.
            const auto started = programStarted(recorder, run, name, 5s);
            launcher.idle(200ms);
            if (!started) {
                ++c->missed;
                continue;
            }
            // A launcher whose trace says nothing of Return keys is timed by the start alone.
            const auto acted = launcher.trace().firstReturn(QStringLiteral("acted"), returned);
            const bool held = launcher.trace().firstReturn(QStringLiteral("held"), returned).has_value();
            const double startedMs = milliseconds(*started - returned);
            figures[c == &burst ? 0 : 2] = startedMs;
            figures[c == &burst ? 1 : 3] = acted ? milliseconds(acted->at - returned) : -1;
            if (i == 0) // the first start of the program and of the launching road warms them
                continue;
            // held and the averages cover only the measured passes; pass 0's row is printed but
            // left out of the statistics.
            c->held += held ? 1 : 0;
            c->started.push_back(startedMs);
            if (acted)
                c->acted.push_back(milliseconds(acted->at - returned));
        }
        std::printf("  %-10s %9.1f %9.1f %9.1f %9.1f\n", qPrintable(name), figures[0], figures[1], figures[2],
                    figures[3]);
        std::fflush(stdout);
    }
    const Stats burstStarted = statsOf(burst.started);
    const Stats instantStarted = statsOf(instant.started);
    printStatsRow("key burst + Return -> program started", burstStarted);
    printStatsRow("  of which Return -> acted on (trace)", statsOf(burst.acted));
    printStatsRow("instant answer + Return -> program started", instantStarted);
    printStatsRow("  of which Return -> acted on (trace)", statsOf(instant.acted));
    std::printf("  Returns held for their answer: burst %d of %d, instant %d of %d; nothing started within "
                "5 s: burst %d, instant %d\n",
                burst.held, burstStarted.count, instant.held, instantStarted.count, burst.missed,
                instant.missed);
}

// Warm: repetitions + 1 starts with the first dropped, each stopped at once. Cold: repetitions
// starts, each after resetting the launcher's state and evicting file caches, with none dropped.
// Only the warm median makes the goal.
void startupSection(const Options &options, HomeRun &run, LauncherInstance &launcher) {
    printHeading(QStringLiteral("Start-up: process start -> panel mapped (%1 home)").arg(run.sizeName));
    std::vector<double> warmMapped, warmPainted, coldMapped, coldPainted;
    int failures = 0;
    for (int i = 0; i <= options.repetitions; ++i) {
        const auto timing = launcher.start();
        // Each start is stopped as soon as its timing is known, so every pass starts a fresh
        // process.
        launcher.stop();
        if (!timing) {
            ++failures;
            continue;
        }
        if (i > 0) {
            warmMapped.push_back(timing->mappedMs);
            warmPainted.push_back(timing->paintedMs);
        }
        launcher.idle(200ms);
    }
    for (int i = 0; i < options.repetitions; ++i) {
        QString error;
        // A failed reset ends the section right away: nothing is printed beyond the error and no
        // start-up goal is added for this home.
        if (!launcher.resetState(&error)) {
            std::printf("  %s\n", qPrintable(error));
            return;
        }
        launcher.evictFileCaches();
        const auto timing = launcher.start();
        launcher.stop();
        if (!timing) {
            ++failures;
            continue;
        }
        coldMapped.push_back(timing->mappedMs);
        coldPainted.push_back(timing->paintedMs);
        launcher.idle(200ms);
    }
    const Stats wm = statsOf(warmMapped);
    printStatsRow("warm: start -> panel mapped", wm);
    printStatsRow("warm: start -> panel painted", statsOf(warmPainted));
    printStatsRow("cold: start -> panel mapped", statsOf(coldMapped));
    printStatsRow("cold: start -> panel painted", statsOf(coldPainted));
    if (failures)
        std::printf("  %d starts showed no panel within 30 s\n", failures);
    QString peer;
    if (run.peers)
        peer = QStringLiteral("bare Qt window start -> mapped %1; rofi %2")
                   .arg(ms(run.peers->bareMapped.median), ms(run.peers->rofiMapped.median));
    // Cold figures appear in the goal's text but do not decide whether it is met.
    addTarget(run.sizeName, QStringLiteral("start -> panel mapped <= 300 ms warm"),
              QStringLiteral("median %1, p99 %2 (cold: median %3)")
                  .arg(ms(wm.median), ms(wm.p99), ms(statsOf(coldMapped).median)),
              failures == 0 && wm.count > 0 && wm.median <= 300, peer);
}

// Dead: gone, or a zombie that is no longer anyone's to wait for.
bool isDead(qint64 pid) {
    // A missing /proc entry means the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows the last ')' and a space, because the command name in parentheses
    // may itself hold spaces or ')'. For example, "1234 (sleep) Z 1 …" gives "Z".
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// Control+Q while "cc hallo welt" waits on a translation interpreter that never answers (it ignores its
// input and SIGTERM, and sleeps; its runtime check at start-up hangs the same way): time to the process
// gone, and how many of the interpreters it started are still alive a second later.
void quitWithHungInterpreter(const Options &options, HomeRun &run, LauncherInstance &launcher) {
    // The script and its pid log go beside the launcher's output file, so they live in that
    // launcher's state folder.
    const QString folder = QFileInfo(launcher.outputFile()).absolutePath();
    const QString started = folder + QStringLiteral("/hung-interpreter-started.txt");
    const QString interpreter = folder + QStringLiteral("/hung-python");
    QFile script(interpreter);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        script.write("#!/bin/sh\ntrap '' TERM\necho $$ >> '" + QFile::encodeName(started) +
                     "'\nexec sleep 600\n") < 0) {
        std::printf("  cannot write %s\n", qPrintable(interpreter));
        return;
    }
    script.close();
    // Owner read, write and execute, so the launcher can run the script as an interpreter.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("ORVEX_TRANSLATION_PYTHON"), interpreter);
    // Set before the loop and cleared after it, so only this part's starts carry the hung
    // interpreter.
    launcher.setExtraEnvironment(extra);

    const QString query = QStringLiteral("cc hallo welt");
    std::vector<double> times;
    int failures = 0;
    int left = 0;
    for (int i = 0; i < options.repetitions; ++i) {
        // Cleared before each pass so the log lists only the interpreters this pass started.
        QFile::remove(started);
        QString error;
        if (!launcher.resetState(&error) || !launcher.start()) {
            ++failures;
            continue;
        }
        const auto from = MonotonicClock::now();
        launcher.typeText(query, 20ms);
        // The pending row is painted once the lookups have started; the first request reaches the
        // interpreter right after.
        if (!launcher.waitForFinal(query, from, 10s)) {
            ++failures;
            launcher.stop();
            continue;
        }
        launcher.idle(100ms);
        // quit returns how long the process took to end, or nothing when it did not end; the
        // latter counts as a failure.
        if (const auto took = launcher.quit(LauncherInstance::QuitBy::controlQ))
            times.push_back(*took);
        else
            ++failures;
        launcher.idle(1s);
        QFile log(started);
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : log.readAll().split('\n')) {
                const qint64 pid = line.trimmed().toLongLong();
                // The empty text after the last newline converts to 0 and is skipped along with
                // pids already dead.
                if (pid <= 0 || isDead(pid))
                    continue;
                ++left;
                // What the launcher left is ended here, so that the runs do not pile up.
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
        }
    }
    launcher.setExtraEnvironment({});
    const Stats stats = statsOf(times);
    printStatsRow("Control+Q, hung interpreter -> ended", stats);
    std::printf("  interpreters left running after the quit: %d\n", left);
    if (failures)
        std::printf("  %d quits failed (no start, no answer, or still running after 10 s)\n", failures);
    // Met only with no failures, at least one timed quit, a p99 of at most 500 ms, and no
    // interpreter left alive in any pass.
    addTarget(run.sizeName, QStringLiteral("quit with a hung translation interpreter <= 500 ms, none left"),
              QStringLiteral("median %1, p99 %2; %3 left").arg(ms(stats.median), ms(stats.p99)).arg(left),
              failures == 0 && stats.count > 0 && stats.p99 <= 500 && left == 0);
}

// Quit while the first crawl of the home runs: the panel is up at once, the walks take seconds on the
// large home. Time from Control+Q (or SIGTERM, as at logout) to the process gone. Then the same with a
// translation waiting on an interpreter that never answers.
void quitSection(const Options &options, HomeRun &run, LauncherInstance &launcher) {
    // Each way of quitting gets repetitions fresh starts from reset state, so every quit hits a
    // first crawl. Failures of both ways are added together.
    printHeading(QStringLiteral("Quit during the first crawl (%1 home)").arg(run.sizeName));
    using QuitBy = LauncherInstance::QuitBy;
    int failures = 0;
    Stats byKey, bySignal;
    for (const QuitBy by : {QuitBy::controlQ, QuitBy::terminationSignal}) {
        std::vector<double> times;
        for (int i = 0; i < options.repetitions; ++i) {
            QString error;
            if (!launcher.resetState(&error) || !launcher.start()) {
                ++failures;
                continue;
            }
            // The crawl starts with the first search the panel runs; let it get under way.
            launcher.idle(100ms);
            if (const auto took = launcher.quit(by))
                times.push_back(*took);
            else
                ++failures;
        }
        const Stats stats = statsOf(times);
        printStatsRow(by == QuitBy::controlQ ? "Control+Q -> process ended" : "SIGTERM -> process ended",
                      stats);
        (by == QuitBy::controlQ ? byKey : bySignal) = stats;
    }
    if (failures)
        std::printf("  %d quits failed (no start, or still running after 10 s)\n", failures);
    // Both ways must have samples and a p99 of at most 500 ms for the goal to be met.
    addTarget(run.sizeName, QStringLiteral("quit during the first crawl <= 500 ms"),
              QStringLiteral("Control+Q median %1, p99 %2; SIGTERM median %3, p99 %4")
                  .arg(ms(byKey.median), ms(byKey.p99), ms(bySignal.median), ms(bySignal.p99)),
              failures == 0 && byKey.count > 0 && bySignal.count > 0 && byKey.p99 <= 500 &&
                  bySignal.p99 <= 500);
    // Prints under this section's heading and adds its own goal line.
    quitWithHungInterpreter(options, run, launcher);
}

void printMemoryRow(const char *what, const ResidentMemory &m) {
    // The fields printed are those of ResidentMemory, in MB.
    std::printf("  %-24s %7.1f MB  (heap and other anonymous %.1f, files %.1f, shared %.1f; peak %.1f)\n",
                what, m.residentMb, m.anonymousMb, m.fileMb, m.sharedMb, m.peakMb);
    std::fflush(stdout);
}

// Reads the resident set three times: idle after start-up, after options.queries distinct queries,
// and through options.cycles show/type/hide cycles. The goals are an absolute ceiling on the large
// home and the growth over the cycles.
void memorySection(const Options &options, HomeRun &run, LauncherInstance &launcher,
                   WindowEventRecorder &recorder) {
    printHeading(QStringLiteral("Memory: resident set of the running launcher (%1 home)").arg(run.sizeName));
    if (!launcher.start()) {
        std::printf("  the launcher did not start\n");
        return;
    }
    launcher.waitUntilIdle(1s, 60s);
    const ResidentMemory started = launcher.memory();
    printMemoryRow("after start-up (idle)", started);

    int failures = 0;
    QStringList queries;
    // Uses fresh words while they last, then reuses the word list cyclically by index. If there
    // are no words at all, value() yields an empty query.
    for (int i = 0; i < options.queries; ++i) {
        QString word = run.freshWord(5);
        if (word.isEmpty())
            word = run.words.value(i % std::max<qsizetype>(1, run.words.size()));
        queries.append(word);
    }
    // The panel is shown once for all queries; each query clears the field and waits up to 15 s
    // for its final list.
    launcher.showPanel();
    for (const QString &query : queries) {
        launcher.clearField();
        recorder.clearEvents();
        const auto began = MonotonicClock::now();
        launcher.typeText(query, 20ms);
        if (!launcher.waitForFinal(query, began, 15s))
            ++failures;
    }
    // Read once the launcher has settled: a crawl still under way holds the old lists and the new.
    launcher.waitUntilIdle(1s, 60s);
    const ResidentMemory afterQueries = launcher.memory();
    printMemoryRow(qPrintable(QStringLiteral("after %1 queries").arg(queries.size())), afterQueries);
    if (failures)
        std::printf("  %d queries without a final answer\n", failures);

    // Show, type, hide: a day of use in a few minutes. A handful of short queries, cached after the first
    // round, as people repeat themselves.
    QStringList shortQueries;
    // Up to 20 three-letter prefixes of the first queries, for example "charts" gives "cha".
    // Repeats are kept, so some prefixes come up more often.
    for (int i = 0; i < 20 && i < queries.size(); ++i)
        shortQueries.append(queries.at(i).left(3));
    std::vector<std::pair<int, ResidentMemory>> samples{{0, afterQueries}};
    int cycleFailures = 0;
    const auto loopStart = MonotonicClock::now();
    for (int cycle = 1; cycle <= options.cycles; ++cycle) {
        recorder.clearEvents();
        // A cycle whose hide or show fails is counted and skips its typing and its memory sample.
        if (!launcher.hidePanel() || !launcher.showPanel()) {
            ++cycleFailures;
            continue;
        }
        // Showing selects the field's text after 50 ms, so typing replaces the last query.
        launcher.idle(70ms);
        // The index wraps: with 20 short queries, cycle 1 uses the one at index 1 and cycle 20 the
        // one at index 0.
        const QString query = shortQueries.at(cycle % shortQueries.size());
        const auto began = MonotonicClock::now();
        launcher.typeText(query, 15ms);
        if (!launcher.waitForFinal(query, began, 10s))
            ++cycleFailures;
        // Samples at cycle 100, at every tenth of the cycles, and at the last. With 1000 cycles
        // that is 100, 200, …, 1000; with --quick's 100 it is every 10th cycle.
        if (cycle == 100 || cycle % std::max(1, options.cycles / 10) == 0 || cycle == options.cycles)
            samples.push_back({cycle, launcher.memory()});
    }
    launcher.hidePanel();
    launcher.waitUntilIdle(1s, 60s);
    const ResidentMemory end = launcher.memory();
    // The last sample is overwritten with the reading taken after hiding and settling, so its row
    // agrees with the growth figure.
    samples.back().second = end;
    std::printf(
        "  %d show/type/hide cycles in %.0f s%s:\n", options.cycles,
        milliseconds(MonotonicClock::now() - loopStart) / 1000,
        cycleFailures ? qPrintable(QStringLiteral(" (%1 cycles without an answer)").arg(cycleFailures)) : "");
    for (const auto &[cycle, memory] : samples)
        printMemoryRow(qPrintable(QStringLiteral("  after cycle %1").arg(cycle, 5)), memory);
    // Growth counts only the cycles, from the reading after the queries to the end; start-up and
    // the query phase are left out.
    const double growth = end.residentMb - afterQueries.residentMb;
    QString peer;
    if (run.peers)
        peer = QStringLiteral("bare Qt Widgets window %1 MB; rofi %2 MB")
                   .arg(run.peers->bareResidentMb, 0, 'f', 1)
                   .arg(run.peers->rofiResidentMb, 0, 'f', 1);
    // The 120 MB ceiling applies only to the large home; every home gets the growth goal.
    if (run.sizeName == QLatin1String("large"))
        addTarget(run.sizeName,
                  QStringLiteral("resident set <= 120 MB after %1 queries (the goal's 200 without --quick)")
                      .arg(queries.size()),
                  QStringLiteral("%1 MB (after start-up %2 MB)")
                      .arg(afterQueries.residentMb, 0, 'f', 1)
                      .arg(started.residentMb, 0, 'f', 1),
                  afterQueries.residentMb <= 120 && failures == 0, peer);
    addTarget(run.sizeName, QStringLiteral("growth over the show/type/hide cycles <= 5 MB"),
              QStringLiteral("%1%2 MB over %3 cycles")
                  .arg(growth >= 0 ? QStringLiteral("+") : QString())
                  .arg(growth, 0, 'f', 1)
                  .arg(options.cycles),
              growth <= 5 && cycleFailures == 0, peer);
    launcher.stop();
}

// A private session bus for the launcher, as a desktop session has one.
class SessionBus {
public:
    // Starts dbus-daemon with its socket in folder and waits up to 5 s for it to print its address
    // on stdout. That address becomes the launcher's DBUS_SESSION_BUS_ADDRESS.
    bool start(const QString &folder) {
        QDir().mkpath(folder);
        if (!daemon_.start(QStringLiteral("dbus-daemon"),
                           {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1"),
                            QStringLiteral("--address=unix:path=%1/bus").arg(folder)},
                           QProcessEnvironment::systemEnvironment()) ||
            !daemon_.process().waitForReadyRead(5000))
            return false;
        // trimmed() drops the newline after the printed address.
        address_ = QString::fromUtf8(daemon_.standardOutput()).trimmed();
        // An empty address counts as failure. main then leaves the bus variable unset and goes on
        // without a private bus.
        return !address_.isEmpty();
    }
    const QString &address() const { return address_; }

private:
    test::ChildProcess daemon_;
    QString address_;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const auto parsed = parseOptions(QCoreApplication::arguments());
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: LauncherBench [--sizes small,large] [--seed N] [--root DIR] [--repetitions N]\n"
                     "                     [--cycles N] [--sections peers,hotkey,instant,cold,burst,return,"
                     "startup,memory,quit]\n"
                     "                     [--launcher PATH] [--quick]\n");
        return 2;
    }
    const Options &options = *parsed;
    // False only when the sections are exactly "peers". "peers,startup", or even "peers,peers",
    // still need the launcher.
    const bool needsLauncher = options.sections != QStringList{QStringLiteral("peers")};
    if (needsLauncher && (options.launcher.isEmpty() || !QFileInfo(options.launcher).isExecutable())) {
        std::fprintf(stderr, "no orvex-launcher to drive (--launcher PATH)\n");
        return 1;
    }

    std::printf("machine: %s\n", qPrintable(machineLine()));
    std::printf("load at start: %s\n", qPrintable(loadLine()));
    std::printf("repetitions: %d, cycles: %d, queries: %d\n", options.repetitions, options.cycles,
                options.queries);

    // All scratch folders (the window manager's home, the bus, each launcher state) live here.
    // QTemporaryDir removes it when main returns.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/orvex-launcher-bench-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    // openbox reads its settings from a home of the benchmark's own.
    const QString windowManagerHome = scratch.filePath(QStringLiteral("wm"));
    QProcessEnvironment desktopEnvironment = QProcessEnvironment::systemEnvironment();
    desktopEnvironment.insert(QStringLiteral("HOME"), windowManagerHome);
    desktopEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                              windowManagerHome + QStringLiteral("/.config"));
    desktopEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"),
                              windowManagerHome + QStringLiteral("/.cache"));
    // The launcher, rofi and the bare window all show on this 1920×1080 display, and the recorder
    // watches it through its own connection.
    const test::DesktopSession display(
        {.screen = {1920, 1080}, .windowManager = true, .baseEnvironment = desktopEnvironment});
    if (!display.isReady()) {
        std::fprintf(stderr, "no private X display (Xvfb with openbox)\n");
        return 1;
    }
    WindowEventRecorder recorder(display.displayName());
    if (!recorder.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(recorder.error()));
        return 1;
    }
    SessionBus bus;
    QProcessEnvironment environment = display.environment();
    // A bus that fails to start is not fatal; the environment just lacks DBUS_SESSION_BUS_ADDRESS.
    if (bus.start(scratch.filePath(QStringLiteral("bus"))))
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    std::printf("display %s (Xvfb 1920x1080x24, openbox)\n", display.displayName().constData());

    // Homes are handled in the order given. Failing to get a home exits with 1 before the Goals
    // report is printed.
    for (const QString &sizeName : options.sizes) {
        HomeRun run;
        run.sizeName = sizeName;
        const auto home = ensureHome(options, sizeName);
        if (!home) {
            std::fprintf(stderr, "no synthetic %s home\n", qPrintable(sizeName));
            return 1;
        }
        run.home = *home;
        // The words are taken once per home; freshWord hands them out across all sections of this
        // home.
        run.words = homeWords(run.home);
        printHeading(QStringLiteral("%1 home: %2 (%3 prefix-free words of its names)")
                         .arg(sizeName, run.home)
                         .arg(run.words.size()));
        // Measured per home, because rofi lists this home's applications.
        if (options.has("peers"))
            run.peers = peersSection(options, recorder, display, run.home, scratch.path());
        if (!needsLauncher)
            continue;

        // Each size keeps its launcher state in its own folder, launcher-SIZE under scratch.
        const QString state = scratch.filePath(QStringLiteral("launcher-") + sizeName);
        QDir().mkpath(state);
        LauncherInstance launcher(options.launcher, run.home, state, environment, recorder);
        QString error;
        if (!launcher.resetState(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // Only built when cold or burst will run; those are also the only sections given
        // *reference, so it is never dereferenced empty.
        std::unique_ptr<ReferenceSearch> reference;
        if (options.has("cold") || options.has("burst")) {
            const auto began = MonotonicClock::now();
            reference = std::make_unique<ReferenceSearch>(run.home, state);
            std::printf("reference search core crawled the home in %.0f ms\n",
                        milliseconds(MonotonicClock::now() - began));
        }
        if (options.has("return")) {
            // repetitions + 1 names, one for each pass of returnSection including its warm-up.
            run.markNames = unheardNames(options.seed, options.repetitions + 1);
            run.marks = state + QStringLiteral("/marks");
            writeMarkingApplications(run.markNames, state + QStringLiteral("/xdg-data/applications"),
                                     run.marks);
        }
        // The interactive sections share one started launcher and run in this order. Each
        // continues from the panel state and word cursor the previous one left.
        const bool interactive = options.has("hotkey") || options.has("instant") || options.has("cold") ||
                                 options.has("burst") || options.has("return");
        if (interactive) {
            const auto timing = launcher.start();
            if (!timing) {
                std::fprintf(stderr, "the launcher showed no panel; its output is in %s\n",
                             qPrintable(launcher.outputFile()));
                return 1;
            }
            std::printf("launcher started (panel 0x%x), waiting for its start-up work to finish\n",
                        launcher.panel());
            // Waits for the start-up work to go quiet before the first measurement.
            launcher.waitUntilIdle(1s, 60s);
            if (options.has("hotkey"))
                hotKeySection(options, run, launcher, recorder);
            if (options.has("instant"))
                instantSection(options, run, launcher, recorder);
            if (options.has("cold"))
                coldSection(options, run, launcher, recorder, *reference);
            if (options.has("burst"))
                burstSection(options, run, launcher, recorder, *reference);
            if (options.has("return"))
                returnSection(options, run, launcher, recorder);
            // Stopped before start-up, memory and quit, which each start and stop the launcher
            // themselves.
            launcher.stop();
        }
        reference.reset();
        if (options.has("startup"))
            startupSection(options, run, launcher);
        if (options.has("memory"))
            memorySection(options, run, launcher, recorder);
        if (options.has("quit"))
            quitSection(options, run, launcher);
    }

    printHeading(QStringLiteral("Goals"));
    // Every goal recorded for every home is printed, "met" or "MISSED". Missed goals do not change
    // the exit code, which stays 0.
    for (const Target &t : targets) {
        std::printf("%-6s [%s] %s: %s\n", t.met ? "met" : "MISSED", qPrintable(t.home), qPrintable(t.what),
                    qPrintable(t.figure));
        if (!t.peer.isEmpty())
            std::printf("         peer: %s\n", qPrintable(t.peer));
    }
    std::printf("load at end: %s\n", qPrintable(loadLine()));
    return 0;
}
