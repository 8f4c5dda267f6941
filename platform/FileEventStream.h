#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace orvex {

// Change notification for whole folder trees: inotify watches on every folder below the roots, added
// as folders appear, with the events delivered in batches on the stream's own thread. A root reached
// through symbolic links is watched where they lead: the folders holding those links are watched too,
// and when one is re-pointed the root is watched at its new target (its old target no longer reports)
// and reported with `rootChanged`. A folder reached by several paths (one root a link to another's
// folder) is one watch for the system: its changes are reported under each of those paths, and it stays
// watched as long as one of them leads there.
class FileEventStream {
public:
    enum Flag : unsigned {
        created = 1u << 0,
        removed = 1u << 1,
        modified = 1u << 2,
        renamed = 1u << 3,     // moved within, into or out of a watched tree
        isDirectory = 1u << 4, // the entry is a folder
        rootChanged = 1u << 5, // a root went away, or came back
        mustRescan = 1u << 6,  // events were lost: anything below `path` may have changed
    };

    struct Event {
        QString path;
        unsigned flags = 0;
    };
    using Callback = std::function<void(const QList<Event> &events)>;

    struct Options {
        // A batch is delivered this long after its first event, never sooner.
        std::chrono::milliseconds latency{500};
        // At most this many folders are watched (0: as many as the system allows).
        int maxWatches = 0;
    };

    // What the system refused, when it gave less than the stream asked for.
    enum class Refusal {
        none,
        instances, // no inotify instance was left: the stream does not run
        watches,   // the user's inotify watches ran out: some folders go unwatched
    };

    // Roots are made absolute and clean. Nothing runs before start().
    FileEventStream(const QStringList &roots, Options options, Callback callback);
    ~FileEventStream();

    FileEventStream(const FileEventStream &) = delete;
    FileEventStream &operator=(const FileEventStream &) = delete;

    // Watches the roots and starts the stream's thread, which adds the watches below them. False when
    // the system gives no inotify instance (or no thread). Roots that do not exist yet are watched from
    // when they appear.
    bool start();
    // Blocks until the folders that exist below the roots are watched too (the stream's first pass), so
    // that a crawl begun afterwards misses no change the stream would not report. Returns at once when the
    // stream does not run; false then, and when it stopped before.
    bool waitUntilWatching() const;
    // Synchronous: once it returns, the callback is never called again. Safe from any thread but the
    // stream's own (from inside the callback it only asks the thread to end).
    void stop();
    bool isRunning() const;
    // True once some folder went unwatched (the system's watch limit or `maxWatches`): changes there
    // go unreported and the caller's time-based refresh has to catch them.
    bool isDegraded() const;
    // What the system last refused (`maxWatches` is the caller's own bound, no refusal); `none` again
    // once watchAgain() has got every folder watched.
    Refusal refusal() const;
    // Asks the stream's thread to try again what it could not watch (missing roots are tried every second
    // anyway). Where it watches anew, changes may have gone unseen: its roots are reported with
    // `mustRescan`. Does nothing when the stream does not run.
    void watchAgain();

private:
    struct State;
    static void run(const std::shared_ptr<State> &state);

    std::shared_ptr<State> state_;
};

} // namespace orvex
