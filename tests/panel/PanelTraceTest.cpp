/*
 * Tests of the panel's trace: which file a "--trace" argument names, the order-independent
 * fingerprint of the shown rows, and the lines written to the trace file for applied lists, their
 * first paint, searches and Return presses. Each line is read back as space-separated fields whose
 * first is a monotonic time in nanoseconds and whose second names the kind of line; queries are
 * percent-encoded so that they stay one field. Each test starts from a file of its own name that
 * does not exist yet, installs the trace, drives the panel, then reads the file back.
 */
#include "panel/PanelTrace.h"

#include "ContentViewTestSupport.h"
#include "panel/SearchState.h"
#include "panel/SearchTextField.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <ctime>

namespace orvex {
namespace {

using test::PanelHarness;
using test::waitUntil;

// Nanoseconds on the monotonic clock, the same scale the tests expect in the trace's first field;
// seconds times 10^9 still fits easily in a qint64.
qint64 monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A trace file of this test's own that does not exist yet: the trace appends, and one process may run
// every test of the binary.
QString freshTraceFile() {
    // The file is named after the running test, so tests of one process never read each other's
    // lines.
    const QString path =
        test::homePath() + QStringLiteral("/trace-") +
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
        QStringLiteral(".txt");
    QFile::remove(path);
    return path;
}

// A file that cannot be opened gives an empty list; empty pieces, such as the one after the final
// newline, are skipped, and each line is split on single spaces.
QList<QList<QByteArray>> traceLines(const QString &path) {
    QFile file(path);
    QList<QList<QByteArray>> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(line.split(' '));
    }
    return lines;
}

// The newest "list" line.
std::optional<QList<QByteArray>> lastList(const QList<QList<QByteArray>> &lines) {
    // Walking from the end returns the newest list line; the size check keeps at(1) within range
    // on a short line.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->size() >= 2 && it->at(1) == "list")
            return *it;
    }
    return std::nullopt;
}

// Only "--trace" followed by a non-empty path names a file; a missing or empty path gives no file,
// just like no option at all.
TEST(PanelTrace, TheFileIsNamedAfterTraceOnTheCommandLine) {
    const struct {
        QStringList arguments;
        std::optional<QString> file;
    } cases[] = {
        {{QStringLiteral("orvex-launcher")}, std::nullopt},
        {{QStringLiteral("orvex-launcher"), QStringLiteral("--trace")}, std::nullopt},
        {{QStringLiteral("orvex-launcher"), QStringLiteral("--trace"), QString()}, std::nullopt},
        {{QStringLiteral("orvex-launcher"), QStringLiteral("--trace"), QStringLiteral("/tmp/t")},
         QStringLiteral("/tmp/t")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PanelTrace::requestedFile(c.arguments), c.file)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
}

// Fingerprints compare as unsigned numbers; two lists that differ only in order must match, and
// dropping a row must change the value.
TEST(PanelTrace, FingerprintIgnoresOrderButNotContent) {
    const QStringList rows{QStringLiteral("/a/b"), QStringLiteral("/a/c")};
    EXPECT_EQ(PanelTrace::fingerprint(rows), PanelTrace::fingerprint({rows.at(1), rows.at(0)}));
    EXPECT_NE(PanelTrace::fingerprint(rows), PanelTrace::fingerprint({rows.at(0)}));
    // Identities are separated, so that moving characters between them changes the fingerprint.
    EXPECT_NE(PanelTrace::fingerprint({QStringLiteral("ab"), QStringLiteral("c")}),
              PanelTrace::fingerprint({QStringLiteral("a"), QStringLiteral("bc")}));
}

TEST(PanelTrace, EveryAppliedListAndItsFirstPaintAreWrittenWithMonotonicTimes) {
    PanelHarness panel;
    const QString path = freshTraceFile();
    // Taken before the trace is installed, so every written time must be at least this.
    const qint64 before = monotonicNow();
    PanelTrace::installIfRequested({QStringLiteral("orvex-launcher"), QStringLiteral("--trace"), path},
                                   *panel.view);
    panel.type(QStringLiteral("quarterly"));
    panel.settleScreen();

    const auto lines = traceLines(path);
    ASSERT_FALSE(lines.isEmpty());
    qint64 previous = before;
    // Times must never go down from one line to the next, nor lie in the future when checked.
    for (const auto &line : lines) {
        ASSERT_GE(line.size(), 3);
        EXPECT_GE(line.at(0).toLongLong(), previous);
        EXPECT_LE(line.at(0).toLongLong(), monotonicNow());
        previous = line.at(0).toLongLong();
    }

    // The newest list is the final answer on screen, and it was painted.
    qsizetype last = lines.size() - 1;
    while (last >= 0 && lines.at(last).at(1) != "list")
        --last;
    ASSERT_GE(last, 0);
    const auto &list = lines.at(last);
    // A list line has seven fields: time, "list", its number, its state, the row count, the
    // fingerprint in hex and the encoded query.
    ASSERT_EQ(list.size(), 7);
    EXPECT_EQ(list.at(3), "final");
    EXPECT_EQ(QUrl::fromPercentEncoding(list.at(6)), QStringLiteral("quarterly"));
    QStringList identities;
    for (const SearchResult &row : panel.view->controller().results())
        identities.append(panelRowIdentity(row));
    EXPECT_EQ(list.at(4).toInt(), identities.size());
    // The fingerprint is recomputed here from the identities of the rows now shown, so the last
    // list line must describe exactly the screen's final rows.
    EXPECT_EQ(list.at(5).toULongLong(nullptr, 16), PanelTrace::fingerprint(identities));
    // The paint must name the same list number and come at or after that list's line.
    const bool painted = std::any_of(lines.begin() + last, lines.end(), [&](const auto &line) {
        return line.at(1) == "paint" && line.at(2) == list.at(2);
    });
    EXPECT_TRUE(painted);

    // One paint line per list at most, and only for lists already applied.
    QList<QByteArray> paintedLists;
    // applied holds the number of the newest list seen so far; a paint may name no later list and
    // no list painted before.
    int applied = 0;
    for (const auto &line : lines) {
        if (line.at(1) == "list")
            applied = line.at(2).toInt();
        if (line.at(1) == "paint") {
            EXPECT_FALSE(paintedLists.contains(line.at(2)));
            EXPECT_LE(line.at(2).toInt(), applied);
            paintedLists.append(line.at(2));
        }
    }
}

TEST(PanelTrace, AQueryWithSpacesStaysOneField) {
    PanelHarness panel;
    const QString path = freshTraceFile();
    // The arguments here carry no program name in front, yet the trace is still installed.
    PanelTrace::installIfRequested({QStringLiteral("--trace"), path}, *panel.view);
    panel.type(QStringLiteral("quarterly re"));
    const auto list = lastList(traceLines(path));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 7);
    // Decoding the sixth field gives back the whole query, space included, as one field.
    EXPECT_EQ(QUrl::fromPercentEncoding(list->at(6)), QStringLiteral("quarterly re"));
}

