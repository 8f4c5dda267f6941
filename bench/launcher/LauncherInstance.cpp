/*
 * Runs one launcher process for the benchmark. It prepares the launcher's private XDG folders and
 * environment, starts it while timing its first window, and sends key taps through the shared
 * WindowEventRecorder. Each tap answers its press time, and the wait methods use that time as the
 * lower bound when they search the recorded map, unmap and damage events of the panel window. The
 * trace file is followed from each start and reread while events are pumped. panel_ is set by
 * start and cleared by stop and quit.
 */
#include "LauncherInstance.h"

#include "Statistics.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orvex::bench {

namespace {

// X keysyms; for Latin-1 characters the keysym equals the code point, which type() relies on.
constexpr xcb_keysym_t keySpace = 0x0020;
constexpr xcb_keysym_t keyA = 0x0061;
constexpr xcb_keysym_t keyQ = 0x0071;
constexpr xcb_keysym_t keyBackSpace = 0xff08;
constexpr xcb_keysym_t keyControl = 0xffe3;
constexpr xcb_keysym_t keyReturn = 0xff0d;

// Writes back the file's dirty pages, then asks the kernel to drop all cached pages (offset 0,
// length 0 cover the whole file), so the next read comes from disk; a file that cannot be opened,
// such as an absent -wal file, is skipped.
void evict(const QString &path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
}

} // namespace

// The trace and output paths are fixed under stateRoot and reused by every start.
LauncherInstance::LauncherInstance(const QString &program, const QString &home, const QString &stateRoot,
                                   const QProcessEnvironment &displayEnvironment,
                                   WindowEventRecorder &recorder)
    : program_(program), home_(home), stateRoot_(stateRoot), displayEnvironment_(displayEnvironment),
      recorder_(recorder), traceFile_(stateRoot + QStringLiteral("/panel-trace.txt")),
      outputFile_(stateRoot + QStringLiteral("/launcher-output.txt")) {}

// Stopping here keeps the child process from outliving this object.
LauncherInstance::~LauncherInstance() {
    stop();
}

// The five folders are handled in turn, and the first failure returns false with a message naming
// the folder.
bool LauncherInstance::resetState(QString *error) {
    for (const char *name : {"config", "data", "cache", "state", "runtime"}) {
        QDir folder(stateRoot_ + QStringLiteral("/xdg-") + QLatin1String(name));
        if (folder.exists() && !folder.removeRecursively()) {
            if (error)
                *error = QStringLiteral("cannot empty %1").arg(folder.path());
            return false;
        }
        // Owner-only permissions (0700) are set on each recreated folder, as the XDG runtime
        // directory requires.
        if (!QDir().mkpath(folder.path()) ||
            !QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            if (error)
                *error = QStringLiteral("cannot make %1").arg(folder.path());
            return false;
        }
    }
    // Written only after the config folder was emptied and recreated; done earlier,
    // removeRecursively would delete it.
    UserDefaults defaults(stateRoot_ + QStringLiteral("/xdg-config/orvex-launcher/defaults.plist"));
    defaults.set(QStringLiteral("launcherPermissionsOnboardingCompleted"), PlistValue(true));
    if (!defaults.flush()) {
        if (error)
            *error = QStringLiteral("cannot write the launcher's defaults");
        return false;
    }
    return true;
}

