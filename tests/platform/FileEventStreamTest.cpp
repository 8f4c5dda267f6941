/*
 * Exercises FileEventStream, which watches folder trees and hands batches of change events to a
 * callback. Each test builds folders under a temporary folder and constructs a stream from a list
 * of roots, options and a FileEventRecorder's callback. It then calls start(), waits until the
 * tree is watched, changes files, and waits for the recorder to hold the expected path with the
 * expected flags. Watching is confirmed either by the stream's own waitUntilWatching() or by
 * writing probe files until one is reported. LimitedStream runs a stream in a helper process under
 * inotify limits of its own and exchanges lines with it over stdin and stdout.
 */
#include "platform/FileEventStream.h"

#include "fixtures/FileEventRecorder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace orvex {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

using test::FileEventRecorder;

// Gives each test a private temporary folder holding the watched `root` and a sibling `outside`,
// so a test can change files that must not be reported because they lie outside the watched tree.
struct StreamTest : ::testing::Test {
    // QTemporaryDir fills the XXXXXX with unique characters and removes the whole folder when the
    // fixture is destroyed.
    QTemporaryDir temp{test::homePath() + QStringLiteral("/stream-XXXXXX")};
    QString root = temp.path() + QStringLiteral("/root");
    QString outside = temp.path() + QStringLiteral("/outside");

    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running at all.
        ASSERT_TRUE(temp.isValid());
        test::makeDirectory(root);
        test::makeDirectory(outside);
    }

    // A 100 ms latency keeps batches coming quickly so waits stay short; `maxWatches` is passed
    // through unchanged.
    static FileEventStream::Options fast(int maxWatches = 0) {
        FileEventStream::Options options;
        options.latency = 100ms;
        options.maxWatches = maxWatches;
        return options;
    }

    static bool link(const QString &target, const QString &path) {
        // Returns true only when symlink() returns 0; like symlink() itself, it fails when `path`
        // already exists.
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
    }
    // Points the link at `path` to `target` in one step, as package managers do: a new link renamed over it.
    static bool renameOver(const QString &target, const QString &path) {
        // The link is made under a ".new" name first because `path` may already exist; rename()
        // then replaces it in one step, so `path` is never missing. The && skips the rename when
        // the link could not be made.
        return link(target, path + QStringLiteral(".new")) &&
               ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                        QFile::encodeName(path).constData()) == 0;
    }

    // Every watch is in place once a file written afterwards, at the bottom of the tree, is reported.
    static void waitUntilWatching(FileEventRecorder &recorder, const QString &deepestFolder) {
        // Writes are repeated because a write made before the watches are in place may never be
        // reported.
        const QString probe = deepestFolder + QStringLiteral("/.probe");
        // At most 10 attempts of up to 2 s each, so about 20 s pass before giving up.
        for (int attempt = 0; attempt < 10; ++attempt) {
            test::writeFile(probe, "x");
            if (recorder.waitForPath(probe, 0, 2s))
                return;
        }
        // FAIL() only returns from this helper; the calling test goes on but is marked as failed.
        FAIL() << "the stream never reported " << probe.toStdString();
    }
};

