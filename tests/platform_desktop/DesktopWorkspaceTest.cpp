/*
 * Tests DesktopWorkspace against a desktop that DesktopFixture builds afresh for each test: it
 * writes desktop entries whose Exec runs recording programs, waits for GIO to see them, then opens
 * items and checks what the started program recorded. A recording program writes its arguments, or
 * its folder, environment and arguments, to a record file, and DesktopFixture::recorded waits for
 * that file, so every check after an open blocks until the program ran or the wait ended.
 * DesktopWorkspaceTest gives each test an empty desktop and a workspace with no bus. The reveal
 * and activation fixtures add a private session bus of their own, and the activation fixture also
 * points GIO's session bus at it for the length of one test.
 */
#include "platform/DesktopWorkspace.h"

#include "DesktopFixture.h"
#include "FakeApplication.h"
#include "FakeFileManager.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

namespace orvex {
namespace {

using namespace std::chrono_literals;

// Joins a record's lines with '|' so one comparison checks the whole argument list; a record that
// never appeared becomes "(never ran)", which matches no expected text and shows up in the failure
// message, while a program that ran with no arguments gives "".
std::string text(const std::optional<QStringList> &lines) {
    return lines ? lines->join(QLatin1Char('|')).toStdString() : std::string("(never ran)");
}

// How a program of DesktopFixture::startRecordingProgram was started.
struct StartRecord {
    // Taken from the "cwd=" line the start script writes from pwd.
    QString folder;
    // One entry per "env:" line, keyed by the text before the first '='.
    QMap<QString, QString> environment;
    // In the order the script received them, one per "arg=" line.
    QStringList arguments;
};

// Parses the record of startRecordingProgram's script; an absent record gives nullopt so the
// caller can tell "never ran" from "ran with nothing".
std::optional<StartRecord> startRecord(const test::DesktopFixture &desktop, const QString &name) {
    const std::optional<QStringList> lines = desktop.recorded(name);
    if (!lines)
        return std::nullopt;
    StartRecord record;
    // Each prefix is four characters, hence mid(4); lines with none of the three prefixes are
    // ignored.
    for (const QString &line : *lines) {
        if (line.startsWith(QLatin1String("cwd=")))
            record.folder = line.mid(4);
        else if (line.startsWith(QLatin1String("env:")))
            record.environment.insert(line.mid(4).section(QLatin1Char('='), 0, 0),
                                      line.mid(4).section(QLatin1Char('='), 1));
        else if (line.startsWith(QLatin1String("arg=")))
            record.arguments.append(line.mid(4));
    }
    return record;
}

// Sets an environment variable of the test process for the length of a scope.
class ScopedVariable {
public:
    // The value in force at construction is saved and written back by the destructor; name must
    // outlive the object, which holds only the pointer (string literals here).
    ScopedVariable(const char *name, const QByteArray &value) : name_(name), saved_(qgetenv(name)) {
        ::setenv(name, value.constData(), 1);
    }
    ~ScopedVariable() { ::setenv(name_, saved_.constData(), 1); }

private:
    const char *name_;
    QByteArray saved_;
};

// Members are built in declaration order: the folder paths, then the fixture, which empties the
// desktop's folders, and only then the workspace.
class DesktopWorkspaceTest : public ::testing::Test {
protected:
    QString systemApps = test::DesktopFixture::systemDataFolder() + QStringLiteral("/applications");
    QString userApps = test::DesktopFixture::userDataFolder() + QStringLiteral("/applications");
    QString documents = test::homePath() + QStringLiteral("/Documents");
    test::DesktopFixture desktop;
    // No bus: the reveal tests bring their own.
    DesktopWorkspace workspace{QDBusConnection(QStringLiteral("none")), {}};
};

// An installed entry is run as the program it names, with its field codes expanded, never edited.
TEST_F(DesktopWorkspaceTest, OpensAnInstalledDesktopEntryAsItsApplication) {
    // The record is expected to hold four lines: %c becomes the entry's Name, which writeEntry
    // sets to the file's base name "fixture-viewer", %k becomes the entry's own path, and %U,
    // given no addresses, adds nothing.
    const QString program = desktop.recordingProgram(QStringLiteral("viewer"));
    const QString entry = desktop.writeEntry(systemApps, QStringLiteral("fixture-viewer.desktop"),
                                             program + QStringLiteral(" --name %c --entry %k %U"));
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(entry)));
    EXPECT_EQ(text(desktop.recorded(QStringLiteral("viewer"))),
              "--name|fixture-viewer|--entry|" + entry.toStdString());
}

