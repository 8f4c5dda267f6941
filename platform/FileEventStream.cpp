#include "FileEventStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                               IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                               IN_EXCL_UNLINK;
// The folders that hold a symbolic link on the way to a root (or the first name missing on it): a link
// made, removed or renamed over there can lead the root elsewhere.
constexpr uint32_t linkFolderMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// As many links as the kernel follows in one path.
constexpr int maxLinksOnTheWay = 40;
// A root that is gone is looked for again this often.
constexpr auto missingRootCheckInterval = std::chrono::seconds(1);
// A batch with more distinct paths than this becomes one rescan event per root.
constexpr qsizetype maxBatchPaths = 4096;

bool isUnder(const QString &path, const QString &folder) {
    return path.size() > folder.size() && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

// Where a path leads, followed name by name as the kernel follows it.
struct Resolution {
    // The folder reached, with no link left in its path; empty when the path leads nowhere.
    QString target;
    // The names whose change can lead the path elsewhere: each link passed on the way, and the first name
    // that is missing; as the folder that holds it (with no link in its path) and the name.
    QList<std::pair<QString, QString>> names;

    bool operator==(const Resolution &) const = default;
};

Resolution resolve(const QString &path) {
    Resolution resolution;
    // The names still to follow, the next one last.
    QStringList pending = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::reverse(pending.begin(), pending.end());
    QString reached; // empty: "/"
    int followed = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeLast();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            // `reached` holds no link, so its parent is the one its text names.
            reached.truncate(std::max<qsizetype>(reached.lastIndexOf(QLatin1Char('/')), 0));
            continue;
        }
        const QString next = reached + QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(next);
        const QString folder = reached.isEmpty() ? QStringLiteral("/") : reached;
        struct stat st {};
        if (::lstat(encoded.constData(), &st) != 0) {
            resolution.names.append({folder, name});
            return resolution;
        }
        if (!S_ISLNK(st.st_mode)) {
            reached = next;
            continue;
        }
        if (++followed > maxLinksOnTheWay)
            return resolution;
        resolution.names.append({folder, name});
        QByteArray text(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(encoded.constData(), text.data(), size_t(text.size()));
        if (length <= 0 || length >= text.size())
            return resolution;
        text.truncate(length);
        if (text.startsWith('/'))
            reached.clear();
        const QStringList names = QFile::decodeName(text).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (auto it = names.crbegin(); it != names.crend(); ++it)
            pending.append(*it);
    }
    resolution.target = reached.isEmpty() ? QStringLiteral("/") : reached;
    return resolution;
}

// Hands each event waiting on the inotify descriptor `fd` to `handle`, until none is left.
template <typename Handle> void readAllEvents(int fd, Handle &&handle) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            handle(*event);
        }
    }
}

// The folders watched through one inotify descriptor. The kernel keeps one watch per folder on disk, and
// answers a second path to that folder (through a link) with the same watch: each watch is kept with every
// path that uses it, and leaves the kernel only with the last of them.
class WatchTable {
public:
    int fd = -1;

    // Watches `path`; its watch, or -1 with errno set.
    int add(const QString &path, uint32_t mask) {
        const int wd = ::inotify_add_watch(fd, QFile::encodeName(path).constData(), mask);
        if (wd < 0)
            return -1;
        if (const auto previous = watchByPath_.constFind(path); previous != watchByPath_.cend()) {
            if (*previous == wd)
                return wd;
            // The path led elsewhere when it was watched before (a link re-pointed in between): that
            // folder's changes no longer concern it.
            remove(path);
        }
        pathsByWatch_[wd].append(path);
        watchByPath_.insert(path, wd);
        return wd;
    }

    // `path` no longer uses its watch. The kernel's watch goes with its last path; `inKernel` false when
    // the folder is gone, and the kernel drops its watch itself.
    void remove(const QString &path, bool inKernel = true) {
        const auto found = watchByPath_.find(path);
        if (found == watchByPath_.end())
            return;
        const int wd = *found;
        watchByPath_.erase(found);
        const auto users = pathsByWatch_.find(wd);
        if (users == pathsByWatch_.end())
            return;
        users->second.removeOne(path);
        if (!users->second.isEmpty())
            return;
        pathsByWatch_.erase(users);
        if (inKernel)
            ::inotify_rm_watch(fd, wd);
    }