TEST(PanelTrace, EverySearchIsWrittenWithItsStartAndTheSameRows) {
    const QString path = freshTraceFile();
    // The search answers one row named after its query, so the test can see the wrapped function
    // still returns the very same rows.
    PanelSearchFunction search = [](const QString &query, bool) {
        return SearchResults{SearchResult(SearchResultFields{.filename = query + QStringLiteral(".txt")})};
    };
    // On "--trace" the function passed in is replaced by one that runs it and writes a search
    // line.
    PanelTrace::traceSearchesIfRequested({QStringLiteral("--trace"), path}, search);
    // Taken after install but before the call, so the recorded start must be no earlier.
    const qint64 before = monotonicNow();
    const SearchResults rows = search(QStringLiteral("tax return"), true);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().filename(), QStringLiteral("tax return.txt"));

    const auto lines = traceLines(path);
    ASSERT_EQ(lines.size(), 1);
    const auto &line = lines.first();
    ASSERT_EQ(line.size(), 4);
    EXPECT_EQ(line.at(1), "search");
    EXPECT_GE(line.at(2).toLongLong(), before);
    // A search line has four fields: the time it was written, "search", its start time and the
    // encoded query; it is written no earlier than the search started.
    EXPECT_GE(line.at(0).toLongLong(), line.at(2).toLongLong());
    EXPECT_EQ(QUrl::fromPercentEncoding(line.at(3)), QStringLiteral("tax return"));

    // Without the option the search is left alone.
    PanelSearchFunction untouched;
    PanelTrace::traceSearchesIfRequested({QStringLiteral("orvex-launcher")}, untouched);
    EXPECT_FALSE(untouched);
}

// What a Return did, for the benchmark's "Return -> started": held until its answer, then acted on or
// dropped; acted on at once when the answer was shown.
TEST(PanelTrace, AReturnIsWrittenWhenHeldAndWhenItActsOrIsDropped) {
    const struct {
        const char *name;
        bool answerFirst;
        Qt::KeyboardModifiers modifiers;
        std::optional<Qt::Key> after;
        QList<QByteArrayList> expected;
    } cases[] = {
        {"before the answer",
         false,
         Qt::NoModifier,
         std::nullopt,
         {{"held", "open", "quartz"}, {"acted", "open"}}},
        {"Ctrl+Return before the answer, then Escape",
         false,
         Qt::ControlModifier,
         Qt::Key_Escape,
         {{"held", "reveal", "quartz"}, {"dropped"}}},
        {"on the answer", true, Qt::NoModifier, std::nullopt, {{"acted", "open"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PanelHarness panel;
        const QString path = freshTraceFile();
        PanelTrace::installIfRequested({QStringLiteral("--trace"), path}, *panel.view);
        // keyClicks sends the keys without waiting for results, so the Return arrives before the
        // answer; the harness's type is used when the answer must already be shown.
        if (c.answerFirst)
            panel.type(QStringLiteral("quartz"));
        else
            QTest::keyClicks(panel.view->searchField(), QStringLiteral("quartz"));
        // With Control the held Return is recorded as "reveal", without it as "open", followed by
        // the query it waits on.
        panel.key(Qt::Key_Return, c.modifiers);
        if (c.after)
            panel.key(*c.after);
        ASSERT_TRUE(panel.settle());

        QList<QByteArrayList> returns;
        // Only return lines count, with their time and kind dropped, so each entry holds just the
        // outcome and its details.
        for (const QList<QByteArray> &line : traceLines(path)) {
            if (line.at(1) == "return")
                returns.append(line.mid(2));
        }
        EXPECT_EQ(returns, c.expected);
    }
}

TEST(PanelTrace, AnUnwritableFileIsReportedAndNothingIsTraced) {
    PanelHarness panel;
    // Standard output is captured so the test can check the report about the file that could not
    // be opened.
    testing::internal::CaptureStdout();
    PanelTrace::installIfRequested(
        {QStringLiteral("--trace"), test::homePath() + QStringLiteral("/missing/folder/trace.txt")},
        *panel.view);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Failed to open trace file: "), std::string::npos);
    // Once the file fails to open, no trace object is left as a child of the view.
    EXPECT_TRUE(panel.view->findChildren<PanelTrace *>().isEmpty());
    panel.type(QStringLiteral("quartz"));
    // The panel still answers a query without any trace.
    EXPECT_FALSE(panel.shownNames().isEmpty());
}

} // namespace
} // namespace orvex