// GIO wraps a Terminal=true entry in a terminal of the desktop (here a stand-in found on PATH).
TEST_F(DesktopWorkspaceTest, ATerminalEntryRunsInsideATerminal) {
    // A recording program named gnome-terminal goes in the fixture's bin folder, which is put in
    // front of PATH so GIO finds it before any terminal the machine has.
    const QString terminal = desktop.recordingProgram(QStringLiteral("gnome-terminal"));
    const ScopedVariable path("PATH", QFile::encodeName(QFileInfo(terminal).absolutePath() +
                                                        QLatin1Char(':') + qEnvironmentVariable("PATH")));
    const QString tool = desktop.recordingProgram(QStringLiteral("tool"));
    const QString entry =
        desktop.writeEntry(systemApps, QStringLiteral("tool.desktop"), tool + QStringLiteral(" --flag"),
                           QStringLiteral("Terminal=true\n"));
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(entry)));
    const std::optional<QStringList> terminalArguments = desktop.recorded(QStringLiteral("gnome-terminal"));
    ASSERT_TRUE(terminalArguments);
    ASSERT_GE(terminalArguments->size(), 2) << text(terminalArguments);
    // Only the last two arguments are compared: whatever options the terminal is handed first, the
    // tool's command line must come last and unsplit from the entry's Exec.
    EXPECT_EQ(terminalArguments->mid(terminalArguments->size() - 2),
              (QStringList{tool, QStringLiteral("--flag")}))
        << text(terminalArguments);
    // The recording terminal writes its arguments and runs nothing, so a record from the tool
    // would mean the tool was started directly.
    EXPECT_FALSE(QFile::exists(desktop.recordPath(QStringLiteral("tool")))) << "ran outside the terminal";
}

// An entry that did not come from an applications folder runs only when its owner made it executable;
// otherwise it is a document like any other and goes to the handler of its type.
TEST_F(DesktopWorkspaceTest, AnEntryFromElsewhereRunsOnlyWhenMarkedExecutable) {
    // The editor is the default handler of desktop entries themselves, so a desktop entry opened
    // as a document shows up in the editor's record.
    const QString editor = desktop.recordingProgram(QStringLiteral("editor"));
    desktop.writeEntry(userApps, QStringLiteral("fixture-editor.desktop"), editor + QStringLiteral(" %f"),
                       QStringLiteral("MimeType=application/x-desktop;text/plain;\n"));
    desktop.writeDefaults({QStringLiteral("application/x-desktop=fixture-editor.desktop")});
    const QString payload = desktop.recordingProgram(QStringLiteral("payload"));
    // Written under Downloads, outside every applications folder, so it counts as an entry from
    // elsewhere.
    const QString downloaded = desktop.writeEntry(test::homePath() + QStringLiteral("/Downloads"),
                                                  QStringLiteral("invoice.desktop"), payload);

    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(downloaded)));
    // The editor receives the entry's path through %f, and the payload it names has not run.
    EXPECT_EQ(text(desktop.recorded(QStringLiteral("editor"))), downloaded.toStdString());
    EXPECT_FALSE(QFile::exists(desktop.recordPath(QStringLiteral("payload"))));

    // Owner read, write and execute; after this the same open runs the entry's own program.
    ASSERT_TRUE(QFile::setPermissions(downloaded, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(downloaded)));
    // The payload's Exec has no arguments, so a run gives an empty record, "" rather than "(never
    // ran)".
    EXPECT_EQ(text(desktop.recorded(QStringLiteral("payload"))), "");
}

