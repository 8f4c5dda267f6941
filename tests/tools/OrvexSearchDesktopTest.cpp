/*
 * Runs the orvex-search tool in child processes through runTool and checks its JSON rows and table
 * output for late translation rows, desktop applications and settings panes. A fake interpreter,
 * set as ORVEX_TRANSLATION_PYTHON, answers translation requests from a list of scripted replies
 * and logs each request and the processes it started. The tests read that log to count lookups and
 * to find the pids that must be gone once the tool ends. The OrvexSearchDesktop fixture writes
 * desktop entries and recorder programs into its own XDG folders. Its desktopEnvironment points
 * the tool at those folders with a German locale, so rows show German names and recorder files
 * show how entries were started.
 */
#include "fixtures/ArgosFakeInterpreter.h"
#include "fixtures/DesktopEntryFixture.h"
#include "support/TestEnvironment.h"
#include "tools/ToolRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace orvex {
namespace {

using test::jsonRows;
using test::runTool;

// "title | kind | action" of every row.
QStringList describe(const QJsonArray &rows) {
    QStringList lines;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        // The "filename" field holds the shown title. A field that is absent gives an empty
        // string, which is why app rows below end in " | ".
        lines.append(row.value(QStringLiteral("filename")).toString() + QStringLiteral(" | ") +
                     row.value(QStringLiteral("kind")).toString() + QStringLiteral(" | ") +
                     row.value(QStringLiteral("action")).toString());
    }
    return lines;
}

// Starts from an empty QProcessEnvironment, not the current one, so only the given names are set.
// A name paired with an empty QString is still inserted with an empty value, which is how
// desktopEnvironment blanks the LANGUAGE and LC_* variables.
QProcessEnvironment variables(std::initializer_list<std::pair<const char *, QString>> pairs) {
    QProcessEnvironment environment;
    for (const auto &[name, value] : pairs)
        environment.insert(QString::fromLatin1(name), value);
    return environment;
}

// With --wait the tool asks again as late rows arrive and prints the last answer; without it nothing
// is started whose rows could never be printed.
TEST(OrvexSearchLateRows, WaitPrintsTheTranslatedRowAndWithoutItNothingIsStarted) {
    // Four replies for four requests: two come from the --wait run (one lookup per language pair)
    // and two more from the table run at the end.
    const QString reply = QStringLiteral(R"(reply {"ok": true, "text": "house", "id": @ID@})");
    const test::ArgosFakeInterpreter interpreter(test::homePath() + QStringLiteral("/fake-argos"),
                                                 {reply, reply, reply, reply});
    QProcessEnvironment environment = interpreter.environment();
    // The tool is told to use the fake as its translation interpreter, so no real engine is
    // needed.
    environment.insert(QStringLiteral("ORVEX_TRANSLATION_PYTHON"), interpreter.path());

    // Without --wait the only row is the dict.cc search action, and the empty log shows that no
    // interpreter was started for an answer that could never be printed.
    const auto quick = runTool({QStringLiteral("--json"), QStringLiteral("cc Haus")}, QString(), environment);
    ASSERT_EQ(quick.exitCode, 0) << quick.err.toStdString();
    EXPECT_EQ(describe(jsonRows(quick)),
              QStringList{QStringLiteral("Search dict.cc | action | openBrowserFavorite")});
    EXPECT_TRUE(interpreter.log().isEmpty()) << interpreter.log().join('\n').toStdString();

    // With a wait of 5, the late translated row must replace the quick answer's first row.
    const auto waited = runTool(
        {QStringLiteral("--json"), QStringLiteral("--wait"), QStringLiteral("5"), QStringLiteral("cc Haus")},
        QString(), environment);
    ASSERT_EQ(waited.exitCode, 0) << waited.err.toStdString();
    const QJsonArray rows = jsonRows(waited);
    ASSERT_FALSE(rows.isEmpty());
    const QJsonObject first = rows.at(0).toObject();
    EXPECT_EQ(first.value(QStringLiteral("filename")).toString(), QStringLiteral("house"));
    EXPECT_EQ(first.value(QStringLiteral("action")).toString(), QStringLiteral("copyToClipboard"));
    // "Haus" is read as German: a real engine asked for English to German would answer "Haus".
    EXPECT_TRUE(first.value(QStringLiteral("directory"))
                    .toString()
                    .startsWith(QStringLiteral("DE -> EN via Argos (local)")))
        << first.value(QStringLiteral("directory")).toString().toStdString();
    // No row may still carry the progress text; the printed answer is the last one, after the
    // lookups finished.
    for (const QString &line : describe(rows))
        EXPECT_FALSE(line.contains(QStringLiteral("Translating locally"))) << line.toStdString();
    // Exactly two logged requests: the query is looked up once per language pair, not once more
    // for each row that arrives late.
    EXPECT_EQ(interpreter.log().filter(QStringLiteral("request ")).size(), 2) << "one lookup per pair";

    // The table form shows the same row (the fake answers two more requests).
    const auto table = runTool({QStringLiteral("--wait"), QStringLiteral("5"), QStringLiteral("cc Haus")},
                               QString(), environment);
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    // The table output is only checked for the word itself, since its layout is not parsed.
    EXPECT_TRUE(table.out.contains("house")) << table.out.toStdString();
}

