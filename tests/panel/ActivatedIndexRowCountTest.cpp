// The panel's activation of an index row whose file the indexer rebuilt since the row was shown: the
// row opens, and its count lands on no other file; that it was not counted is said as the search core's
// other failures are, on standard output.
#include "ResultActivationTestSupport.h"

#include "fixtures/IndexDatabaseFixture.h"
#include "fixtures/IndexerProcess.h"

#include <QFile>

#include <gtest/gtest.h>

namespace orvex::test::panelmodel {
namespace {

TEST(ResultActivation, AnIndexRowRebuiltSinceItWasShownOpensAndSaysItsCountWasNotRaised) {
    IndexDatabaseFixture index;
    const QString agenda = QStringLiteral("kestrel-agenda-00037.pdf");
    const QString minutes = QStringLiteral("kestrel-minutes-00112.pdf");
    const QString docs = QStringLiteral("/srv/docs");
    index.createIndex({{.id = 37, .filename = minutes, .directory = docs},
                       {.id = 38, .filename = agenda, .directory = docs}});
    index.builder.reset();
    auto manager = index.makeManager();
    const SearchResults rows = manager->searchIndexedFiles(QStringLiteral("kestrel-agenda"));
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows.front().databaseID(), 38);

    ActivationHarness a;
    ResultActivationEnvironment environment;
    environment.recordActivation = [&](const SearchResult &result) { manager->recordActivation(result); };
    environment.notificationCenter = &a.h.center;
    a.activation = std::make_unique<ResultActivation>(*a.h.controller, a.workspace, std::move(environment));
    a.workspace.opensEverything = true;
    a.show(QStringLiteral("kestrel-agenda"), rows);

    // The indexer's rebuild, by a process of its own, while the row is on screen.
    IndexerProcess indexer(QStringLiteral(ORVEX_INDEX_WRITER));
    ASSERT_EQ(
        indexer.rebuildAndRenameIn(indexDatabasePath(), {{.id = 38, .filename = minutes, .directory = docs},
                                                         {.id = 41, .filename = agenda, .directory = docs}}),
        "ok");

    CapturedStdout out;
    a.activation->activateResult(rows.front(), ResultActivationMode::open);
    a.finish();
    EXPECT_EQ(out.text(),
              "Failed to increment open count: the index holds no row "
              "\u201ckestrel-agenda-00037.pdf\u201d in \u201c/srv/docs\u201d with id 38 (it changed "
              "since the search)\n");
    EXPECT_TRUE(a.log.contains(QStringLiteral("open:file:///srv/docs/kestrel-agenda-00037.pdf")))
        << a.log.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(indexOpenCount(38), 0) << "another file's count was raised";
    EXPECT_EQ(indexOpenCount(41), 0);
}

} // namespace
} // namespace orvex::test::panelmodel