// Every failed open says why, in terms the caller can put to the user.
TEST_F(DesktopWorkspaceTest, AnOpenThatFailsSaysWhy) {
    test::writeFile(documents + QStringLiteral("/notes.txt"), "plain words\n");
    // Four raw bytes including a zero byte, so the content is not taken for text.
    test::writeFile(documents + QStringLiteral("/blob.bin"), QByteArray("\x00\x01\x02\xff", 4));
    desktop.writeEntry(systemApps, QStringLiteral("missing-program.desktop"),
                       QStringLiteral("/nonexistent/orvex-program %U"));
    desktop.writeEntry(systemApps, QStringLiteral("missing-try.desktop"),
                       desktop.recordingProgram(QStringLiteral("try")),
                       QStringLiteral("TryExec=orvex-not-installed\n"));
    desktop.writeEntry(systemApps, QStringLiteral("hidden.desktop"),
                       desktop.recordingProgram(QStringLiteral("hidden")), QStringLiteral("Hidden=true\n"));
    test::writeFile(systemApps + QStringLiteral("/link.desktop"),
                    "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.invalid/\n");
    const QString console = desktop.recordingProgram(QStringLiteral("console"));
    desktop.writeEntry(systemApps, QStringLiteral("console.desktop"), console,
                       QStringLiteral("Terminal=true\n"));
    // No terminal on the search path, whatever the machine has installed.
    const QString bin = QFileInfo(console).absolutePath();
    // PATH holds only the fixture's bin folder, which has recording programs and no terminal.
    const ScopedVariable path("PATH", QFile::encodeName(bin));
    // A workspace of its own, hiding the member, given the same narrow PATH in the environment it
    // passes on.
    DesktopWorkspace workspace(QDBusConnection(QStringLiteral("none")), {}, 10s,
                               QByteArrayList{"PATH=" + QFile::encodeName(bin)});
    // Each case names the failure expected and the detail the caller would show; the missing-entry
    // case uses deleted.desktop, a file this test never writes.
    const struct {
        const char *name;
        QUrl url;
        OpenFailure failure;
        QString detail;
    } cases[] = {
        {"scheme without handler", QUrl(QStringLiteral("orvex-unhandled://thing")),
         OpenFailure::noApplicationForScheme, QStringLiteral("orvex-unhandled")},
        {"web address without browser", QUrl(QStringLiteral("HTTPS://example.invalid/")),
         OpenFailure::noApplicationForScheme, QStringLiteral("https")},
        {"text without editor", QUrl::fromLocalFile(documents + QStringLiteral("/notes.txt")),
         OpenFailure::noApplicationForType, QStringLiteral("text/plain")},
        {"unknown type", QUrl::fromLocalFile(documents + QStringLiteral("/blob.bin")),
         OpenFailure::noApplicationForType, QStringLiteral("application/octet-stream")},
        {"folder without file manager", QUrl::fromLocalFile(documents), OpenFailure::noApplicationForType,
         QStringLiteral("inode/directory")},
        {"missing file", QUrl::fromLocalFile(documents + QStringLiteral("/gone.txt")),
         OpenFailure::itemMissing, documents + QStringLiteral("/gone.txt")},
        {"entry deleted while listed", QUrl::fromLocalFile(systemApps + QStringLiteral("/deleted.desktop")),
         OpenFailure::itemMissing, systemApps + QStringLiteral("/deleted.desktop")},
        {"entry whose program is missing",
         QUrl::fromLocalFile(systemApps + QStringLiteral("/missing-program.desktop")),
         OpenFailure::programMissing, QStringLiteral("/nonexistent/orvex-program")},
        {"entry whose TryExec is missing",
         QUrl::fromLocalFile(systemApps + QStringLiteral("/missing-try.desktop")),
         OpenFailure::programMissing, QStringLiteral("orvex-not-installed")},
        {"terminal entry without a terminal",
         QUrl::fromLocalFile(systemApps + QStringLiteral("/console.desktop")), OpenFailure::noTerminal,
         QString()},
        {"hidden entry", QUrl::fromLocalFile(systemApps + QStringLiteral("/hidden.desktop")),
         OpenFailure::applicationRemoved, systemApps + QStringLiteral("/hidden.desktop")},
        {"link entry", QUrl::fromLocalFile(systemApps + QStringLiteral("/link.desktop")),
         OpenFailure::notAnApplication, systemApps + QStringLiteral("/link.desktop")},
        {"relative address", QUrl(QStringLiteral("just-words")), OpenFailure::invalidAddress,
         QStringLiteral("just-words")},
        {"empty address", QUrl(), OpenFailure::invalidAddress, QString()},
    };
    // SCOPED_TRACE tags any failing expectation with the case's name, since all cases share one
    // loop.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const OpenResult result = workspace.open(c.url);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.detail.toStdString(), c.detail.toStdString());
    }
    // The console entry must not have run without the terminal it asked for.
    EXPECT_FALSE(QFile::exists(desktop.recordPath(QStringLiteral("console")))) << "ran without a terminal";
}