void LauncherInstance::evictFileCaches() const {
    // The index database plus its -wal and -shm side files.
    const QString database = home_ + QStringLiteral("/.pdf-indexer/index.db");
    for (const QString &path :
         {program_, database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm")})
        evict(path);
}

QProcessEnvironment LauncherInstance::launcherEnvironment() const {
    QProcessEnvironment environment = displayEnvironment_;
    environment.insert(QStringLiteral("HOME"), home_);
    for (const char *name : {"config", "data", "cache", "state", "runtime"}) {
        // qstrcmp is nonzero for every name but "runtime", so "config" gives XDG_CONFIG_HOME and
        // "runtime" gives XDG_RUNTIME_DIR.
        const QString variable = QStringLiteral("XDG_%1_%2")
                                     .arg(QString::fromLatin1(name).toUpper(),
                                          QLatin1String(qstrcmp(name, "runtime") ? "HOME" : "DIR"));
        environment.insert(variable, stateRoot_ + QStringLiteral("/xdg-") + QLatin1String(name));
    }
    // Makes the launcher's windows X windows, which the recorder can watch and send keys to.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    // Inserted last, so extra variables override everything above, HOME and the XDG paths
    // included.
    for (const QString &name : extraEnvironment_.keys())
        environment.insert(name, extraEnvironment_.value(name));
    return environment;
}

std::optional<StartTiming> LauncherInstance::start(std::chrono::milliseconds timeout) {
    // Ends any earlier run first; the trace is followed before the process starts so that its
    // first lines are read.
    stop();
    trace_.follow(traceFile_);
    ProgramStart start;
    start.program = program_;
    start.arguments = {QStringLiteral("--trace"), traceFile_};
    start.environment = launcherEnvironment();
    start.standardOutputFile = outputFile_;
    const auto timing = startAndTimeWindow(recorder_, process_, start, timeout);
    // The timed window becomes the panel; 0 when the start failed or timed out.
    panel_ = timing ? timing->window : 0;
    return timing;
}

void LauncherInstance::stop() {
    process_.stop(std::chrono::seconds(5));
    panel_ = 0;
}

std::optional<double> LauncherInstance::quit(QuitBy by, std::chrono::milliseconds timeout) {
    if (!isRunning())
        return std::nullopt;
    // For Control+Q the clock starts at the tap's press time; for a signal it starts just before
    // SIGTERM is sent.
    const auto asked = by == QuitBy::controlQ ? recorder_.tap(keyQ, {keyControl}) : MonotonicClock::now();
    if (by == QuitBy::terminationSignal)
        ::kill(static_cast<pid_t>(pid()), SIGTERM);
    const bool ended = process_.waitForExit(timeout);
    const double took = milliseconds(MonotonicClock::now() - asked);
    panel_ = 0;
    // A process still alive after `timeout` is stopped, and no duration is answered.
    if (!ended) {
        stop();
        return std::nullopt;
    }
    return took;
}

qint64 LauncherInstance::cpuTicks() const {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces, start after its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Index 0 is the state (field 3 of the stat line), so indices 11 and 12 are fields 14 and 15.
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong(); // utime, stime
}

// Polls every 100 ms through idle, which also pumps events. The quiet span restarts at each change
// in ticks: with quiet = 2 s and the last change at 5.0 s, it answers true at about 7.0–7.1 s.
bool LauncherInstance::waitUntilIdle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto deadline = MonotonicClock::now() + timeout;
    qint64 last = cpuTicks();
    auto since = MonotonicClock::now();
    while (MonotonicClock::now() < deadline) {
        idle(std::chrono::milliseconds(100));
        const qint64 now = cpuTicks();
        if (now != last) {
            last = now;
            since = MonotonicClock::now();
        } else if (MonotonicClock::now() - since >= quiet) {
            return true;
        }
    }
    return false;
}

bool LauncherInstance::panelVisible() {
    // False before a successful start and after stop or quit, without asking the recorder.
    return panel_ != 0 && recorder_.isViewable(panel_);
}

MonotonicClock::time_point LauncherInstance::pressHotKey() {
    return recorder_.tap(keySpace, {keyControl});
}

// Only map events of the panel at or after this press count, so older maps are ignored; an already
// visible panel needs no key.
bool LauncherInstance::showPanel(std::chrono::milliseconds timeout) {
    if (panelVisible())
        return true;
    const auto pressed = pressHotKey();
    return recorder_.waitUntil(
        [&] { return recorder_.first(WindowEventKind::mapped, panel_, pressed).has_value(); }, timeout);
}

bool LauncherInstance::hidePanel(std::chrono::milliseconds timeout) {
    // Mirrors showPanel, waiting for an unmap event after the press.
    if (!panelVisible())
        return true;
    const auto pressed = pressHotKey();
    return recorder_.waitUntil(
        [&] { return recorder_.first(WindowEventKind::unmapped, panel_, pressed).has_value(); }, timeout);
}

void LauncherInstance::clearField() {
    recorder_.tap(keyA, {keyControl});
    recorder_.tap(keyBackSpace);
}

MonotonicClock::time_point LauncherInstance::type(QChar character) {
    return recorder_.tap(xcb_keysym_t(character.unicode()));
}

void LauncherInstance::typeText(const QString &text, std::chrono::milliseconds interval) {
    typeKeys(text, interval, false);
}

MonotonicClock::time_point LauncherInstance::typeTextThenReturn(const QString &text,
                                                                std::chrono::milliseconds interval) {
    return typeKeys(text, interval, true);
}

// Keys follow a fixed schedule from the first key, not from each tap's end. With interval 50 ms,
// "abc" is typed at 0, 50 and 100 ms and Return at 150 ms. With empty text and no Return, it
// answers the start time.
MonotonicClock::time_point LauncherInstance::typeKeys(const QString &text, std::chrono::milliseconds interval,
                                                      bool thenReturn) {
    auto next = MonotonicClock::now();
    MonotonicClock::time_point last = next;
    const auto waitForNext = [&] {
        while (MonotonicClock::now() < next)
            recorder_.pump(std::chrono::ceil<std::chrono::milliseconds>(next - MonotonicClock::now()));
        next += interval;
    };
    for (const QChar character : text) {
        waitForNext();
        last = type(character);
    }
    if (thenReturn) {
        waitForNext();
        last = recorder_.tap(keyReturn);
    }
    return last;
}

std::optional<TracedPaint> LauncherInstance::paintShowing(const TracedList &list) {
    // Scans paints in trace order and answers the first whose list number is at least the list's
    // own.
    for (const TracedPaint &paint : trace_.paints()) {
        if (paint.list >= list.number)
            return paint;
    }
    return std::nullopt;
}

std::optional<TracedList> LauncherInstance::waitForFinal(const QString &query,
                                                         MonotonicClock::time_point from,
                                                         std::chrono::milliseconds timeout) {
    std::optional<TracedList> list;
    // Once found, the first list for the query is kept; the wait ends when a paint shows it and
    // the panel is damaged at or after that paint.
    recorder_.waitUntil(
        [&] {
            trace_.update();
            if (!list)
                list = trace_.firstList(from, false, query);
            if (!list)
                return false;
            const auto paint = paintShowing(*list);
            return paint && damageAfter(paint->at).has_value();
        },
        timeout);
    // waitUntil's result is not used, so the conditions are checked again; on a timeout nothing is
    // answered.
    if (!list || !paintShowing(*list) || !damageAfter(paintShowing(*list)->at))
        return std::nullopt;
    return list;
}

std::optional<MonotonicClock::time_point>
LauncherInstance::damageAfter(MonotonicClock::time_point from) const {
    return recorder_.first(WindowEventKind::damaged, panel_, from);
}

void LauncherInstance::idle(std::chrono::milliseconds duration) {
    const auto until = MonotonicClock::now() + duration;
    // Events are pumped for the whole duration, then the trace is read once.
    while (MonotonicClock::now() < until)
        recorder_.pump(std::chrono::ceil<std::chrono::milliseconds>(until - MonotonicClock::now()));
    trace_.update();
}

} // namespace orvex::bench