    // The kernel dropped the watch: no path uses it any longer.
    void forget(int wd) {
        const auto users = pathsByWatch_.find(wd);
        if (users == pathsByWatch_.end())
            return;
        for (const QString &path : std::as_const(users->second))
            watchByPath_.remove(path);
        pathsByWatch_.erase(users);
    }

    // Every path that uses the watch, in the order they asked for it.
    QStringList paths(int wd) const {
        const auto users = pathsByWatch_.find(wd);
        return users == pathsByWatch_.end() ? QStringList() : users->second;
    }
    bool contains(const QString &path) const { return watchByPath_.contains(path); }
    QStringList allPaths() const { return watchByPath_.keys(); }
    // How many watches the kernel holds for the table.
    qsizetype watchCount() const { return static_cast<qsizetype>(pathsByWatch_.size()); }

private:
    std::unordered_map<int, QStringList> pathsByWatch_;
    QHash<QString, int> watchByPath_;
};

} // namespace

struct FileEventStream::State {
    QStringList roots;
    Options options;
    Callback callback;

    std::mutex controlMutex; // start() and stop()
    std::thread thread;
    // The folders of the trees, and apart from them the folders holding links on the way to the roots,
    // so that their watches never mix (one folder can be both).
    WatchTable tree;
    WatchTable links;
    int wakeFd = -1;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> watchAgainRequested{false};
    std::atomic<bool> running{false};
    std::atomic<bool> degraded{false};
    std::atomic<Refusal> refusal{Refusal::none};
    // Set once the thread's first pass has watched the trees below the roots (or the thread ended).
    std::mutex watchingMutex;
    std::condition_variable watchingChanged;
    bool firstPassDone = false;

    // Touched only on the stream's thread.
    std::vector<bool> rootWatched;
    std::vector<Resolution> resolutions; // where each root led when last looked at
    std::optional<SteadyClock::time_point> nextMissingRootCheck;
    QList<Event> batch;
    QHash<QString, qsizetype> batchIndex;
    bool batchCollapsed = false;
    std::optional<SteadyClock::time_point> batchDeadline;