// A program starts as from the desktop's menu: in the home folder (or its entry's own Path), with the
// environment it is given, not the one the launcher made for itself.
TEST_F(DesktopWorkspaceTest, ProgramsStartInTheHomeFolderWithTheEnvironmentTheyAreGiven) {
    // The test process itself runs with the offscreen platform; checking it here makes the absence
    // of QT_QPA_PLATFORM in the record below meaningful.
    ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen") << "the process's own choice, not to be passed on";
    // The home folder must differ from the test's own folder, or a program started in the wrong
    // folder would still pass.
    ASSERT_NE(QDir::currentPath(), test::homePath());
    const QString program = desktop.startRecordingProgram(QStringLiteral("app"));
    const QString ownFolder = documents + QStringLiteral("/Own Folder");
    test::makeDirectory(ownFolder);
    const QString plain =
        desktop.writeEntry(systemApps, QStringLiteral("plain.desktop"), program + QStringLiteral(" --plain"));
    const QString withPath =
        desktop.writeEntry(systemApps, QStringLiteral("with-path.desktop"),
                           program + QStringLiteral(" --own"), QStringLiteral("Path=%1\n").arg(ownFolder));
    desktop.writeEntry(systemApps, QStringLiteral("reader.desktop"), program + QStringLiteral(" %f"),
                       QStringLiteral("MimeType=text/plain;\n"));
    desktop.writeDefaults({QStringLiteral("text/plain=reader.desktop")});
    const QString notes = documents + QStringLiteral("/notes.txt");
    test::writeFile(notes, "plain words\n");

    // PWD names a folder that does not exist, and the record must show PWD equal to the folder the
    // program really started in, so a value handed in is not passed on unchanged.
    const QByteArrayList environment = {"HOME=" + QFile::encodeName(test::homePath()), "PATH=/usr/bin:/bin",
                                        "ORVEX_STARTED_FROM=the desktop", "PWD=/where/the/launcher/ran"};
    // A workspace given this environment; the test process has XDG_DATA_HOME set, and its absence
    // from the record shows the process's own environment is not used.
    DesktopWorkspace starting(QDBusConnection(QStringLiteral("none")), {}, 10s, environment);
    const struct {
        const char *name;
        QUrl url;
        QString folder;
        QStringList arguments;
    } cases[] = {
        {"an application", QUrl::fromLocalFile(plain), test::homePath(), {QStringLiteral("--plain")}},
        {"an application with its own folder",
         QUrl::fromLocalFile(withPath),
         ownFolder,
         {QStringLiteral("--own")}},
        {"a document's handler", QUrl::fromLocalFile(notes), test::homePath(), {notes}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The record of the previous case is removed first, so recorded waits for this case's run
        // rather than returning the older file.
        QFile::remove(desktop.recordPath(QStringLiteral("app")));
        ASSERT_TRUE(starting.open(c.url));
        const std::optional<StartRecord> record = startRecord(desktop, QStringLiteral("app"));
        ASSERT_TRUE(record) << "never ran";
        EXPECT_EQ(record->folder.toStdString(), c.folder.toStdString());
        EXPECT_EQ(text(record->arguments), text(c.arguments));
        EXPECT_EQ(record->environment.value(QStringLiteral("ORVEX_STARTED_FROM")).toStdString(),
                  "the desktop");
        EXPECT_EQ(record->environment.value(QStringLiteral("PWD")).toStdString(), c.folder.toStdString());
        EXPECT_FALSE(record->environment.contains(QStringLiteral("QT_QPA_PLATFORM")));
        EXPECT_FALSE(record->environment.contains(QStringLiteral("XDG_DATA_HOME")));
    }
}

// The user's choices in mimeapps.list decide between several applications for one type or scheme.
TEST_F(DesktopWorkspaceTest, DefaultHandlersComeFromTheUsersMimeappsList) {
    // Two entries claim the same folder type and scheme, so only the mimeapps.list defaults below
    // can pick between them.
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")})
        desktop.writeEntry(systemApps, QStringLiteral("files-%1.desktop").arg(name),
                           desktop.recordingProgram(name) + QStringLiteral(" %u"),
                           QStringLiteral("MimeType=inode/directory;x-scheme-handler/orvex-test;\n"));
    desktop.writeDefaults({QStringLiteral("inode/directory=files-second.desktop"),
                           QStringLiteral("x-scheme-handler/orvex-test=files-second.desktop")});

    // The folder handler is reported as the file address of the chosen entry, here the second one.
    EXPECT_EQ(workspace.urlForApplicationToOpenFolders(),
              QUrl::fromLocalFile(systemApps + QStringLiteral("/files-second.desktop")));
    ASSERT_TRUE(workspace.open(QUrl(QStringLiteral("orvex-test://hello?x=1"))));
    EXPECT_EQ(text(desktop.recorded(QStringLiteral("second"))), "orvex-test://hello?x=1");
    QFile::remove(desktop.recordPath(QStringLiteral("second")));

    test::makeDirectory(documents);
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(documents)));
    EXPECT_EQ(text(desktop.recorded(QStringLiteral("second"))),
              documents.toStdString()); // %u of a local file
    EXPECT_FALSE(QFile::exists(desktop.recordPath(QStringLiteral("first"))));
}

