// The command-line tool's activation of an index row while the outside indexer, a process of its own,
// holds its file locked and publishes a rebuilt one: the count waits for the lock, follows the file to
// the rebuilt one, and there lands on the row that was opened or on none.
#include "fixtures/IndexDatabaseFixture.h"
#include "fixtures/IndexerProcess.h"
#include "support/TestEnvironment.h"
#include "tools/ToolRun.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>

namespace orvex {
namespace {

TEST(OrvexSearchTool, AnActivationCountsNoOtherFileOfAnIndexRebuiltSinceItsSearch) {
    const QString path = test::indexDatabasePath();
    const QString agenda = QStringLiteral("kestrel-agenda-00037.pdf");
    const QString minutes = QStringLiteral("kestrel-minutes-00112.pdf");
    const QString docs = QStringLiteral("/srv/docs");
    {
        test::IndexDatabaseBuilder index(path);
        ASSERT_TRUE(index.addFiles({{.id = 37, .filename = minutes, .directory = docs},
                                    {.id = 38, .filename = agenda, .directory = docs}}))
            << index.errorMessage().toStdString();
    }
    // The indexer writes in its file: readers go on, the tool's count waits for the lock.
    test::IndexerProcess indexer(QStringLiteral(ORVEX_INDEX_WRITER));
    ASSERT_EQ(indexer.run(QStringLiteral("open ") + path), "ok");
    ASSERT_EQ(indexer.run(QStringLiteral("exec BEGIN IMMEDIATE; UPDATE files SET indexed_at = 1")), "ok");

    QProcess tool;
    tool.setProgram(QStringLiteral(ORVEX_SEARCH_TOOL));
    tool.setArguments({QStringLiteral("--json"), QStringLiteral("--activate"), QStringLiteral("1"),
                       QStringLiteral("kestrel-agenda")});
    tool.setProcessEnvironment(test::toolEnvironment());
    tool.start();
    ASSERT_TRUE(tool.waitForStarted(10000 * test::slowdown));
    const bool waiting = test::waitUntil([&] { return test::holdsOpenForWriting(tool.processId(), path); },
                                         std::chrono::seconds(30 * test::slowdown));
    // The rebuild, renamed in while the count waits; then the old file's lock goes.
    test::IndexerProcess rebuilder(QStringLiteral(ORVEX_INDEX_WRITER));
    EXPECT_EQ(rebuilder.rebuildAndRenameIn(path, {{.id = 38, .filename = minutes, .directory = docs},
                                                  {.id = 41, .filename = agenda, .directory = docs}}),
              "ok");
    EXPECT_EQ(indexer.run(QStringLiteral("exec ROLLBACK")), "ok");
    EXPECT_EQ(indexer.run(QStringLiteral("close")), "ok");
    const bool finished = tool.waitForFinished(60000 * test::slowdown);
    if (!finished)
        tool.kill();
    ASSERT_TRUE(waiting) << "the tool's count never opened the index";
    ASSERT_TRUE(finished);

    const test::ToolRun run{tool.exitCode(), tool.readAllStandardOutput(), tool.readAllStandardError()};
    const QJsonArray rows = test::jsonRows(run);
    ASSERT_FALSE(rows.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("databaseID")).toInteger(), 38);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Failed to increment open count: the index holds no row "
                                 "\u201ckestrel-agenda-00037.pdf\u201d in \u201c/srv/docs\u201d with id 38"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("the index's open count of row 1 was not raised")) << run.err.toStdString();
    EXPECT_EQ(test::indexOpenCount(38), 0) << "another file's count was raised";
    EXPECT_EQ(test::indexOpenCount(41), 0);
}

} // namespace
} // namespace orvex