    ~State() {
        // Closed only here, once neither the owner nor the thread can use them.
        for (const int fd : {tree.fd, links.fd, wakeFd}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    void note(const QString &path, unsigned flags) {
        if (batch.isEmpty() && !batchCollapsed)
            batchDeadline = SteadyClock::now() + options.latency;
        if (batchCollapsed)
            return;
        if (const auto it = batchIndex.constFind(path); it != batchIndex.cend()) {
            batch[*it].flags |= flags;
            return;
        }
        if (batch.size() >= maxBatchPaths) {
            // A flood: the caller has to look again anyway, so one event per root says it all.
            batch.clear();
            batchIndex.clear();
            for (qsizetype i = 0; i < roots.size(); ++i)
                batch.append({roots.at(i), mustRescan});
            batchCollapsed = true;
            return;
        }
        batchIndex.insert(path, batch.size());
        batch.append({path, flags});
    }

    // The system has no watch left: what goes unwatched waits for watchAgain().
    void refuseWatch() {
        degraded.store(true);
        refusal.store(Refusal::watches);
    }

    // Watches one folder; false when it cannot be watched.
    bool addWatch(const QString &path, bool followLink) {
        if (!tree.contains(path) && options.maxWatches > 0 && tree.watchCount() >= options.maxWatches) {
            degraded.store(true);
            return false;
        }
        if (tree.add(path, watchMask | (followLink ? 0 : IN_DONT_FOLLOW)) >= 0)
            return true;
        if (errno == ENOSPC)
            refuseWatch();
        return false;
    }

    // Watches `top` and every folder below it, never through a symbolic link. With `reportExisting`
    // every entry found is noted as created (it may have appeared before its folder was watched).
    // Answers whether `top` itself is watched.
    bool watchTree(const QString &top, bool isRoot, bool reportExisting, QSet<QString> *seen = nullptr) {
        if (!addWatch(top, isRoot))
            return false;
        if (seen)
            seen->insert(top);
        // Breadth first: with a watch limit, the folders nearest the top are the ones watched.
        std::deque<QString> pending{top};
        while (!pending.empty() && !stopRequested.load()) {
            const QString folder = pending.front();
            pending.pop_front();
            DIR *dir = ::opendir(QFile::encodeName(folder).constData());
            if (!dir)
                continue;
            while (const dirent *entry = ::readdir(dir)) {
                const char *name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
                bool isFolder = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    isFolder = ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
                }
                if (reportExisting)
                    note(path, created | (isFolder ? isDirectory : 0u));
                // Once degraded no new folder is tried, but one already watched is kept: a rescan
                // passes here for every folder, and what it does not see it unwatches.
                if (isFolder && (!degraded.load() || tree.contains(path)) && addWatch(path, false)) {
                    if (seen)
                        seen->insert(path);
                    pending.push_back(path);
                }
            }
            ::closedir(dir);
        }
        return true;
    }

    // Forgets the watches of `top` and below; `removeFromKernel` when the folders still exist.
    void unwatchTree(const QString &top, bool removeFromKernel) {
        for (const QString &path : tree.allPaths()) {
            if (path == top || isUnder(path, top))
                tree.remove(path, removeFromKernel);
        }
    }

    // Watches the folders that hold the links on the way to the roots, and no others.
    void watchLinkFolders() {
        QSet<QString> wanted;
        for (const Resolution &resolution : resolutions)
            for (const auto &name : resolution.names)
                wanted.insert(name.first);
        for (const QString &folder : links.allPaths()) {
            if (!wanted.contains(folder))
                links.remove(folder);
        }
        for (const QString &folder : std::as_const(wanted)) {
            // A link re-pointed where the system gives no watch goes unnoticed: the caller's time-based
            // refresh has to catch it.
            if (!links.contains(folder) && links.add(folder, linkFolderMask) < 0 && errno == ENOSPC)
                refuseWatch();
        }
    }

    // Watches the root where it leads now, and the folders of the links on its way.
    void watchRoot(qsizetype index, bool report) {
        const QString &root = roots.at(index);
        for (int attempt = 0;; ++attempt) {
            resolutions[index] = resolve(root);
            watchLinkFolders();
            const bool watched = QFileInfo(root).isDir() && watchTree(root, true, report);
            // A link re-pointed before its folder was watched: look again.
            if (attempt < 2 && resolve(root) != resolutions[index]) {
                if (watched)
                    unwatchTree(root, true);
                continue;
            }
            if (!watched) {
                if (!nextMissingRootCheck)
                    nextMissingRootCheck = SteadyClock::now() + missingRootCheckInterval;
                return;
            }
            break;
        }
        rootWatched[index] = true;
        if (report)
            note(root, rootChanged | created | isDirectory);
    }

    // A link on the way to the root changed: where the root leads now is watched instead, and the root is
    // reported as changed.
    void followLinks(qsizetype index) {
        const QString &root = roots.at(index);
        const Resolution now = resolve(root);
        if (now.target == resolutions[index].target) {
            resolutions[index] = now;
            watchLinkFolders();
            return;
        }
        const bool wasWatched = rootWatched[index];
        if (wasWatched) {
            // The old target's changes no longer concern the root (another root may still watch it).
            unwatchTree(root, true);
            rootWatched[index] = false;
        }
        watchRoot(index, true);
        if (wasWatched && !rootWatched[index])
            note(root, rootChanged | removed | isDirectory);
    }

    void loseRoot(qsizetype index) {
        const QString &root = roots.at(index);
        unwatchTree(root, true);
        rootWatched[index] = false;
        note(root, rootChanged | removed | isDirectory);
        // Its folder is watched for its name, so that it is seen at once when it comes back.
        resolutions[index] = resolve(root);
        watchLinkFolders();
        if (!nextMissingRootCheck)
            nextMissingRootCheck = SteadyClock::now() + missingRootCheckInterval;
    }

    qsizetype rootIndex(const QString &path) const {
        for (qsizetype i = 0; i < roots.size(); ++i) {
            if (rootWatched[i] && roots.at(i) == path)
                return i;
        }
        return -1;
    }

    // Watch what appeared unseen and forget what went away unseen.
    void rescan() {
        QSet<QString> seen;
        for (qsizetype i = 0; i < roots.size(); ++i) {
            if (rootWatched[i] && !watchTree(roots.at(i), true, false, &seen))
                loseRoot(i);
        }
        for (const QString &path : tree.allPaths()) {
            if (!seen.contains(path))
                unwatchTree(path, true);
        }
    }

    // Events were lost (a queue overflowed): anything below any root may have changed, and any link on
    // the way to one may have been re-pointed.
    void lookAgain() {
        for (qsizetype i = 0; i < roots.size(); ++i)
            note(roots.at(i), mustRescan);
        for (qsizetype i = 0; i < roots.size(); ++i)
            followLinks(i);
        rescan();
    }

    // Hands each event of a watched folder on `table`'s descriptor to `handle`, with every path the
    // folder is watched under; looks again at everything when the kernel's queue overflowed.
    template <typename Handle> void readEvents(WatchTable &table, Handle &&handle) {
        bool lost = false;
        readAllEvents(table.fd, [&](const inotify_event &event) {
            if (event.mask & IN_Q_OVERFLOW) {
                lost = true;
                return;
            }
            const QStringList folders = table.paths(event.wd);
            if (folders.isEmpty())
                return;
            if (event.mask & IN_IGNORED)
                table.forget(event.wd);
            handle(event, folders);
        });
        if (lost)
            lookAgain();
    }

    void handleTreeEvent(const inotify_event &event, const QString &folder) {
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
            if (const qsizetype root = rootIndex(folder); root >= 0)
                loseRoot(root);
            return;
        }
        if (event.len == 0 || event.name[0] == 0) {
            if (event.mask & (IN_ATTRIB | IN_MODIFY))
                note(folder, modified | isDirectory);
            return;
        }
        const QString path = folder + QLatin1Char('/') + QFile::decodeName(event.name);
        const bool isFolder = event.mask & IN_ISDIR;
        const unsigned kind = isFolder ? isDirectory : 0u;
        if (event.mask & IN_CREATE) {
            note(path, created | kind);
            if (isFolder)
                watchTree(path, false, true);
        }
        if (event.mask & IN_MOVED_TO) {
            note(path, renamed | kind);
            if (isFolder)
                watchTree(path, false, true);
        }
        if (event.mask & IN_DELETE) {
            note(path, removed | kind);
            if (isFolder)
                unwatchTree(path, false);
        }
        if (event.mask & IN_MOVED_FROM) {
            note(path, renamed | kind);
            if (isFolder)
                unwatchTree(path, true);
        }
        if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB))
            note(path, modified | kind);
    }

    void readTreeEvents() {
        readEvents(tree, [&](const inotify_event &event, const QStringList &folders) {
            // One folder reached by several paths: each of them sees the change.
            for (const QString &folder : folders)
                handleTreeEvent(event, folder);
        });
    }

    void readLinkEvents() {
        QSet<qsizetype> changed;
        readEvents(links, [&](const inotify_event &event, const QStringList &folders) {
            const bool folderGone = event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF);
            const QString name = event.len > 0 ? QFile::decodeName(event.name) : QString();
            for (qsizetype i = 0; i < roots.size(); ++i) {
                for (const auto &onTheWay : std::as_const(resolutions[i].names)) {
                    if (folders.contains(onTheWay.first) && (folderGone || onTheWay.second == name))
                        changed.insert(i);
                }
            }
        });
        for (const qsizetype index : std::as_const(changed))
            followLinks(index);
    }

    // Tries again what went unwatched: missing roots, the folders of links, and the folders below the
    // roots. What it watches anew may have changed unseen: its root is reported for a rescan.
    void watchAgain() {
        const qsizetype before = tree.watchCount() + links.watchCount();
        refusal.store(Refusal::none);
        degraded.store(false);
        for (qsizetype i = 0; i < roots.size(); ++i) {
            if (!rootWatched[i])
                watchRoot(i, true);
        }
        watchLinkFolders();
        rescan();
        if (tree.watchCount() + links.watchCount() <= before)
            return;
        for (qsizetype i = 0; i < roots.size(); ++i) {
            if (rootWatched[i])
                note(roots.at(i), mustRescan);
        }
    }

    void checkMissingRoots() {
        nextMissingRootCheck.reset();
        for (qsizetype i = 0; i < roots.size(); ++i) {
            if (!rootWatched[i])
                watchRoot(i, true);
        }
    }

    void deliver() {
        QList<Event> events = std::move(batch);
        batch.clear();
        batchIndex.clear();
        batchCollapsed = false;
        batchDeadline.reset();
        if (events.isEmpty())
            return;
        try {
            callback(events);
        } catch (...) {
            // A failing receiver must not take the stream's thread (and the process) down with it.
        }
    }

    int pollTimeoutMilliseconds() const {
        std::optional<SteadyClock::time_point> due = batchDeadline;
        if (nextMissingRootCheck && (!due || *nextMissingRootCheck < *due))
            due = nextMissingRootCheck;
        if (!due)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - SteadyClock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
    }

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
};