// With the fixture's empty desktop no entry handles inode/directory, so no address is returned.
TEST_F(DesktopWorkspaceTest, NoFolderHandlerIsNone) {
    EXPECT_EQ(workspace.urlForApplicationToOpenFolders(), std::nullopt);
}

TEST_F(DesktopWorkspaceTest, OpensItemsWithTheNamedApplication) {
    // %F hands every selected path as an argument of its own; the space in "a file.txt" stays
    // inside one argument.
    const QString entry = desktop.writeEntry(userApps, QStringLiteral("browser.desktop"),
                                             desktop.recordingProgram(QStringLiteral("browser")) +
                                                 QStringLiteral(" --select %F"));
    const QString a = documents + QStringLiteral("/a file.txt");
    const QString b = documents + QStringLiteral("/b");
    test::writeFile(a, "a");
    test::makeDirectory(b);
    ASSERT_TRUE(workspace.openURLsWithApplication({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)},
                                                  QUrl::fromLocalFile(entry)));
    EXPECT_EQ(text(desktop.recorded(QStringLiteral("browser"))),
              "--select|" + a.toStdString() + "|" + b.toStdString());

    // Opening with an entry that does not exist fails, as does naming the application by an
    // address that is not a local file.
    EXPECT_FALSE(workspace.openURLsWithApplication(
        {QUrl::fromLocalFile(a)}, QUrl::fromLocalFile(userApps + QStringLiteral("/none.desktop"))));
    EXPECT_FALSE(workspace.openURLsWithApplication({QUrl::fromLocalFile(a)},
                                                   QUrl(QStringLiteral("https://x.invalid/"))));
}