// An interpreter that hangs on the first request (it ignores SIGTERM and the end of its input, and waits
// on a process of its own) is no reason to stay: the tool ends when its wait is over, and neither the
// interpreter nor what it started is left behind. Killed while it waits, the tool takes the interpreter
// with it all the same.
TEST(OrvexSearchLateRows, AHungTranslationInterpreterDoesNotOutliveTheTool) {
    // The first request of each run of the tool hangs (the steps are counted across runs).
    const test::ArgosFakeInterpreter interpreter(test::homePath() + QStringLiteral("/fake-argos"),
                                                 {QStringLiteral("hang"), QStringLiteral("hang")});
    // Both hang replies are used up one per run: the first run below takes the first, and the
    // killed run takes the second.
    QProcessEnvironment environment = interpreter.environment();
    environment.insert(QStringLiteral("ORVEX_TRANSLATION_PYTHON"), interpreter.path());

    // With a wait of 1 and a hanging request, the answer holds only the dict.cc search row, and
    // the tool still exits 0.
    const auto waited =
        runTool({QStringLiteral("--wait"), QStringLiteral("1"), QStringLiteral("cc hello world")}, QString(),
                environment);
    ASSERT_EQ(waited.exitCode, 0) << waited.err.toStdString();
    EXPECT_TRUE(waited.out.contains("Search dict.cc")) << waited.out.toStdString();
    // Pids logged under "start" are the interpreters the tool launched; those under "hang" are the
    // processes each interpreter waits on. Exactly one of each proves the first run started a
    // single interpreter.
    const QList<qint64> children = interpreter.loggedProcesses(QStringLiteral("start"));
    const QList<qint64> grandchildren = interpreter.loggedProcesses(QStringLiteral("hang"));
    ASSERT_EQ(children.size(), 1) << interpreter.log().join(u'\n').toStdString();
    ASSERT_EQ(grandchildren.size(), 1) << interpreter.log().join(u'\n').toStdString();
    // Both the interpreter and its own child must disappear within 5 seconds of the tool exiting,
    // even though the interpreter ignores SIGTERM and its closed input.
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::isProcessGone(children[0]) && test::isProcessGone(grandchildren[0]); },
        std::chrono::seconds(5)))
        << "the interpreter outlives the tool";

    // Started by hand with QProcess rather than runTool so the test can kill it mid-wait. A wait
    // of 60 keeps it waiting long past the kill.
    QProcess tool;
    tool.setProgram(QStringLiteral(ORVEX_SEARCH_TOOL));
    tool.setArguments({QStringLiteral("--wait"), QStringLiteral("60"), QStringLiteral("cc hello world")});
    tool.setProcessEnvironment(test::toolEnvironment(environment));
    tool.start();
    ASSERT_TRUE(tool.waitForStarted(10000));
    // The second "hang" entry means the second interpreter has received its request and is
    // hanging, so the tool is now inside its wait.
    ASSERT_TRUE(
        test::waitUntil([&] { return interpreter.loggedProcesses(QStringLiteral("hang")).size() == 2; },
                        std::chrono::seconds(20)))
        << interpreter.log().join(u'\n').toStdString();
    // The second "start" pid is this run's interpreter. QList::value gives 0 when there is no such
    // entry, which ASSERT_GT then rejects.
    const auto orphaned = interpreter.loggedProcesses(QStringLiteral("start")).value(1);
    ASSERT_GT(orphaned, 0);
    ::kill(static_cast<pid_t>(tool.processId()), SIGKILL);
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_TRUE(test::waitUntil([&] { return test::isProcessGone(orphaned); }, std::chrono::seconds(5)))
        << "the interpreter outlives the killed tool";
    // What the interpreter itself started is its own affair once it is gone; the test ends it.
    for (const qint64 sleeper : interpreter.loggedProcesses(QStringLiteral("hang")))
        if (!test::isProcessGone(sleeper))
            ::kill(sleeper, SIGKILL);
}