FileEventStream::FileEventStream(const QStringList &roots, Options options, Callback callback)
    : state_(std::make_shared<State>()) {
    for (const QString &root : roots)
        state_->roots.append(QDir::cleanPath(QFileInfo(root).absoluteFilePath()));
    state_->options = options;
    state_->callback = std::move(callback);
    state_->rootWatched.assign(static_cast<size_t>(state_->roots.size()), false);
    state_->resolutions.resize(static_cast<size_t>(state_->roots.size()));
}

FileEventStream::~FileEventStream() {
    stop();
}

bool FileEventStream::start() {
    std::lock_guard guard(state_->controlMutex);
    if (state_->running.load())
        return true;
    if (state_->thread.joinable() || state_->tree.fd >= 0)
        return false; // a stopped stream stays stopped
    for (WatchTable *table : {&state_->tree, &state_->links}) {
        table->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (table->fd < 0) {
            state_->refusal.store(Refusal::instances);
            return false;
        }
    }
    state_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state_->wakeFd < 0)
        return false;
    // The roots themselves, and the folders of the links on their way, are watched before start()
    // returns, so no change right at a root is missed; the folders below follow on the stream's thread.
    for (qsizetype i = 0; i < state_->roots.size(); ++i)
        state_->resolutions[size_t(i)] = resolve(state_->roots.at(i));
    state_->watchLinkFolders();
    for (const QString &root : std::as_const(state_->roots))
        state_->addWatch(root, true);
    state_->running.store(true);
    try {
        state_->thread = std::thread(&FileEventStream::run, state_);
    } catch (const std::exception &) {
        state_->running.store(false);
        return false;
    }
    return true;
}