// The desktop's file viewer is the installed entry of the program the bus starts for FileManager1;
// without such a service, the first installed candidate.
TEST_F(DesktopWorkspaceTest, FindsTheSystemFileViewer) {
    const QString viewerProgram = desktop.recordingProgram(QStringLiteral("fixture-files"));
    const QString viewer = desktop.writeEntry(systemApps, QStringLiteral("org.example.Files.desktop"),
                                              viewerProgram + QStringLiteral(" %U"),
                                              QStringLiteral("MimeType=inode/directory;\n"));
    const QString candidate = desktop.writeEntry(systemApps, QStringLiteral("candidate.desktop"),
                                                 desktop.recordingProgram(QStringLiteral("candidate")));
    // The first candidate is not installed and must be skipped, so candidate.desktop is the
    // expected answer.
    DesktopWorkspace withCandidates(
        QDBusConnection(QStringLiteral("none")),
        {QStringLiteral("not-installed.desktop"), QStringLiteral("candidate.desktop")});
    // With no candidates and no file-manager service, the viewer is an empty address.
    EXPECT_EQ(workspace.systemFileViewerURL(), QUrl());
    EXPECT_EQ(withCandidates.systemFileViewerURL(), QUrl::fromLocalFile(candidate));

    // A service file whose Exec runs the viewer entry's program; once it exists, the expectation
    // switches from the candidate to that entry.
    test::writeFile(test::DesktopFixture::userDataFolder() + QStringLiteral("/dbus-1/services/fm.service"),
                    QStringLiteral("[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=%1 --service\n")
                        .arg(viewerProgram)
                        .toUtf8());
    EXPECT_EQ(withCandidates.systemFileViewerURL(), QUrl::fromLocalFile(viewer));
}

class DesktopWorkspaceRevealTest : public DesktopWorkspaceTest {
protected:
    // Each reveal test starts with the item file present and an installed folder handler, so a
    // fallback to opening the parent folder leaves a "folders" record.
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(managerConnection.isConnected());
        ASSERT_TRUE(workspaceConnection.isConnected());
        test::writeFile(item, "report");
        desktop.writeEntry(systemApps, QStringLiteral("folders.desktop"),
                           desktop.recordingProgram(QStringLiteral("folders")) + QStringLiteral(" %f"),
                           QStringLiteral("MimeType=inode/directory;\n"));
        // Runs update-desktop-database on the system applications folder, then settles GIO; a
        // failure of the tool stops the test here.
        desktop.updateMimeCache(systemApps);
    }

    // Declared before both connections so the bus exists when they are made.
    test::PrivateSessionBus bus;
    QDBusConnection managerConnection = bus.connect(QStringLiteral("file-manager"));
    QDBusConnection workspaceConnection = bus.connect(QStringLiteral("workspace"));
    // Under a subfolder, with a space in its name, so the address the manager receives must be
    // fully encoded.
    QString item = documents + QStringLiteral("/Reports/q3 report.pdf");
};