// Google Test builds a fresh fixture for each test, so the entries and recorders written in one
// test never reach another.
class OrvexSearchDesktop : public ::testing::Test {
protected:
    // XDG_DATA_DIRS lists systemData before vendorData, and the user folder comes from
    // XDG_DATA_HOME. PATH begins with the fixture's bin folder so recorder programs answer the
    // Exec commands. LANGUAGE, LC_ALL and LC_MESSAGES are blanked so that LANG alone sets German
    // messages and Name[de] titles.
    QProcessEnvironment desktopEnvironment(const QString &desktopName) const {
        return variables({{"XDG_DATA_HOME", desktop.userData},
                          {"XDG_DATA_DIRS", desktop.systemData + QLatin1Char(':') + desktop.vendorData},
                          {"XDG_CURRENT_DESKTOP", desktopName},
                          {"PATH", desktop.bin + QStringLiteral(":/usr/bin:/bin")},
                          {"LANGUAGE", QString()},
                          {"LC_ALL", QString()},
                          {"LC_MESSAGES", QString()},
                          {"LANG", QStringLiteral("de_DE.UTF-8")}});
    }

    // Supplies root, userData, systemData, vendorData and bin, the folders the environment above
    // points at.
    test::DesktopEntryFixture desktop;
};

TEST_F(OrvexSearchDesktop, ApplicationsAreFoundAndStartedWithTheirFieldCodes) {
    const QString output = desktop.root + QStringLiteral("/started.txt");
    const QString recorder = desktop.recorderProgram(QStringLiteral("zebra-notes"), output);
    // The same Exec line goes into every entry. The expected recording below shows %k becoming the
    // entry's path, %c the localized name, and %U vanishing because no URLs are given.
    const QByteArray exec = "Exec=zebra-notes --file %k --name %c %U\n";
    // The user entry has the German name. The system entry of the same file name is expected to be
    // shadowed by it, so "Zebra (system)" never appears.
    const QString entry =
        desktop.writeEntry(desktop.userData, QStringLiteral("zebra.desktop"),
                           "Type=Application\nName=Zebra Notes\nName[de]=Zebra Notizen\n" + exec);
    desktop.writeEntry(desktop.systemData, QStringLiteral("zebra.desktop"),
                       "Type=Application\nName=Zebra (system)\n" + exec);
    // Hidden, NoDisplay, OnlyShowIn=KDE under GNOME, and a TryExec program that is not on PATH
    // each keep an entry out. Only "Zebra GNOME" survives among these.
    desktop.writeEntry(desktop.systemData, QStringLiteral("zebra-hidden.desktop"),
                       "Type=Application\nName=Zebra Hidden\nHidden=true\n" + exec);
    desktop.writeEntry(desktop.systemData, QStringLiteral("zebra-helper.desktop"),
                       "Type=Application\nName=Zebra Helper\nNoDisplay=true\n" + exec);
    desktop.writeEntry(desktop.systemData, QStringLiteral("zebra-kde.desktop"),
                       "Type=Application\nName=Zebra KDE\nOnlyShowIn=KDE;\n" + exec);
    desktop.writeEntry(desktop.systemData, QStringLiteral("zebra-gnome.desktop"),
                       "Type=Application\nName=Zebra GNOME\nOnlyShowIn=GNOME;\n" + exec);
    desktop.writeEntry(desktop.vendorData, QStringLiteral("zebra-missing.desktop"),
                       "Type=Application\nName=Zebra Missing\nTryExec=orvex-no-such-zebra\n" + exec);

    const auto found = runTool({QStringLiteral("--json"), QStringLiteral("zebra")}, QString(),
                               desktopEnvironment(QStringLiteral("GNOME")));
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    // Sorted because this check is about which apps are found, not their order.
    QStringList titles = describe(jsonRows(found));
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Zebra GNOME | app | "),
                                   QStringLiteral("Zebra Notizen | app | ")}));

    // "zebra n" is a prefix of the user's entry only: it comes first and is the one started.
    const auto started = runTool({QStringLiteral("--json"), QStringLiteral("--activate"), QStringLiteral("1"),
                                  QStringLiteral("zebra n")},
                                 QString(), desktopEnvironment(QStringLiteral("GNOME")));
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    const QJsonObject row = jsonRows(started).at(0).toObject();
    EXPECT_EQ(row.value(QStringLiteral("filename")).toString(), QStringLiteral("Zebra Notizen"));
    // The usageKey of an app row is the path of the entry file that was chosen.
    EXPECT_EQ(row.value(QStringLiteral("usageKey")).toString(), entry);
    // The recorder wrote the arguments it was started with, which proves how the field codes were
    // expanded.
    EXPECT_EQ(test::DesktopEntryFixture::recordedArguments(output),
              (QStringList{QStringLiteral("--file"), entry, QStringLiteral("--name"),
                           QStringLiteral("Zebra Notizen")}));
    // Only the recorder program written to disk matters; its returned path is not used.
    Q_UNUSED(recorder);

    // The activation was recorded: the next run offers it as a recent row.
    const auto again = runTool({QStringLiteral("--json"), QStringLiteral("zebra")}, QString(),
                               desktopEnvironment(QStringLiteral("GNOME")));
    // The recent activation now comes first for the broader query "zebra" as well.
    const QJsonObject recent = jsonRows(again).at(0).toObject();
    EXPECT_EQ(recent.value(QStringLiteral("filename")).toString(), QStringLiteral("Zebra Notizen"));
    EXPECT_TRUE(recent.value(QStringLiteral("isRecentActivation")).toBool());
}