void FileEventStream::stop() {
    std::lock_guard guard(state_->controlMutex);
    if (!state_->thread.joinable())
        return;
    state_->stopRequested.store(true);
    state_->wake();
    if (state_->thread.get_id() == std::this_thread::get_id()) {
        // Called from the callback: the thread holds its own reference to the state and ends when the
        // callback returns.
        state_->thread.detach();
        return;
    }
    state_->thread.join();
}

void FileEventStream::watchAgain() {
    std::lock_guard guard(state_->controlMutex);
    if (!state_->running.load())
        return;
    state_->watchAgainRequested.store(true);
    state_->wake();
}

FileEventStream::Refusal FileEventStream::refusal() const {
    return state_->refusal.load();
}

bool FileEventStream::isRunning() const {
    return state_->running.load();
}

bool FileEventStream::waitUntilWatching() const {
    std::unique_lock lock(state_->watchingMutex);
    state_->watchingChanged.wait(lock, [&] { return state_->firstPassDone || !state_->running.load(); });
    return state_->firstPassDone && state_->running.load();
}

bool FileEventStream::isDegraded() const {
    return state_->degraded.load();
}

void FileEventStream::run(const std::shared_ptr<State> &state) {
    // The thread keeps the state alive on its own, so a stop() from inside the callback is safe.
    const std::shared_ptr<State> s = state;
    for (qsizetype i = 0; i < s->roots.size() && !s->stopRequested.load(); ++i) {
        const QString leadAtStart = s->resolutions[size_t(i)].target;
        s->watchRoot(i, false);
        // Re-pointed since start(): what the caller read there may be out of date.
        if (s->rootWatched[size_t(i)] && s->resolutions[size_t(i)].target != leadAtStart)
            s->note(s->roots.at(i), rootChanged | created | isDirectory);
    }
    {
        std::lock_guard guard(s->watchingMutex);
        s->firstPassDone = true;
    }
    s->watchingChanged.notify_all();

    while (!s->stopRequested.load()) {
        pollfd fds[3] = {{s->tree.fd, POLLIN, 0}, {s->links.fd, POLLIN, 0}, {s->wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 3, s->pollTimeoutMilliseconds());
        if (s->stopRequested.load())
            break;
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && (fds[0].revents & POLLIN))
            s->readTreeEvents();
        if (ready > 0 && (fds[1].revents & POLLIN))
            s->readLinkEvents();
        if (ready > 0 && (fds[2].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(s->wakeFd, &count, sizeof count);
        }
        if (s->watchAgainRequested.exchange(false))
            s->watchAgain();
        const auto now = SteadyClock::now();
        if (s->nextMissingRootCheck && now >= *s->nextMissingRootCheck)
            s->checkMissingRoots();
        if (s->batchDeadline && SteadyClock::now() >= *s->batchDeadline)
            s->deliver();
    }
    s->running.store(false);
    {
        // Taken so that a waiter between its check and its wait cannot miss the news.
        std::lock_guard guard(s->watchingMutex);
    }
    s->watchingChanged.notify_all();
}

} // namespace orvex