TEST_F(StreamTest, ReportsChangesAnywhereInTheTreeIncludingFoldersMadeOrMovedLater) {
    // One row per situation: optional setup made before start(), the change made after watching
    // begins, and the path and flags the change must be reported with.
    struct Case {
        const char *name;
        std::function<void(const QString &root, const QString &outside)> before; // ahead of start()
        std::function<void(const QString &root, const QString &outside)> change;
        const char *expectedPath; // below the root
        unsigned expectedFlags;
    };
    // Rows without a `before` step pass an empty std::function, and the loop skips it.
    const QList<Case> cases = {
        {"file in the root",
         {},
         [](const QString &r, const QString &) { test::writeFile(r + "/a.url", "x"); },
         "a.url",
         FileEventStream::created},
        {"file in an existing subfolder",
         [](const QString &r, const QString &) { test::makeDirectory(r + "/s/t"); },
         [](const QString &r, const QString &) { test::writeFile(r + "/s/t/b.url", "x"); }, "s/t/b.url",
         FileEventStream::created},
        {"file in folders made after start",
         {},
         [](const QString &r, const QString &) {
             // No pause is made between making the folders and writing the file, so the file has
             // to be reported even though it may be written before the new folders have watches.
             test::makeDirectory(r + "/new/deeper/deepest");
             test::writeFile(r + "/new/deeper/deepest/c.url", "x");
         },
         "new/deeper/deepest/c.url",
         FileEventStream::created},
        {"file in a folder moved in from outside",
         [](const QString &, const QString &o) { test::makeDirectory(o + "/moved"); },
         [](const QString &r, const QString &o) {
             // The folder enters the tree from outside, so the stream has to start watching a
             // folder it never saw being created.
             ASSERT_TRUE(QDir().rename(o + "/moved", r + "/moved"));
             QThread::msleep(300); // the folder's watch comes after its move event
             test::writeFile(r + "/moved/d.url", "x");
         },
         "moved/d.url", FileEventStream::created},
        {"file in a folder renamed inside the tree",
         [](const QString &r, const QString &) { test::makeDirectory(r + "/old/inner"); },
         [](const QString &r, const QString &) {
             // The folders keep the same identity but change their paths, so the new file must be
             // reported under the new name, "renamed/inner".
             ASSERT_TRUE(QDir().rename(r + "/old", r + "/renamed"));
             QThread::msleep(300);
             test::writeFile(r + "/renamed/inner/e.url", "x");
         },
         "renamed/inner/e.url", FileEventStream::created},
        {"file removed", [](const QString &r, const QString &) { test::writeFile(r + "/gone.url", "x"); },
         [](const QString &r, const QString &) { ASSERT_TRUE(QFile::remove(r + "/gone.url")); }, "gone.url",
         FileEventStream::removed},
    };
    // Every case starts from empty root and outside folders and gets its own recorder and stream,
    // so no event from an earlier case can satisfy a later one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing and making the folders again also clears the probe file left over from the
        // previous case.
        QDir(root).removeRecursively();
        QDir(outside).removeRecursively();
        test::makeDirectory(root);
        test::makeDirectory(outside);
        if (c.before)
            c.before(root, outside);
        FileEventRecorder recorder;
        FileEventStream stream({root}, fast(), recorder.callback());
        ASSERT_TRUE(stream.start());
        // The probe makes sure the change below happens only after the root is watched.
        waitUntilWatching(recorder, root);
        c.change(root, outside);
        // For example, "s/t/b.url" gives `<root>/s/t/b.url`.
        const QString expected = root + QLatin1Char('/') + QLatin1String(c.expectedPath);
        EXPECT_TRUE(recorder.waitForPath(expected, c.expectedFlags)) << expected.toStdString();
        // The stream is stopped before the recorded threads are read, so no callback can run while
        // they are checked.
        stream.stop();
        // Every callback must have run on a thread other than the test's own thread.
        for (const std::thread::id id : recorder.threads())
            EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(StreamTest, NeverFollowsASymbolicLinkOutOfTheTree) {
    // On Unix QFile::link makes a symbolic link, so `root/link` leads to `outside`.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link")));
    FileEventRecorder recorder;
    FileEventStream stream({root}, fast(), recorder.callback());
    ASSERT_TRUE(stream.start());
    waitUntilWatching(recorder, root);
    test::writeFile(outside + QStringLiteral("/through-link.url"), "x");
    // The marker is written after the file reached through the link. Once the marker is reported,
    // the earlier write has had its chance to show up, and the loop below can check that it never
    // did.
    test::writeFile(root + QStringLiteral("/marker"), "x");
    ASSERT_TRUE(recorder.waitForPath(root + QStringLiteral("/marker")));
    for (const auto &batch : recorder.batches()) {
        for (const auto &event : batch)
            EXPECT_FALSE(event.path.contains(QLatin1String("through-link"))) << event.path.toStdString();
    }
}

// A root reached through a symbolic link that is re-pointed is watched where the link leads now: the root
// is reported as changed, a change in the new target is reported below the root, and the old target's
// changes no longer are. Per-user package profiles re-point theirs by renaming a new link over the old
// one, through a second link (profile -> profile-2-link -> the generation).
TEST_F(StreamTest, ARootWhoseLinkIsRePointedIsWatchedWhereItLeadsNow) {
    // `point` makes the root's link lead to the given generation folder and returns false if it
    // could not.
    struct Case {
        const char *name;
        const char *root;  // below the temporary folder
        const char *below; // the root's path below each generation
        std::function<bool(const QString &temp, const QString &generation)> point;
    };
    const QList<Case> cases = {
        {"the root is a link, renamed over", "apps", "",
         [](const QString &t, const QString &g) { return renameOver(g, t + QStringLiteral("/apps")); }},
        {"the root is a link, removed and made again", "apps", "",
         [](const QString &t, const QString &g) {
             // Unlike renameOver, this leaves a short time in which the root does not exist at
             // all.
             QFile::remove(t + QStringLiteral("/apps"));
             return link(g, t + QStringLiteral("/apps"));
         }},
        {"a profile on the way, through a second link", "profile/share/applications", "/share/applications",
         [](const QString &t, const QString &g) {
             // For example, g = `<t>/generations/2` gives "profile-2-link". That link leads to g,
             // and `profile` is then renamed over with a link to the relative name
             // "profile-2-link".
             const QString name = QStringLiteral("profile-%1-link").arg(QFileInfo(g).fileName());
             // link() fails when the name already exists, and pointing back at generation 1 meets
             // the "profile-1-link" made earlier, so the old name is removed first.
             QFile::remove(t + QLatin1Char('/') + name);
             return link(g, t + QLatin1Char('/') + name) && renameOver(name, t + QStringLiteral("/profile"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A separate temporary folder per case keeps the links and generations of one case away
        // from the next.
        QTemporaryDir here(test::homePath() + QStringLiteral("/links-XXXXXX"));
        const QString t = here.path();
        const QString first = t + QStringLiteral("/generations/1");
        const QString second = t + QStringLiteral("/generations/2");
        const QString below = QLatin1String(c.below);
        // For the profile case this makes, for example,
        // `<t>/generations/1/share/applications/sub`.
        for (const QString &generation : {first, second})
            test::makeDirectory(generation + below + QStringLiteral("/sub"));
        // The root's link must lead to the first generation before the stream starts.
        ASSERT_TRUE(c.point(t, first));
        const QString linkedRoot = t + QLatin1Char('/') + QLatin1String(c.root);

        FileEventRecorder recorder;
        FileEventStream stream({linkedRoot}, fast(), recorder.callback());
        ASSERT_TRUE(stream.start());
        ASSERT_TRUE(stream.waitUntilWatching());

        // Re-pointing the link must be reported on the root path itself, flagged both as a root
        // change and as created.
        ASSERT_TRUE(c.point(t, second));
        EXPECT_TRUE(
            recorder.waitForPath(linkedRoot, FileEventStream::rootChanged | FileEventStream::created));
        test::writeFile(second + below + QStringLiteral("/sub/new.url"), "x");
        EXPECT_TRUE(recorder.waitForPath(linkedRoot + QStringLiteral("/sub/new.url")));
        // old-only.url is written before marker.url, so once the marker is seen, any report of
        // old-only.url would already have arrived.
        test::writeFile(first + below + QStringLiteral("/sub/old-only.url"), "x");
        test::writeFile(second + below + QStringLiteral("/sub/marker.url"), "x");
        ASSERT_TRUE(recorder.waitForPath(linkedRoot + QStringLiteral("/sub/marker.url")));
        // A result of 0 is expected here, meaning nothing was reported for that path under the
        // root.
        EXPECT_EQ(recorder.flagsFor(linkedRoot + QStringLiteral("/sub/old-only.url")), 0u)
            << "the old target still reports";

        // And back again: the link's folder is still watched.
        ASSERT_TRUE(c.point(t, first));
        // The file is written directly in the root folder rather than in `sub`, so the root's own
        // folder must be watched again.
        test::writeFile(first + below + QStringLiteral("/back.url"), "x");
        EXPECT_TRUE(recorder.waitForPath(linkedRoot + QStringLiteral("/back.url")));
        stream.stop();
    }
}

// Two roots that lead to one folder, as a per-user profile's data folder whose "applications" is a link to
// another data folder's: the system watches that folder once, for both. Its changes are reported under
// each root; re-pointing the link takes the folder from that root only, however often it is re-pointed;
// and either order of the roots behaves alike.
TEST_F(StreamTest, AFolderReachedByTwoRootsIsReportedUnderEachAndStaysWatchedForTheOther) {
    // Each order on its own: a failed assertion ends only its own.
    const auto inOrder = [&](bool linkFirst) {
        SCOPED_TRACE(linkFirst ? "the link first, the folder second" : "the folder first, the link second");
        QTemporaryDir here(test::homePath() + QStringLiteral("/shared-XXXXXX"));
        // `linked` is a link to `real`, so both roots lead to one folder; `other` is the second
        // place the link can be pointed at.
        const QString real = here.path() + QStringLiteral("/data/applications");
        const QString other = here.path() + QStringLiteral("/other/applications");
        const QString linked = here.path() + QStringLiteral("/profile/applications");
        for (const QString &folder : {real + QStringLiteral("/sub"), other + QStringLiteral("/sub")})
            test::makeDirectory(folder);
        test::makeDirectory(here.path() + QStringLiteral("/profile"));
        // Nothing exists at `linked` yet; rename() onto a missing name simply creates it.
        ASSERT_TRUE(renameOver(real, linked));
        FileEventRecorder recorder;
        // The two roots differ only in their order, so each order checks that neither root's claim
        // on the shared folder depends on which came first.
        FileEventStream stream(linkFirst ? QStringList{linked, real} : QStringList{real, linked}, fast(),
                               recorder.callback());
        ASSERT_TRUE(stream.start());
        ASSERT_TRUE(stream.waitUntilWatching());
        // Counts up so that each write uses a new file name; a name already reported could not
        // tell a new event apart from an old one.
        int step = 0;
        // Writes a new file in the folder below `target` and waits for it under `root`.
        const auto written = [&](const QString &target, const QString &root, const char *below) {
            // For example, the second call with below "/sub" gives "/sub/entry-2.desktop".
            const QString name = QStringLiteral("%1/entry-%2.desktop").arg(QLatin1String(below)).arg(++step);
            test::writeFile(target + name, "x");
            // The file is written under `target` but looked for under `root`; with real and linked
            // this checks that one write is reported under the link's path.
            return recorder.waitForPath(root + name);
        };

        EXPECT_TRUE(written(real, real, "")) << "not reported under the folder's own root";
        EXPECT_TRUE(written(real, linked, "/sub")) << "not reported under the link's root";

        // Moves the link to `other`, back to `real`, then to `other` again. After each move,
        // `real` must still report under its own root, so the link root giving up the shared
        // folder must not take the watch away from the other root.
        for (const char *move : {"away", "back", "away again"}) {
            SCOPED_TRACE(move);
            // Only "back" points the link at `real`; the other two moves point it at `other`.
            const QString target = QLatin1String(move) == QLatin1String("back") ? real : other;
            ASSERT_TRUE(renameOver(target, linked));
            ASSERT_TRUE(
                recorder.waitForPath(linked, FileEventStream::rootChanged | FileEventStream::created));
            EXPECT_TRUE(written(target, linked, "/sub"));
            EXPECT_TRUE(written(real, real, "/sub")) << "the folder's own root lost its watch";
        }
        // The link leads elsewhere now: the folder's changes are its own root's only.
        test::writeFile(real + QStringLiteral("/not-the-links.desktop"), "x");
        // Waiting for it under `real` first means that any report under `linked` would have come
        // by the time of the check below.
        ASSERT_TRUE(recorder.waitForPath(real + QStringLiteral("/not-the-links.desktop")));
        EXPECT_TRUE(written(other, linked, ""));
        EXPECT_EQ(recorder.flagsFor(linked + QStringLiteral("/not-the-links.desktop")), 0u);
        // No watch was refused at any point during the moves.
        EXPECT_FALSE(stream.isDegraded());
        stream.stop();
    };
    inOrder(false);
    inOrder(true);
}

// The shared folder removed is lost to both roots, and both watch it again when it comes back.
TEST_F(StreamTest, AFolderReachedByTwoRootsThatIsRemovedIsLostToEachAndWatchedAgainByEach) {
    // Each order on its own: a failed assertion ends only its own.
    const auto inOrder = [&](bool linkFirst) {
        SCOPED_TRACE(linkFirst ? "the link first, the folder second" : "the folder first, the link second");
        QTemporaryDir here(test::homePath() + QStringLiteral("/shared-XXXXXX"));
        const QString real = here.path() + QStringLiteral("/data/applications");
        const QString linked = here.path() + QStringLiteral("/profile/applications");
        test::makeDirectory(real + QStringLiteral("/sub"));
        test::makeDirectory(here.path() + QStringLiteral("/profile"));
        ASSERT_TRUE(renameOver(real, linked));
        // The list is kept so both the removal and the return can be checked under each root in
        // the same order it was given.
        const QStringList roots = linkFirst ? QStringList{linked, real} : QStringList{real, linked};
        FileEventRecorder recorder;
        FileEventStream stream(roots, fast(), recorder.callback());
        ASSERT_TRUE(stream.start());
        ASSERT_TRUE(stream.waitUntilWatching());

        // Removing the shared folder leaves `linked` as a link to nothing, so both roots must
        // report that they are gone.
        ASSERT_TRUE(QDir(real).removeRecursively());
        for (const QString &root : roots)
            EXPECT_TRUE(recorder.waitForPath(root, FileEventStream::rootChanged | FileEventStream::removed))
                << root.toStdString();

        // Making the folder again must give it back to both roots, and a file written in it must
        // be reported under each of them.
        test::makeDirectory(real);
        for (const QString &root : roots)
            EXPECT_TRUE(recorder.waitForPath(root, FileEventStream::rootChanged | FileEventStream::created))
                << root.toStdString();
        test::writeFile(real + QStringLiteral("/back.desktop"), "x");
        for (const QString &root : roots)
            EXPECT_TRUE(recorder.waitForPath(root + QStringLiteral("/back.desktop"))) << root.toStdString();
        stream.stop();
    };
    inOrder(false);
    inOrder(true);
}

// A stream in a process of its own, under inotify limits of its own: the system's limits used up for
// real, where nothing else feels it.
class LimitedStream {
public:
    // Starts the program named by ORVEX_INOTIFY_LIMITS with the limit arguments, then "--" and the
    // printer program with the root as the command it runs under those limits.
    LimitedStream(const QStringList &limits, const QString &root) {
        // Runs in the child before it executes. The child then gets SIGKILL if the parent dies, so
        // a crashed test does not leave it running.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(
            QStringLiteral(ORVEX_INOTIFY_LIMITS),
            limits + QStringList{QStringLiteral("--"), QStringLiteral(ORVEX_EVENT_STREAM_PRINTER), root});
    }
    // Closing stdin gives the child end-of-file. If it has not ended within 5 s it is killed and
    // waited for once more.
    ~LimitedStream() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    // The first line it prints that starts with `prefix` (the lines before it are passed over); empty
    // when none comes within the time-out.
    QString lineStartingWith(const QString &prefix) {
        // The 10 s limit is scaled by test::slowdown for slower test runs.
        const auto deadline = SteadyClock::now() + 10s * test::slowdown;
        while (SteadyClock::now() < deadline) {
            // Only whole lines are read; a partly written line stays buffered until its newline
            // arrives.
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            // When the process has ended and no matching line is buffered, waiting for more would
            // only run out the time-out.
            if (process_.state() == QProcess::NotRunning)
                break;
            process_.waitForReadyRead(100);
        }
        // This failure does not stop the test, and it includes the child's stderr to show why no
        // line came.
        ADD_FAILURE() << "no line " << prefix.toStdString() << "; "
                      << process_.readAllStandardError().toStdString();
        return QString();
    }
    // Sends a command line to the child's stdin.
    void tell(const char *line) { process_.write(QByteArray(line) + '\n'); }
    // Sets the limits of the stream's namespace.
    bool setLimits(const QStringList &limits) {
        // Runs the limits program again with "--in" and the child's process id so the new limits
        // apply where the stream runs. It counts as success only when that program exits with 0.
        return QProcess::execute(QStringLiteral(ORVEX_INOTIFY_LIMITS),
                                 QStringList{QStringLiteral("--in"), QString::number(process_.processId())} +
                                     limits) == 0;
    }

private:
    QProcess process_;
};

// With the system's inotify instances or watches used up, the stream says what was refused; once the limit
// allows, watchAgain() watches what it could not, and says that changes there may have gone unseen.
TEST_F(StreamTest, WhatTheSystemRefusesIsToldAndWatchedAgainWhenAsked) {
    // With `below` present the tree needs two watches, so a limit of 1 watch leaves `below`
    // unwatched.
    test::makeDirectory(root + QStringLiteral("/below"));
    const struct {
        const char *name;
        QStringList limits;
        // The first line the printer gives for the start, which names how many instances or
        // watches it got.
        const char *started;
    } cases[] = {
        {"no inotify instance", {QStringLiteral("--instances"), QStringLiteral("0")}, "started 0 instances"},
        {"a watch for the root only",
         {QStringLiteral("--watches"), QStringLiteral("1")},
         "started 1 watches"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LimitedStream stream(c.limits, root);
        ASSERT_EQ(stream.lineStartingWith(QStringLiteral("started")).toStdString(), c.started);
        // With no instance nothing can be watched again, so that case ends after its first line.
        if (QLatin1String(c.started).startsWith(QLatin1String("started 0")))
            continue;

        // Raising the limit to 100 watches leaves room for `below`.
        ASSERT_TRUE(stream.setLimits({QStringLiteral("--watches"), QStringLiteral("100")}));
        stream.tell("again");
        // The printer writes "event", the numeric flag value and the path. The first event after
        // watching again must be a rescan for the root, since changes made while unwatched may
        // have gone unseen.
        EXPECT_EQ(stream.lineStartingWith(QStringLiteral("event %1 ").arg(FileEventStream::mustRescan)),
                  QStringLiteral("event %1 %2").arg(FileEventStream::mustRescan).arg(root));
        // A file in the folder that was refused before must now be reported.
        test::writeFile(root + QStringLiteral("/below/seen.desktop"), "x");
        EXPECT_TRUE(
            stream.lineStartingWith(QStringLiteral("event")).endsWith(QLatin1String("/below/seen.desktop")));
        stream.tell("refusal");
        // "refusal none" means nothing is refused any more.
        EXPECT_EQ(stream.lineStartingWith(QStringLiteral("refusal")), QStringLiteral("refusal none"));
    }
}

TEST_F(StreamTest, DeliversABurstAsOneBatchNoSoonerThanTheLatency) {
    FileEventRecorder recorder;
    FileEventStream::Options options;
    // A full second gives the five writes below ample time to land in one batch.
    options.latency = 1000ms;
    FileEventStream stream({root}, options, recorder.callback());
    ASSERT_TRUE(stream.start());
    waitUntilWatching(recorder, root);
    // Batches from the probe are already counted, so only batches after this point are compared.
    const int before = recorder.batchCount();

    const auto firstWrite = SteadyClock::now();
    for (int i = 0; i < 5; ++i)
        test::writeFile(root + QStringLiteral("/burst-%1").arg(i), "x");
    // Once burst-4 is reported, all five writes must have come in exactly one new batch.
    ASSERT_TRUE(recorder.waitForPath(root + QStringLiteral("/burst-4")));

    ASSERT_EQ(recorder.batchCount(), before + 1);
    const QList<FileEventStream::Event> batch = recorder.batches().last();
    for (int i = 0; i < 5; ++i) {
        const QString path = root + QStringLiteral("/burst-%1").arg(i);
        EXPECT_TRUE(std::any_of(batch.begin(), batch.end(), [&](const auto &e) { return e.path == path; }))
            << path.toStdString();
    }
    // Delivery time minus the time of the first write must be at least 1000 ms, so the batch was
    // held for the whole latency.
    EXPECT_GE(recorder.times().back() - firstWrite, options.latency);
}

TEST_F(StreamTest, QueueOverflowIsReportedAsARescanAndLaterFoldersAreStillWatched) {
    FileEventRecorder recorder;
    // The first batch keeps the stream's thread busy while the kernel queue overflows.
    recorder.hold();
    FileEventStream stream({root}, fast(), recorder.callback());
    ASSERT_TRUE(stream.start());
    test::writeFile(root + QStringLiteral("/first"), "x");
    // Once one batch has arrived, the stream's thread is inside the held callback.
    ASSERT_TRUE(recorder.waitForBatches(1));

    test::floodEvents(root);
    // The folder's creation may be lost in the overflow, so the stream has to find it by
    // rescanning rather than from its event.
    test::makeDirectory(root + QStringLiteral("/made-during-flood"));
    recorder.release();
    // An overflow must be reported as mustRescan on the root, not dropped.
    ASSERT_TRUE(recorder.waitForPath(root, FileEventStream::mustRescan));

    test::writeFile(root + QStringLiteral("/made-during-flood/after.url"), "x");
    // A file written in the folder made during the flood proves the rescan gave it a watch.
    EXPECT_TRUE(recorder.waitForPath(root + QStringLiteral("/made-during-flood/after.url")));
}

TEST_F(StreamTest, ARemovedRootIsReportedAndWatchedAgainWhenItReturns) {
    test::makeDirectory(root + QStringLiteral("/sub"));
    FileEventRecorder recorder;
    FileEventStream stream({root}, fast(), recorder.callback());
    ASSERT_TRUE(stream.start());
    // Probing in `sub` makes sure the subfolder is watched as well as the root.
    waitUntilWatching(recorder, root + QStringLiteral("/sub"));

    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(recorder.waitForPath(root, FileEventStream::rootChanged | FileEventStream::removed));

    // The root comes back with a subfolder already inside, so the stream must watch the new tree
    // below it, not only the root path.
    test::makeDirectory(root + QStringLiteral("/again"));
    ASSERT_TRUE(recorder.waitForPath(root, FileEventStream::rootChanged | FileEventStream::created));
    test::writeFile(root + QStringLiteral("/again/back.url"), "x");
    EXPECT_TRUE(recorder.waitForPath(root + QStringLiteral("/again/back.url")));
    // Losing the root must not stop the stream.
    EXPECT_TRUE(stream.isRunning());
}

TEST_F(StreamTest, RunningOutOfWatchesDegradesQuietly) {
    // The root and its four subfolders need five watches, more than the cap of 2 given below.
    for (const char *name : {"a", "b", "c", "d"})
        test::makeDirectory(root + QLatin1Char('/') + QLatin1String(name));
    FileEventRecorder recorder;
    FileEventStream stream({root}, fast(/*maxWatches=*/2), recorder.callback());
    ASSERT_TRUE(stream.start());
    // The probe goes in the root, which still gets a watch within the cap.
    waitUntilWatching(recorder, root);

    // The stream must record that it is short of watches, yet keep running and keep reporting what
    // it does watch.
    EXPECT_TRUE(stream.isDegraded());
    EXPECT_TRUE(stream.isRunning());
    test::writeFile(root + QStringLiteral("/still-seen.url"), "x");
    EXPECT_TRUE(recorder.waitForPath(root + QStringLiteral("/still-seen.url")));
}

// Once waitUntilWatching() returns, every folder that was there at start() reports its changes: a crawl
// begun then misses nothing the stream would not report.
TEST_F(StreamTest, WaitingUntilWatchingCoversEveryFolderThereAtTheStart) {
    FileEventRecorder recorder;
    FileEventStream never({root}, fast(), recorder.callback());
    // waitUntilWatching() on a stream that was never started must return false rather than block.
    EXPECT_FALSE(never.waitUntilWatching()); // never started: at once

    QString deepest = root;
    // Forty nested "d" folders, each with five side folders, make 40 + 200 = 240 folders, or 241
    // with the root, so that setting up the watches takes noticeable time.
    for (int i = 0; i < 40; ++i) {
        deepest += QStringLiteral("/d");
        for (int j = 0; j < 5; ++j)
            test::makeDirectory(deepest + QStringLiteral("/side-%1").arg(j));
    }
    FileEventStream stream({root}, fast(), recorder.callback());
    ASSERT_TRUE(stream.start());
    ASSERT_TRUE(stream.waitUntilWatching());
    // No probe is used: a write straight after waitUntilWatching() must be reported, even at the
    // deepest level.
    test::writeFile(deepest + QStringLiteral("/at-once.url"), "x");
    EXPECT_TRUE(recorder.waitForPath(deepest + QStringLiteral("/at-once.url")));
    stream.stop();
    // After stop() the call must also return false at once.
    EXPECT_FALSE(stream.waitUntilWatching()); // stopped: at once
}

TEST_F(StreamTest, StopIsSynchronousAndFinal) {
    FileEventRecorder recorder;
    // Held by pointer so the stream can be destroyed explicitly once stopped.
    auto stream = std::make_unique<FileEventStream>(QStringList{root}, fast(), recorder.callback());
    // stop() before start() must not block start(), as the next assertion shows.
    stream->stop(); // before start: nothing to stop
    ASSERT_TRUE(stream->start());
    waitUntilWatching(recorder, root);

    std::atomic<bool> writing{true};
    // Writes one of 50 names about every 2 ms, so events keep coming while the stream is stopped.
    std::thread writer([&] {
        for (int i = 0; writing.load(); ++i) {
            QFile file(root + QStringLiteral("/busy-%1").arg(i % 50));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
            QThread::msleep(2);
        }
    });
    // More than three batches shows the stream is busy delivering when it is stopped.
    ASSERT_TRUE(test::waitUntil([&] { return recorder.batchCount() > 3; }, 10s));
    // From another thread than the one that started it.
    std::thread([&] { stream->stop(); }).join();
    // stop() has returned, so this count must be final: no batch may be delivered after it.
    const int delivered = recorder.batchCount();
    EXPECT_FALSE(stream->isRunning());
    // A stopped stream must refuse to start again.
    EXPECT_FALSE(stream->start()); // a stopped stream stays stopped
    // 400 ms of further writes, four times the latency, would give any delivery after stop() time
    // to show up.
    QThread::msleep(400);
    writing.store(false);
    writer.join();
    EXPECT_EQ(recorder.batchCount(), delivered);
    // A second stop() on a stopped stream must return without blocking.
    stream->stop();
    stream.reset();
}

TEST_F(StreamTest, StopFromInsideTheCallbackEndsTheStreamWithoutDeadlock) {
    std::atomic<int> calls{0};
    // Declared before the lambda so the lambda can capture it by reference and reach the stream
    // once it is assigned.
    std::unique_ptr<FileEventStream> stream;
    stream = std::make_unique<FileEventStream>(QStringList{root}, fast(),
                                               [&](const QList<FileEventStream::Event> &) {
                                                   ++calls;
                                                   // Runs on the stream's own thread, so stop() must
                                                   // not wait for that thread to finish the very
                                                   // callback it is called from.
                                                   stream->stop();
                                               });
    ASSERT_TRUE(stream->start());
    test::writeFile(root + QStringLiteral("/one"), "x");
    ASSERT_TRUE(test::waitUntil([&] { return calls.load() == 1; }, 10s));
    ASSERT_TRUE(test::waitUntil([&] { return !stream->isRunning(); }, 10s));
    // Written after the stream stopped itself, so it must never reach the callback.
    test::writeFile(root + QStringLiteral("/two"), "x");
    QThread::msleep(300);
    // 300 ms is three times the latency, enough time for a batch to arrive if the stream were
    // still running.
    EXPECT_EQ(calls.load(), 1);
    stream.reset();
}

} // namespace
} // namespace orvex