// An application the user finds by a keyword starts below everything whose name holds the query, and
// rises as the user opens it from that query, until it leads the answer: over an application and folders
// that hold the word in their names but were never opened.
TEST_F(OrvexSearchDesktop, AnAppOpenedThroughAKeywordRisesToTheTopOfThatKeywordsAnswer) {
    // The viewer matches "pdf" only through its Keywords line. The arranger and the three folders
    // hold the word in their names.
    desktop.writeEntry(desktop.systemData, QStringLiteral("org.example.Viewer.desktop"),
                       "Type=Application\nName=Document Viewer\nGenericName=Document Viewer\n"
                       "Keywords=pdf;ps;postscript;\nExec=true %U\n");
    desktop.writeEntry(desktop.systemData, QStringLiteral("org.example.Arranger.desktop"),
                       "Type=Application\nName=PDF Arranger\nExec=true %U\n");
    // QTemporaryDir replaces the XXXXXX with a unique suffix and removes the folder with its
    // subfolders at scope end.
    QTemporaryDir folders(test::homePath() + QStringLiteral("/folders-XXXXXX"));
    for (const char *name : {"PDF", "pdf-scans", "Old PDFs"})
        test::makeDirectory(folders.path() + QLatin1Char('/') + QLatin1String(name));
    const QProcessEnvironment environment = desktopEnvironment(QStringLiteral("GNOME"));
    // Collects the titles in answer order, so the comparison below checks ranking as well as
    // membership.
    const auto titles = [](const QJsonArray &rows) {
        QStringList names;
        for (const QJsonValue &row : rows)
            names.append(row.toObject().value(QStringLiteral("filename")).toString());
        return names;
    };

    // Each answer is the one the activation was picked from: the answer before the n-th opening.
    const QStringList neverOpened = {"PDF Arranger", "PDF", "pdf-scans", "Old PDFs", "Document Viewer"};
    // After one opening the viewer passes two folders but stays below "PDF Arranger" and "PDF".
    const QStringList openedOnce = {"PDF Arranger", "PDF", "Document Viewer", "pdf-scans", "Old PDFs"};
    // From the second opening on it leads, and the fourth run checks that it stays there.
    const QStringList leading = {"Document Viewer", "PDF Arranger", "PDF", "pdf-scans", "Old PDFs"};
    const QStringList answers[] = {neverOpened, openedOnce, leading, leading};
    // Four runs: each activates the viewer at the row it holds in the answer that run is expected
    // to print.
    for (qsizetype opened = 0; opened < qsizetype(std::size(answers)); ++opened) {
        SCOPED_TRACE(opened);
        // indexOf is 0-based and --activate is 1-based. In the first run the viewer is at index 4,
        // so row 5 is activated.
        const qsizetype row = answers[opened].indexOf(QStringLiteral("Document Viewer")) + 1;
        const auto run = runTool({QStringLiteral("--json"), QStringLiteral("--activate"),
                                  QString::number(row), QStringLiteral("pdf")},
                                 QString(), environment);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonArray rows = jsonRows(run);
        // Comparing joined strings under ASSERT stops the loop at the first wrong order and prints
        // both orders in full.
        ASSERT_EQ(titles(rows).join(QStringLiteral(" | ")).toStdString(),
                  answers[opened].join(QStringLiteral(" | ")).toStdString());
        // The activated row is marked recent only once an earlier run has opened it, so it is
        // false for run 0 and true after.
        EXPECT_EQ(rows.at(row - 1).toObject().value(QStringLiteral("isRecentActivation")).toBool(),
                  opened > 0);
    }
}

