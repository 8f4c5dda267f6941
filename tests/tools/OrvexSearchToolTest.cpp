/*
 * Runs the orvex-search tool in child processes against a test home, an index database and a
 * config folder. Each test checks the tool's JSON rows or table output together with its exit code
 * and standard error. The tests set up files through the test helpers, run the tool one or more
 * times, and parse its output with jsonRows. State such as learned open counts and recent
 * activations carries from one run to the next only through the files the tool writes. Exit code 0
 * means an answer, 1 a failure and 2 a usage error.
 */
#include "fixtures/IndexDatabaseBuilder.h"
#include "support/TestEnvironment.h"
#include "tools/ToolRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace orvex {
namespace {

using test::jsonRows;
using test::runTool;
using test::ToolRun;

TEST(OrvexSearchTool, DirectPathFolderRow) {
    test::makeDirectory(test::homePath() + QStringLiteral("/Documents"));
    // The tool expands "~" to the home folder, and a query that names an existing path yields
    // exactly that one row.
    const auto run = runTool({QStringLiteral("--json"), QStringLiteral("~/Documents")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray rows = jsonRows(run);
    ASSERT_EQ(rows.size(), 1) << run.out.toStdString();
    const QJsonObject row = rows.at(0).toObject();
    EXPECT_EQ(row.value(QStringLiteral("filename")).toString(), QStringLiteral("Documents"));
    EXPECT_EQ(row.value(QStringLiteral("kind")).toString(), QStringLiteral("folder"));
    EXPECT_TRUE(row.value(QStringLiteral("isDirectPathMatch")).toBool());
    // A direct path row scores 5000, below the calculator's 10000 in the next test.
    EXPECT_EQ(row.value(QStringLiteral("relevanceScore")).toInteger(), 5000);
    // Every key is present in each row even when it has no value, as the null snippet of a folder
    // shows.
    for (const char *key : {"id", "filename", "directory", "openCount", "snippet", "databaseID", "kind",
                            "action", "actionURLString", "fallbackActionURLString", "isDirectPathMatch",
                            "usageKey", "isRecentActivation", "relevanceScore"})
        EXPECT_TRUE(row.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(row.value(QStringLiteral("snippet")).isNull());
}

TEST(OrvexSearchTool, CalculatorAnswerComesFirst) {
    const auto run = runTool({QStringLiteral("--json"), QStringLiteral("2+2")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray rows = jsonRows(run);
    ASSERT_FALSE(rows.isEmpty());
    const QJsonObject first = rows.at(0).toObject();
    // The result "4" is both the title and what is copied, and its score of 10000 puts it above
    // any direct path row.
    EXPECT_EQ(first.value(QStringLiteral("filename")).toString(), QStringLiteral("4"));
    EXPECT_EQ(first.value(QStringLiteral("action")).toString(), QStringLiteral("copyToClipboard"));
    EXPECT_EQ(first.value(QStringLiteral("actionURLString")).toString(), QStringLiteral("4"));
    EXPECT_EQ(first.value(QStringLiteral("relevanceScore")).toInteger(), 10000);
}

TEST(OrvexSearchTool, IndexRowsCarrySnippetsAndScores) {
    // The index is written where the tool is expected to read it, under the test home.
    test::IndexDatabaseBuilder index(test::homePath() + QStringLiteral("/.pdf-indexer/index.db"));
    ASSERT_TRUE(index.addFiles({{.id = 11,
                                 .filename = QStringLiteral("Quarterly.pdf"),
                                 .directory = QStringLiteral("/srv/docs"),
                                 .openCount = 2,
                                 .content = QStringLiteral("the zeppelin budget for spring")},
                                {.id = 12,
                                 .filename = QStringLiteral("notes.txt"),
                                 .directory = QStringLiteral("/srv/docs"),
                                 .content = QStringLiteral("nothing to see")}}))
        << index.errorMessage().toStdString();
    // Closed before the tool runs, so the tool opens a finished file.
    index.close();

    const auto run = runTool({QStringLiteral("--json"), QStringLiteral("zeppelin")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray rows = jsonRows(run);
    // Only Quarterly.pdf holds the word in its content; notes.txt does not match.
    ASSERT_EQ(rows.size(), 1) << run.out.toStdString();
    const QJsonObject row = rows.at(0).toObject();
    // For index rows, id and databaseID are both the index's own id.
    EXPECT_EQ(row.value(QStringLiteral("id")).toInteger(), 11);
    EXPECT_EQ(row.value(QStringLiteral("databaseID")).toInteger(), 11);
    EXPECT_EQ(row.value(QStringLiteral("kind")).toString(), QStringLiteral("file"));
    // The snippet wraps the matched word in <mark> tags.
    EXPECT_TRUE(
        row.value(QStringLiteral("snippet")).toString().contains(QStringLiteral("<mark>zeppelin</mark>")))
        << run.out.toStdString();
    // Only a positive score is required; its exact value is not checked.
    EXPECT_GT(row.value(QStringLiteral("relevanceScore")).toInteger(), 0);
}

TEST(OrvexSearchTool, WalkedAppsAndFoldersAreSearched) {
    const QString home = test::homePath();
    // A folder ending in .app with a Contents folder inside is expected to come back as an app
    // row.
    test::makeDirectory(home + QStringLiteral("/Applications/Marmot.app/Contents"));
    test::makeDirectory(home + QStringLiteral("/Projects/marmot-notes"));
    // The shortcut file uses CRLF line ends. Its usageKey must be the URL it holds, not the path
    // of the file.
    test::writeFile(home + QStringLiteral("/Downloads/Marmot wiki.url"),
                    "[InternetShortcut]\r\nURL=https://example.org/marmot\r\n");
    const auto run = runTool({QStringLiteral("--json"), QStringLiteral("marmot")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList found;
    QString shortcutUsageKey;
    for (const auto &value : jsonRows(run)) {
        const QJsonObject row = value.toObject();
        found.append(row.value(QStringLiteral("kind")).toString() + QLatin1Char(':') +
                     row.value(QStringLiteral("filename")).toString());
        if (row.value(QStringLiteral("filename")).toString() == QStringLiteral("Marmot wiki.url"))
            shortcutUsageKey = row.value(QStringLiteral("usageKey")).toString();
    }
    EXPECT_TRUE(found.contains(QStringLiteral("file:Marmot wiki.url")))
        << found.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(shortcutUsageKey, QStringLiteral("https://example.org/marmot"));
    EXPECT_TRUE(found.contains(QStringLiteral("app:Marmot.app")))
        << found.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("folder:marmot-notes")))
        << found.join(QLatin1Char(',')).toStdString();
}

TEST(OrvexSearchTool, ActivationPersistsAcrossProcesses) {
    test::makeDirectory(test::homePath() + QStringLiteral("/Projects/walrus"));
    const auto activate = runTool({QStringLiteral("--json"), QStringLiteral("--activate"),
                                   QStringLiteral("1"), QStringLiteral("walrus")});
    ASSERT_EQ(activate.exitCode, 0) << activate.err.toStdString();
    const QJsonObject before = jsonRows(activate).at(0).toObject();
    EXPECT_EQ(before.value(QStringLiteral("filename")).toString(), QStringLiteral("walrus"));
    // The activation's own output still shows the count from before the activation, so it reads 0.
    EXPECT_EQ(before.value(QStringLiteral("openCount")).toInteger(), 0);

    // A new process reads the learned count and the recent list back from the defaults file.
    const auto again = runTool({QStringLiteral("--json"), QStringLiteral("walrus")});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    const QJsonObject after = jsonRows(again).at(0).toObject();
    EXPECT_EQ(after.value(QStringLiteral("filename")).toString(), QStringLiteral("walrus"));
    // A new process sees count 1 and the recent mark, which shows both were written to disk.
    EXPECT_EQ(after.value(QStringLiteral("openCount")).toInteger(), 1);
    EXPECT_TRUE(after.value(QStringLiteral("isRecentActivation")).toBool());
    // The learned count and the recent mark raise the score above the first run's.
    EXPECT_GT(after.value(QStringLiteral("relevanceScore")).toInteger(),
              before.value(QStringLiteral("relevanceScore")).toInteger());

    // Only one row exists, so row 9 fails with exit code 1 and a message that names the row.
    const auto outOfRange =
        runTool({QStringLiteral("--activate"), QStringLiteral("9"), QStringLiteral("walrus")});
    EXPECT_EQ(outOfRange.exitCode, 1);
    EXPECT_TRUE(outOfRange.err.contains("there is no row 9"));
}

// The user keeps copies of the defaults file beside it under names of their own; a search and an
// activation leave every one of them, and remove only a partial copy that a killed writer left.
TEST(OrvexSearchTool, TheUsersCopiesOfTheDefaultsFileSurviveSearchesAndWrites) {
    // The tool's defaults live in this folder under XDG_CONFIG_HOME.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orvex-launcher");
    // Each of these names shares the defaults.plist prefix without having the partial-copy form,
    // so the tool must leave them alone.
    const QStringList usersFiles = {QStringLiteral("defaults.plist.backup"),
                                    QStringLiteral("defaults.plist.before"),
                                    QStringLiteral("defaults.plist.2026ok"),
                                    QStringLiteral("defaults.plist.orig"), QStringLiteral("defaults.plist~")};
    for (const QString &name : usersFiles)
        test::writeFile(folder + QLatin1Char('/') + name, "kept by the user");
    // The "orvex-partial-" form is the one the tool treats as a copy left by a killed writer.
    const QString partial = folder + QStringLiteral("/defaults.plist.orvex-partial-Qw12Er");
    test::writeFile(partial, "<?xml half a copy");
    test::makeDirectory(test::homePath() + QStringLiteral("/Projects/narwhal"));

    // Even a plain search, which writes no defaults, removes the partial copy.
    const auto search = runTool({QStringLiteral("anything")});
    EXPECT_EQ(search.exitCode, 0) << search.err.toStdString();
    EXPECT_FALSE(QFile::exists(partial));
    // The partial copy is written again so that the activation's own write is tested too.
    test::writeFile(partial, "<?xml half a copy");
    const auto activate =
        runTool({QStringLiteral("--activate"), QStringLiteral("1"), QStringLiteral("narwhal")});
    EXPECT_EQ(activate.exitCode, 0) << activate.err.toStdString();
    EXPECT_FALSE(QFile::exists(partial));
    // The defaults file existing proves the activation wrote it, so the user's copies were checked
    // against a real write.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/defaults.plist"))) << "the activation wrote nothing";
    for (const QString &name : usersFiles) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == "kept by the user")
            << name.toStdString();
    }
}

// Each bad call must exit 2, print the usage line on standard error, and leave standard output
// empty.
TEST(OrvexSearchTool, BadArgumentsPrintUsage) {
    // The cases are no arguments, an unknown option, a non-numeric row, --json with no query, a
    // dropped option, a --wait without a number, a negative wait, a NaN wait and a wait too large.
    for (const QStringList &arguments :
         {QStringList{}, QStringList{QStringLiteral("--bogus"), QStringLiteral("x")},
          QStringList{QStringLiteral("--activate"), QStringLiteral("zero"), QStringLiteral("x")},
          QStringList{QStringLiteral("--json")},
          // Every run answers from freshly crawled sources, so there is no cache to bypass.
          QStringList{QStringLiteral("--fresh"), QStringLiteral("x")},
          QStringList{QStringLiteral("--wait"), QStringLiteral("x")},
          QStringList{QStringLiteral("--wait"), QStringLiteral("-1"), QStringLiteral("x")},
          QStringList{QStringLiteral("--wait"), QStringLiteral("nan"), QStringLiteral("x")},
          QStringList{QStringLiteral("--wait"), QStringLiteral("1e9"), QStringLiteral("x")}}) {
        const auto run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.startsWith("usage: orvex-search")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// An answer that cannot be written is a failure, not a success with nothing said.
TEST(OrvexSearchTool, UnwritableAnswerFails) {
    // Every write to /dev/full fails with ENOSPC, which makes standard output unwritable.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    test::makeDirectory(test::homePath() + QStringLiteral("/Documents"));
    for (const QStringList &arguments : {QStringList{QStringLiteral("--json"), QStringLiteral("~/Documents")},
                                         QStringList{QStringLiteral("~/Documents")}}) {
        // Both output forms, JSON and table, must report the failed write and exit 1.
        const auto run = runTool(arguments, QStringLiteral("/dev/full"));
        EXPECT_EQ(run.exitCode, 1) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.contains("cannot write standard output")) << run.err.toStdString();
    }
}

// Names come from the disk and the index: control characters in them must not reach the terminal,
// where they could move the cursor, rewrite earlier lines or split one row over several lines; line
// separators and direction overrides would forge a row or show it in another order.
TEST(OrvexSearchTool, TableShowsControlCharactersOfNamesHarmlessly) {
    // Each case hides control, separator or direction characters inside a folder name.
    const struct {
        const char *what;
        QString name;
    } cases[] = {
        {"C0 and C1 controls", QStringLiteral("evil\x1b]0;title\x07\nfake row\r\x7f\u009b2J")},
        {"line and paragraph separators", QStringLiteral("evil\u2028fake row\u2029more")},
        {"direction overrides and isolates",
         QStringLiteral(
             "evil\u202e\u202d\u202a\u202b\u202cfake row\u2066\u2067\u2068\u2069\u200e\u200f\u061c")},
    };
    const QString home = test::homePath();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is created with the raw name, so the tool reaches it as a direct path.
        test::makeDirectory(home + QLatin1Char('/') + c.name);
        const auto run = runTool({QStringLiteral("~/") + c.name});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString out = QString::fromUtf8(run.out);
        // Exactly one newline means the row's own terminator is the only line break, so no
        // embedded character split the row.
        EXPECT_EQ(out.count(QLatin1Char('\n')), 1) << "one row, one line: " << run.out.toStdString();
        // The direction marks and isolates fall in Unicode's format category, not Other_Control,
        // so they are listed separately.
        static const QString formatting =
            QStringLiteral("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069");
        // chopped(1) drops the final newline, which is the one allowed control character.
        for (const QChar ch : out.chopped(1)) {
            const bool harmful = ch.category() == QChar::Other_Control ||
                                 ch.category() == QChar::Separator_Line ||
                                 ch.category() == QChar::Separator_Paragraph || formatting.contains(ch);
            EXPECT_FALSE(harmful) << "U+" << std::hex << int(ch.unicode());
        }
        // The visible parts of the name must survive, so stripping everything would fail too.
        EXPECT_TRUE(out.contains(QStringLiteral("evil"))) << run.out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("fake row"))) << run.out.toStdString();

        // The JSON answer keeps the name exactly; JSON escapes what it must.
        const auto json = runTool({QStringLiteral("--json"), QStringLiteral("~/") + c.name});
        ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
        // The JSON answer must return the name unchanged, control characters and all.
        const QJsonArray rows = QJsonDocument::fromJson(json.out).array();
        ASSERT_EQ(rows.size(), 1) << json.out.toStdString();
        EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("filename")).toString(), c.name);
    }
}

} // namespace
} // namespace orvex