// Asked over the given connection, or over the session bus of the environment by default.
TEST_F(DesktopWorkspaceRevealTest, TheFileManagerOnTheBusIsAskedToShowTheItem) {
    test::FakeFileManager manager;
    // The fake manager answers on one connection while the workspace asks over another, so the
    // request really crosses the bus.
    ASSERT_TRUE(manager.registerOn(managerConnection));
    DesktopWorkspace overConnection(workspaceConnection, {});
    overConnection.activateFileViewerSelectingURLs({QUrl::fromLocalFile(item)});
    ASSERT_TRUE(test::waitUntil([&] { return manager.shownItems.size() == 1; }, 10s));
    // Exactly one call, carrying one fully encoded address.
    EXPECT_EQ(manager.shownItems,
              QList<QStringList>{{QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded)}});

    // By default the session bus: the one Qt's default connection reached at its first use in the process.
    test::PrivateSessionBus &sessionBus = test::defaultSessionBus();
    ASSERT_FALSE(sessionBus.address().isEmpty()) << "dbus-daemon did not start";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    const QString connectionName = QStringLiteral("file-manager-on-the-session-bus");
    // The named connection is dropped at the end of the test, on any exit from the test, so later
    // tests do not find this fake manager on the shared session bus.
    const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connectionName); });
    test::FakeFileManager onSessionBus;
    ASSERT_TRUE(onSessionBus.registerOn(sessionBus.connect(connectionName)));
    // Built with no arguments, so it must reach the session bus by itself.
    DesktopWorkspace overSessionBus;
    const QUrl other = QUrl::fromLocalFile(documents + QStringLiteral("/Reports"));
    overSessionBus.activateFileViewerSelectingURLs({other});
    ASSERT_TRUE(test::waitUntil([&] { return onSessionBus.shownItems.size() == 1; }, 10s));
    EXPECT_EQ(onSessionBus.shownItems, QList<QStringList>{{other.toString(QUrl::FullyEncoded)}});
    // The first manager still has its single call: the second reveal went only to the session bus.
    EXPECT_EQ(manager.shownItems.size(), 1);
    // A manager answered both times, so the folder handler was never started.
    EXPECT_FALSE(QFile::exists(desktop.recordPath(QStringLiteral("folders"))));
}

// Without an answer from a file manager, the item's folder is opened with the folder handler.
TEST_F(DesktopWorkspaceRevealTest, FallsBackToOpeningTheParentFolder) {
    // This manager accepts the request and never replies.
    test::FakeFileManager hanging;
    hanging.answers = false;
    const struct {
        const char *name;
        test::FakeFileManager *manager;
    } cases[] = {{"no file manager", nullptr}, {"file manager never answers", &hanging}};
    for (const auto &c : cases) {
        QFile::remove(desktop.recordPath(QStringLiteral("folders")));
        // Only the second case registers a manager; the first case has nothing on the bus at all.
        if (c.manager) {
            ASSERT_TRUE(c.manager->registerOn(managerConnection));
        }
        DesktopWorkspace revealing(workspaceConnection, {}, 300ms);
        revealing.activateFileViewerSelectingURLs({QUrl::fromLocalFile(item)});
        // Either way the folder handler receives the item's folder, Documents/Reports, through %f.
        EXPECT_EQ(text(desktop.recorded(QStringLiteral("folders"))),
                  QFileInfo(item).absolutePath().toStdString())
            << c.name;
    }
    // The silent manager did receive the request, in the second case, even though it never
    // answered.
    EXPECT_EQ(hanging.shownItems.size(), 1);
}