TEST_F(OrvexSearchDesktop, SettingsPanesOpenTheDesktopsSettingsApplication) {
    // Under KDE with no settings application installed, "sound" yields no row at all.
    const auto none = runTool({QStringLiteral("--json"), QStringLiteral("sound")}, QString(),
                              desktopEnvironment(QStringLiteral("KDE")));
    ASSERT_EQ(none.exitCode, 0) << none.err.toStdString();
    EXPECT_TRUE(describe(jsonRows(none)).isEmpty());

    const QString output = desktop.root + QStringLiteral("/settings.txt");
    // The recorder takes the name systemsettings on PATH, and the entry below makes the settings
    // application known to the tool.
    desktop.recorderProgram(QStringLiteral("systemsettings"), output);
    desktop.writeEntry(desktop.systemData, QStringLiteral("systemsettings.desktop"),
                       "Type=Application\nName=System Settings\nExec=systemsettings %U\n");
    // The German word "lautsprecher" finds the sound pane because LANG is de_DE.
    const auto opened = runTool({QStringLiteral("--json"), QStringLiteral("--activate"), QStringLiteral("1"),
                                 QStringLiteral("lautsprecher")},
                                QString(), desktopEnvironment(QStringLiteral("KDE")));
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    // The row is titled "Sound" even though the query was German.
    EXPECT_EQ(describe(jsonRows(opened)), QStringList{QStringLiteral("Sound | action | openSystemSettings")});
    // The settings application gets the pane's module name as its only argument, with nothing
    // added for %U.
    EXPECT_EQ(test::DesktopEntryFixture::recordedArguments(output),
              QStringList{QStringLiteral("kcm_pulseaudio")});
}

} // namespace
} // namespace orvex
