/*
 * Writes the panel's trace file, one line per event, each stamped with the monotonic clock in
 * nanoseconds and written in a single append. installIfRequested opens the file named after
 * "--trace" and attaches a PanelTrace that the view owns. The PanelTrace counts every list the
 * controller applies, logs the first result-list paint after each one, and logs what happened to
 * each Return from the controller's signals. traceSearchesIfRequested opens the same file a second
 * time and wraps the search function, so each run logs its start and query once it ends. Because
 * both descriptors append, lines from the view and from searches on other threads never mix within
 * a line.
 */
#include "panel/PanelTrace.h"

#include "panel/ContentView.h"
#include "panel/ResultListView.h"
#include "panel/SearchState.h"
#include "platform/ConsoleLog.h"

#include <QEvent>
#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace orvex {

namespace {

// Info-level category; in this file it only reports a trace file that could not be opened.
Q_LOGGING_CATEGORY(traceLog, "orvex.trace", QtInfoMsg)

qint64 monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are folded into one count: 3 s and 500 ns give 3000000500.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Appending, so that the view's trace and the searches' can share the file line by line.
int openTraceFile(const QString &path) {
    // O_APPEND puts each write at the current end even with two descriptors open on the file.
    // O_CREAT with mode 0600 makes a new file readable and writable by its owner alone. O_CLOEXEC
    // keeps the descriptor out of child processes.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The negative descriptor is still returned, and both callers then skip tracing.
    if (descriptor < 0) {
        printLine(traceLog(), QStringLiteral("Failed to open trace file: ") + path);
    }
    return descriptor;
}

// One write per line, so that a reader never sees half of one.
void writeStampedLine(int descriptor, const QByteArray &line) {
    // A line reads as "STAMP EVENT…", for example "3000000500 paint 2".
    const QByteArray stamped = QByteArray::number(monotonicNanoseconds()) + ' ' + line + '\n';
    if (::write(descriptor, stamped.constData(), size_t(stamped.size())) < 0)
        return;
}

} // namespace

std::optional<QString> PanelTrace::requestedFile(const QStringList &arguments) {
    // Only the first "--trace" counts, and a file name must follow it. For {"app", "--trace"}, at
    // is 1 and at + 1 equals the size 2, so there is no file.
    const qsizetype at = arguments.indexOf(QStringLiteral("--trace"));
    if (at < 0 || at + 1 >= arguments.size() || arguments.at(at + 1).isEmpty())
        return std::nullopt;
    return arguments.at(at + 1);
}

void PanelTrace::installIfRequested(const QStringList &arguments, ContentView &view) {
    const auto path = requestedFile(arguments);
    if (!path)
        return;
    const int descriptor = openTraceFile(*path);
    // The trace is a child of the view, so it is deleted with the view, and its destructor closes
    // the descriptor.
    if (descriptor >= 0)
        new PanelTrace(descriptor, view);
}

void PanelTrace::traceSearchesIfRequested(const QStringList &arguments, PanelSearchFunction &search) {
    const auto path = requestedFile(arguments);
    if (!path)
        return;
    const int opened = openTraceFile(*path);
    if (opened < 0)
        return;
    // Closed with the last copy of the search function.
    const std::shared_ptr<const int> descriptor(new int(opened), [](const int *d) {
        ::close(*d);
        delete d;
    });
    // An empty function is replaced by the core search, so the wrapper always has something to
    // call.
    PanelSearchFunction inner = search ? std::move(search) : coreSearchFunction();
    // Every copy of the wrapper holds the same shared descriptor, which closes when the last copy
    // goes.
    search = [descriptor, inner = std::move(inner)](const QString &query, bool allowPersistent) {
        const qint64 start = monotonicNanoseconds();
        SearchResults rows = inner(query, allowPersistent);
        // The line's stamp is taken after the search returns, while START was taken before it, so
        // their difference is the search's own time.
        writeStampedLine(*descriptor,
                         "search " + QByteArray::number(start) + ' ' + QUrl::toPercentEncoding(query));
        return rows;
    };
}

quint64 PanelTrace::fingerprint(const QStringList &identities) {
    QStringList sorted = identities;
    std::sort(sorted.begin(), sorted.end());
    // FNV-1a offset basis and prime. Sorting first makes the result independent of row order. The
    // '\n' after each identity keeps {"ab","c"} apart from {"a","bc"}.
    quint64 hash = 14695981039346656037ULL;
    for (const QString &identity : sorted) {
        for (const char byte : identity.toUtf8() + '\n') {
            hash ^= quint8(byte);
            hash *= 1099511628211ULL;
        }
    }
    return hash;
}

PanelTrace::PanelTrace(int descriptor, ContentView &view)
    : QObject(&view), descriptor_(descriptor), view_(view) {
    connect(&view.controller(), &SearchController::resultsChanged, this, &PanelTrace::listApplied);
    SearchController *controller = &view.controller();
    connect(controller, &SearchController::selectedResultActivationHeld, this,
            [this, controller](ResultActivationMode mode) { returnKey("held", mode, controller->query()); });
    connect(controller, &SearchController::selectedResultActivationDue, this,
            [this](ResultActivationMode mode) { returnKey("acted", mode); });
    connect(controller, &SearchController::selectedResultActivationDropped, this,
            [this] { returnKey("dropped", std::nullopt); });
    // The filter goes on the viewport, where the rows are painted, not on the list's frame.
    view.resultList()->viewport()->installEventFilter(this);
}

PanelTrace::~PanelTrace() {
    ::close(descriptor_);
}

void PanelTrace::writeLine(const QByteArray &line) {
    writeStampedLine(descriptor_, line);
}

void PanelTrace::listApplied() {
    const SearchState &state = view_.controller().state();
    QStringList identities;
    for (const SearchResult &row : state.results)
        identities.append(panelRowIdentity(row));
    // List numbers start at 1, so a paint is never logged before the first list.
    ++applied_;
    // The fingerprint is in hex, and the query is percent-encoded so spaces in it cannot split the
    // line's fields.
    writeLine("list " + QByteArray::number(applied_) + (state.resultsArePreview ? " preview " : " final ") +
              QByteArray::number(identities.size()) + ' ' + QByteArray::number(fingerprint(identities), 16) +
              ' ' + QUrl::toPercentEncoding(state.query));
}

void PanelTrace::returnKey(const char *what, std::optional<ResultActivationMode> mode, const QString &query) {
    QByteArray line = QByteArray("return ") + what;
    if (mode)
        line += *mode == ResultActivationMode::open ? " open" : " reveal";
    if (!query.isEmpty())
        line += ' ' + QUrl::toPercentEncoding(query);
    writeLine(line);
}

bool PanelTrace::eventFilter(QObject *watched, QEvent *event) {
    // Only the first paint after each list is logged: list 4 followed by two paints gives one
    // "paint 4".
    if (event->type() == QEvent::Paint && painted_ != applied_) {
        painted_ = applied_;
        writeLine("paint " + QByteArray::number(painted_));
    }
    // The event is passed on and never consumed, so the list paints as usual.
    return QObject::eventFilter(watched, event);
}

} // namespace orvex