// D-Bus activatable entries on a session bus of the test's own.
class DesktopWorkspaceActivationTest : public DesktopWorkspaceTest {
protected:
    // Points the environment at this test's bus so GIO's session connection, made on its first
    // use, lands here.
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(applicationConnection.isConnected());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
        // The entry is D-Bus activatable yet still has an Exec, so a run from Exec is visible as a
        // "recorder" record.
        program = desktop.recordingProgram(QStringLiteral("recorder"));
        entry = desktop.writeEntry(userApps, QStringLiteral("org.example.Recorder.desktop"),
                                   program + QStringLiteral(" --from-exec"),
                                   QStringLiteral("DBusActivatable=true\n"));
    }
    // GIO's own connection to this bus would end the process when the bus goes, and, while GIO's
    // pending work holds it, GIO would hand it to a later test in place of that test's bus: it must
    // be let go before the bus goes.
    void TearDown() override {
        // g_bus_get_sync hands back a new reference to GIO's shared connection; with exit on close
        // turned off, losing the bus no longer ends the process.
        if (GDBusConnection *connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(connection, FALSE);
            GWeakRef held;
            // A weak reference does not keep the connection alive, so after our own reference is
            // dropped it reads null exactly when GIO's last holder lets go.
            g_weak_ref_init(&held, connection);
            g_object_unref(connection);
            EXPECT_TRUE(test::waitUntil([&] {
                GObject *still = static_cast<GObject *>(g_weak_ref_get(&held));
                if (still)
                    g_object_unref(still);
                return still == nullptr;
            })) << "GIO kept its connection to the test's bus";
            g_weak_ref_clear(&held);
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBusAddress.constData(), 1);
    }

    // Declared first, so it is read before SetUp changes the variable, and TearDown puts it back.
    QByteArray savedBusAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    test::PrivateSessionBus bus;
    QDBusConnection applicationConnection = bus.connect(QStringLiteral("application"));
    QString program;
    QString entry;
};

// As GIO's own launcher does: without its service on the bus, the entry's program runs; with no program
// either, the open fails and says so.
TEST_F(DesktopWorkspaceActivationTest, WithoutItsServiceTheEntrysProgramRunsAndWithoutOneItFails) {
    // No process owns org.example.Recorder on the bus, so the open falls back to the entry's Exec.
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(entry)));
    EXPECT_EQ(text(desktop.recorded(QStringLiteral("recorder"))), "--from-exec");

    const QString silent = userApps + QStringLiteral("/org.example.Silent.desktop");
    // Written directly rather than through writeEntry, so it has no Exec line, and GIO must be
    // settled by hand before the open.
    test::writeFile(silent, "[Desktop Entry]\nType=Application\nName=Silent\nDBusActivatable=true\n");
    desktop.settle();
    const OpenResult result = workspace.open(QUrl::fromLocalFile(silent));
    EXPECT_FALSE(result);
    EXPECT_EQ(result.failure, OpenFailure::serviceMissing);
    // The detail names the service, the entry's file name without .desktop.
    EXPECT_EQ(result.detail, QStringLiteral("org.example.Silent"));
}

TEST_F(DesktopWorkspaceActivationTest, AnEntryWhoseServiceRunsIsActivatedOverTheBus) {
    test::FakeApplication application;
    // The fake application owns the bus name that matches the entry's file name.
    ASSERT_TRUE(application.registerOn(applicationConnection, QStringLiteral("org.example.Recorder")));
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(entry)));
    EXPECT_TRUE(test::waitUntil([&] { return !application.calls.isEmpty(); }, 10s));
    EXPECT_EQ(application.calls, QStringList{QStringLiteral("activate")});
    // A short half-second wait for a record that should never come; a record would mean the Exec
    // ran as well as the bus activation.
    EXPECT_EQ(desktop.recorded(QStringLiteral("recorder"), 500ms), std::nullopt) << "the program ran too";
}

// The process's shared workspace writes the clipboard; the desktop side alone, which needs no window
// system, drops the text.
TEST_F(DesktopWorkspaceTest, TheSharedWorkspaceCopiesPlainTextToTheClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    workspace.setClipboardText(QStringLiteral("dropped"));
    // The workspace built here is the desktop side alone, so the earlier text must remain.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    Workspace::shared().setClipboardText(QStringLiteral("= 42 ünïcode"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("= 42 ünïcode"));
}

} // namespace
} // namespace orvex
