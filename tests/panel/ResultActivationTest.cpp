// Activating rows: the action table and its fallbacks, the addresses each action may open, tab-focus
// links, opening and revealing files, promotion caching and the modifier modes.
#include "ResultActivationTestSupport.h"

#include "panel/PanelNotifications.h"
#include "panel/ResultActivationModeMonitor.h"
#include "search/SearchRankingSettings.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orvex::test::panelmodel {
namespace {

// Parsed by the tab-focus tests into a focus entry with window 1 and tab 2; used as the fallback
// address of tab rows.
const QString edgeTabLink = QStringLiteral("browser-tab-focus://com.microsoft.edgemac?window=1&tab=2");

// The harness fails every open, settings link and tab focus by default, so each case's log shows
// every address its action tries, in order; the row is activated in reveal mode, yet the expected
// logs show the action run and no reveal.
TEST(ResultActivation, EveryActionTriesExactlyTheFallbacksOfItsRowWhenOpensFail) {
    const struct {
        const char *name;
        std::optional<SearchResultAction> action;
        std::optional<QString> address;
        std::optional<QString> fallback;
        QStringList expected;
    } cases[] = {
        {"settings without a shell",
         SearchResultAction::openSettings,
         std::nullopt,
         std::nullopt,
         {QStringLiteral("hidden")}},
        {"settings pane",
         SearchResultAction::openSystemSettings,
         QStringLiteral("x-apple.systempreferences:com.apple.Network-Settings.extension"),
         QStringLiteral("x-apple.systempreferences:com.apple.preference.network"),
         {QStringLiteral("hidden"),
          QStringLiteral("settings-link:x-apple.systempreferences:com.apple.Network-Settings.extension"),
          QStringLiteral("settings-link:x-apple.systempreferences:com.apple.preference.network")}},
        {"browser tab",
         SearchResultAction::focusBrowserTab,
         QStringLiteral("https://example.com/page"),
         edgeTabLink,
         {QStringLiteral("hidden"), QStringLiteral("focus:com.microsoft.edgemac/1/2"),
          QStringLiteral("open:https://example.com/page")}},
        {"bookmark has no fallback",
         SearchResultAction::openBrowserFavorite,
         QStringLiteral("https://example.org/"),
         QStringLiteral("https://fallback.example/"),
         {QStringLiteral("hidden"), QStringLiteral("open:https://example.org/")}},
        {"copy",
         SearchResultAction::copyToClipboard,
         QStringLiteral("42"),
         std::nullopt,
         {QStringLiteral("clipboard:42"), QStringLiteral("hidden")}},
        {"copy without text",
         SearchResultAction::copyToClipboard,
         std::nullopt,
         std::nullopt,
         {QStringLiteral("hidden")}},
        {"notion page",
         SearchResultAction::openNotionPage,
         QStringLiteral("https://www.notion.so/Plan-0123456789abcdef0123456789abcdef"),
         QStringLiteral("notion://page/0123456789abcdef0123456789abcdef"),
         {QStringLiteral("hidden"),
          QStringLiteral("open:https://www.notion.so/Plan-0123456789abcdef0123456789abcdef"),
          QStringLiteral("open:notion://page/0123456789abcdef0123456789abcdef")}},
        {"no action keeps the panel shown",
         std::nullopt,
         QStringLiteral("https://example.net/"),
         std::nullopt,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case starts the log, the recorded uses and the caches empty.
        ActivationHarness a;
        const SearchResult row = actionRow(QStringLiteral("Row"), c.action, c.address, c.fallback);
        a.show(QStringLiteral("row"), {row});

        a.activation->activateResult(row, ResultActivationMode::revealInFileBrowser);
        // finish lets the work posted by activation run, which is where the action itself happens.
        a.finish();

        // For copy the clipboard entry comes before "hidden"; every other action hides first, and
        // a row without an action logs nothing.
        EXPECT_EQ(a.log, c.expected);
        // The use is recorded for every row, even when nothing opened or no action exists.
        EXPECT_EQ(a.recordedNames(), QStringList{QStringLiteral("Row")});
        EXPECT_EQ(a.h.controller->query(), QString());
    }
}

TEST(ResultActivation, AFallbackIsNotTriedOnceTheFirstAddressOpened) {
    ActivationHarness a;
    // With everything succeeding, each row stops at its first address, so the log shows one hide
    // and one open per row.
    a.workspace.opensEverything = true;
    a.settingsLinksOpen = true;
    a.tabFocusSucceeds = true;
    const SearchResult rows[] = {
        actionRow(QStringLiteral("Pane"), SearchResultAction::openSystemSettings, QStringLiteral("pane:one"),
                  QStringLiteral("pane:two")),
        actionRow(QStringLiteral("Tab"), SearchResultAction::focusBrowserTab,
                  QStringLiteral("https://tab.example/"), edgeTabLink),
        actionRow(QStringLiteral("Page"), SearchResultAction::openNotionPage,
                  QStringLiteral("https://notion.so/p"), QStringLiteral("notion://page/p")),
    };
    for (const SearchResult &row : rows)
        a.activation->activateActionResult(row);
    EXPECT_EQ(a.log, (QStringList{QStringLiteral("hidden"), QStringLiteral("settings-link:pane:one"),
                                  QStringLiteral("hidden"), QStringLiteral("focus:com.microsoft.edgemac/1/2"),
                                  QStringLiteral("hidden"), QStringLiteral("open:https://notion.so/p")}));
}

TEST(ResultActivation, OpenSettingsGoesThroughTheShellWhenOneIsInstalled) {
    ActivationHarness a;
    // While a RecordingHost exists, opening settings goes through it and the host does the hiding,
    // so the harness logs no "hidden" of its own.
    RecordingHost host(a.log);
    a.activation->activateActionResult(
        actionRow(QStringLiteral("Settings"), SearchResultAction::openSettings, {}));
    EXPECT_EQ(a.log, (QStringList{QStringLiteral("host-settings"), QStringLiteral("host-hide")}));
}

// Addresses come from bookmark files, servers and caches: only what the action can carry is opened.
TEST(ResultActivation, ActionAddressesOpenOnlyTheSchemesTheirActionMayCarry) {
    const struct {
        const char *address;
        bool web;
        bool notionPage;
    } cases[] = {
        {"https://example.com/a?b=c", true, true},
        {"HTTP://Example.com/", true, true},
        {"notion://page/0123", false, true},
        {"javascript:alert(1)", false, false},
        {"JavaScript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"data:text/html,<b>hi</b>", false, false},
        {"ftp://files.example/", false, false},
        {"x-unknown://thing", false, false},
        {"browser-tab-focus://com.microsoft.edgemac?window=1&tab=1", false, false},
        {"http:///no-host", false, false},
        {"https://exa mple.com/", false, false},
        {"relative/path", false, false},
        {"", false, false},
    };
    // The web list accepts http and https in any letter case, and only with a host; the page list
    // also accepts its own page scheme; everything else, including an empty address, is refused by
    // both.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        ActivationHarness a;
        a.workspace.opensEverything = true;
        EXPECT_EQ(a.activation->openActionURL(QString::fromUtf8(c.address), ResultActivation::webSchemes()),
                  c.web);
        EXPECT_EQ(
            a.activation->openActionURL(QString::fromUtf8(c.address), ResultActivation::notionPageSchemes()),
            c.notionPage);
        // The log grows once for each accepted open, so a refused address is proven never to reach
        // the workspace.
        EXPECT_EQ(a.log.size(), int(c.web) + int(c.notionPage))
            << "refused addresses never reach the workspace";
    }
    ActivationHarness a;
    a.workspace.opensEverything = true;
    EXPECT_FALSE(a.activation->openActionURL(std::nullopt, ResultActivation::webSchemes()));
}

// A bookmark may be the user's own file or an ftp address: opened with its handler, as the browser would
// show it. Nothing a bookmark names is ever run: programs and desktop entries are refused, and so are
// scripts, inline data and unknown schemes.
TEST(ResultActivation, BookmarksOpenFilesAndFtpWithTheirHandlerAndNeverRunAProgram) {
    // The folder lies under the test home, so every file it makes exists only for this test.
    const QString folder = homePath() + QStringLiteral("/Bookmarked");
    const QString folderURL = QUrl::fromLocalFile(folder).toString();
    writeFile(folder + QStringLiteral("/notes.txt"), "notes\n");
    writeFile(folder + QStringLiteral("/my plan.txt"), "plan\n");
    writeFile(folder + QStringLiteral("/run.sh"), "#!/bin/sh\ntouch ran\n");
    // The script gets its owner's execute bit, which must make its bookmark refused.
    QFile::setPermissions(folder + QStringLiteral("/run.sh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(folder + QStringLiteral("/tool.desktop"),
              "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    // A program's image without its executable bit.
    writeFile(folder + QStringLiteral("/tool"), QByteArray("\x7f"
                                                           "ELF\x02\x01\x01",
                                                           7) +
                                                    QByteArray(57, '\0'));
    // One link names a document and one names the script: the first is expected to open the
    // document itself, the second to be refused like the script.
    QFile::link(folder + QStringLiteral("/notes.txt"), folder + QStringLiteral("/link to notes"));
    QFile::link(folder + QStringLiteral("/run.sh"), folder + QStringLiteral("/link to script"));

    const struct {
        const char *name;
        QString address;
        // What the workspace is asked to open; empty when the bookmark is refused.
        QString opened;
    } cases[] = {
        {"document", folderURL + QStringLiteral("/notes.txt"), folderURL + QStringLiteral("/notes.txt")},
        {"encoded name", folderURL + QStringLiteral("/my%20plan.txt"),
         folderURL + QStringLiteral("/my plan.txt")},
        {"this machine by name", QStringLiteral("file://localhost") + folder + QStringLiteral("/notes.txt"),
         folderURL + QStringLiteral("/notes.txt")},
        {"folder", folderURL, folderURL},
        {"link: what it names", folderURL + QStringLiteral("/link%20to%20notes"),
         folderURL + QStringLiteral("/notes.txt")},
        {"ftp", QStringLiteral("ftp://files.example/pub/list.txt"),
         QStringLiteral("ftp://files.example/pub/list.txt")},
        {"script", folderURL + QStringLiteral("/run.sh"), {}},
        {"link to a script", folderURL + QStringLiteral("/link%20to%20script"), {}},
        {"desktop entry", folderURL + QStringLiteral("/tool.desktop"), {}},
        {"program image", folderURL + QStringLiteral("/tool"), {}},
        {"missing file", folderURL + QStringLiteral("/gone.txt"), {}},
        {"another machine", QStringLiteral("file://server") + folder + QStringLiteral("/notes.txt"), {}},
        {"ftp without a host", QStringLiteral("ftp:///pub/list.txt"), {}},
        {"script address", QStringLiteral("javascript:alert(1)"), {}},
        {"inline data", QStringLiteral("data:text/plain,hello"), {}},
        {"unknown scheme", QStringLiteral("x-unknown://thing"), {}},
    };
    // A new harness per case keeps each log to one bookmark.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ActivationHarness a;
        a.workspace.opensEverything = true;
        a.activation->activateActionResult(
            actionRow(QStringLiteral("Bookmark"), SearchResultAction::openBrowserFavorite, c.address));
        // The row always hides first; an open entry follows only when the case expects one.
        QStringList expected{QStringLiteral("hidden")};
        if (!c.opened.isEmpty())
            expected.append(QStringLiteral("open:") + c.opened);
        EXPECT_EQ(a.log, expected);
    }
}

TEST(ResultActivation, ARefusedAddressCountsAsAFailedOpenSoTheFallbackIsTried) {
    ActivationHarness a;
    a.workspace.opensEverything = true;
    // The page row's first address is a local file, refused for a page, so its fallback opens; the
    // tab's fallback names a browser not on the known list, so nothing opens; the bookmark has no
    // fallback at all.
    a.activation->activateActionResult(actionRow(QStringLiteral("Page"), SearchResultAction::openNotionPage,
                                                 QStringLiteral("file:///home/user/.bashrc"),
                                                 QStringLiteral("notion://page/abc")));
    a.activation->activateActionResult(actionRow(
        QStringLiteral("Tab"), SearchResultAction::focusBrowserTab, QStringLiteral("javascript:alert(1)"),
        QStringLiteral("browser-tab-focus://com.evil.App?window=1&tab=1")));
    a.activation->activateActionResult(actionRow(QStringLiteral("Bookmark"),
                                                 SearchResultAction::openBrowserFavorite,
                                                 QStringLiteral("data:text/html,x")));
    EXPECT_EQ(a.log, (QStringList{QStringLiteral("hidden"), QStringLiteral("open:notion://page/abc"),
                                  QStringLiteral("hidden"), QStringLiteral("hidden")}));
}

// When nothing opens the row, fallbacks included, the shell hears why, in words a user understands.
TEST(ResultActivation, AFailureTellsTheShellWhatHappened) {
    // An executable script, so the bookmark pointing at it is refused before the workspace is
    // asked.
    const QString script = homePath() + QStringLiteral("/Failures/run.sh");
    writeFile(script, "#!/bin/sh\ntouch ran\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString entry = QStringLiteral("/usr/share/applications/gone.desktop");
    const struct {
        const char *name;
        SearchResult row;
        // What the workspace answers to every open.
        OpenResult answer;
        QString reason;
    } cases[] = {
        {"an app whose entry was deleted", appRow(QStringLiteral("gone")),
         OpenResult::failed(OpenFailure::itemMissing, entry),
         QStringLiteral("It is no longer installed: \u201c%1\u201d was removed.").arg(entry)},
        {"a terminal app without a terminal", appRow(QStringLiteral("console")),
         OpenResult::failed(OpenFailure::noTerminal),
         QStringLiteral("It runs in a terminal, and no terminal program is installed.")},
        {"an app whose program was removed", appRow(QStringLiteral("tool")),
         OpenResult::failed(OpenFailure::programMissing, QStringLiteral("/usr/bin/tool")),
         QStringLiteral("Its program \u201c/usr/bin/tool\u201d is not installed.")},
        {"an app whose service is missing", appRow(QStringLiteral("org.example.Silent")),
         OpenResult::failed(OpenFailure::serviceMissing, QStringLiteral("org.example.Silent")),
         QStringLiteral("Its D-Bus service \u201corg.example.Silent\u201d is neither running nor installed, "
                        "and it names no program to run instead.")},
        {"a document no application opens", fileRow(QStringLiteral("Plan.pdf")),
         OpenResult::failed(OpenFailure::noApplicationForType, QStringLiteral("application/pdf")),
         QStringLiteral("No application on this system opens files of the type \u201cPDF document\u201d "
                        "(application/pdf).")},
        {"a document that is gone", fileRow(QStringLiteral("Plan.pdf")),
         OpenResult::failed(OpenFailure::itemMissing, QStringLiteral("/home/user/Documents/Plan.pdf")),
         QStringLiteral(
             "\u201c/home/user/Documents/Plan.pdf\u201d no longer exists: it was moved or deleted.")},
        // A name holding a line break cannot make a line of its own of the rest of the sentence.
        {"a document with a line break in its name that is gone", fileRow(QStringLiteral("ixnl")),
         OpenResult::failed(OpenFailure::itemMissing, QStringLiteral("/home/user/ixnl\nfake.pdf")),
         QStringLiteral("\u201c/home/user/ixnl\\nfake.pdf\u201d no longer exists: it was moved or deleted.")},
        {"a folder without a file manager", folderRow(QStringLiteral("/home/user/Projects"), false),
         OpenResult::failed(OpenFailure::noApplicationForType, QStringLiteral("inode/directory")),
         QStringLiteral("No application on this system opens folders.")},
        {"a program that would not start", appRow(QStringLiteral("broken")),
         OpenResult::failed(OpenFailure::launchFailed, QStringLiteral("Permission denied")),
         QStringLiteral("Its program could not be started: Permission denied.")},
        {"a bookmark to a program",
         actionRow(QStringLiteral("Script"), SearchResultAction::openBrowserFavorite,
                   QUrl::fromLocalFile(script).toString()),
         OpenResult::opened(),
         QStringLiteral("It points to a program or device (\u201c%1\u201d), and Orvex Launcher opens only "
                        "documents and folders from it.")
             .arg(script)},
        {"a bookmark to a file that is gone",
         actionRow(QStringLiteral("Notes"), SearchResultAction::openBrowserFavorite,
                   QStringLiteral("file:///home/user/gone.txt")),
         OpenResult::opened(),
         QStringLiteral("\u201c/home/user/gone.txt\u201d no longer exists: it was moved or deleted.")},
        {"a bookmark without a browser",
         actionRow(QStringLiteral("Site"), SearchResultAction::openBrowserFavorite,
                   QStringLiteral("https://example.org/")),
         OpenResult::failed(OpenFailure::noApplicationForScheme, QStringLiteral("https")),
         QStringLiteral("No application on this system opens \u201chttps:\u201d addresses.")},
        {"a bookmark of a refused kind",
         actionRow(QStringLiteral("Script"), SearchResultAction::openBrowserFavorite,
                   QStringLiteral("javascript:alert(1)")),
         OpenResult::opened(),
         QStringLiteral("Orvex Launcher does not open \u201cjavascript:\u201d addresses from it.")},
        {"a tab whose browser is gone, and no browser",
         actionRow(QStringLiteral("Tab"), SearchResultAction::focusBrowserTab,
                   QStringLiteral("https://tab.example/"), edgeTabLink),
         OpenResult::failed(OpenFailure::noApplicationForScheme, QStringLiteral("https")),
         QStringLiteral("No application on this system opens \u201chttps:\u201d addresses.")},
        {"a Notion page: the web address's reason",
         actionRow(QStringLiteral("Plan"), SearchResultAction::openNotionPage,
                   QStringLiteral("https://www.notion.so/Plan-0123"), QStringLiteral("notion://page/0123")),
         OpenResult::failed(OpenFailure::noApplicationForScheme, QStringLiteral("https")),
         QStringLiteral("No application on this system opens \u201chttps:\u201d addresses.")},
        {"a settings pane",
         actionRow(QStringLiteral("Sound"), SearchResultAction::openSystemSettings,
                   QStringLiteral("x-apple.systempreferences:com.apple.Sound-Settings.extension")),
         OpenResult::opened(),
         QStringLiteral("No settings application on this desktop could open this pane.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ActivationHarness a;
        RecordingHost host(a.log);
        // Cases whose answer is opened() fail in the launcher's own checks of the row before the
        // workspace could succeed, so the reason comes from those checks.
        a.workspace.failure = c.answer;
        // The row is shown first, so the activation runs as it would from the panel.
        a.show(QStringLiteral("x"), {c.row});
        a.activation->activateResult(c.row, ResultActivationMode::open);
        a.finish();
        // Only log lines starting "failed:" are kept; joining them with newlines makes a second
        // failure show as an extra line and fail the comparison.
        const QStringList failures = a.log.filter(QRegularExpression(QStringLiteral("^failed:")));
        // The shell is told the row's file name followed by the reason, for example
        // "failed:Plan.pdf: " and then the type sentence.
        EXPECT_EQ(failures.join(QLatin1Char('\n')).toStdString(),
                  QStringLiteral("failed:%1: %2").arg(c.row.filename(), c.reason).toStdString());
    }
}

// A link must use the exact scheme and a known browser id in its exact letter case, and carry a
// window and a tab that are both whole numbers; a leading plus is accepted, the first of a
// repeated name wins, and a number that overflows is refused.
TEST(ResultActivation, TabFocusLinksNameAKnownBrowserAndTwoNumbers) {
    const struct {
        const char *name;
        std::optional<QString> link;
        std::optional<QString> expectedFocus;
    } cases[] = {
        {"edge", edgeTabLink, QStringLiteral("focus:com.microsoft.edgemac/1/2")},
        {"brave keeps its letter case",
         QStringLiteral("browser-tab-focus://com.brave.Browser?window=3&tab=14"),
         QStringLiteral("focus:com.brave.Browser/3/14")},
        {"plus sign", QStringLiteral("browser-tab-focus://com.brave.Browser?tab=+4&window=2"),
         QStringLiteral("focus:com.brave.Browser/2/4")},
        {"repeated name: first wins",
         QStringLiteral("browser-tab-focus://com.microsoft.edgemac?window=1&window=9&tab=2"),
         QStringLiteral("focus:com.microsoft.edgemac/1/2")},
        {"unknown browser", QStringLiteral("browser-tab-focus://com.apple.Terminal?window=1&tab=1"),
         std::nullopt},
        {"browser id in other case", QStringLiteral("browser-tab-focus://com.brave.browser?window=1&tab=1"),
         std::nullopt},
        {"other scheme", QStringLiteral("https://com.microsoft.edgemac?window=1&tab=2"), std::nullopt},
        {"scheme in other case", QStringLiteral("Browser-Tab-Focus://com.microsoft.edgemac?window=1&tab=2"),
         std::nullopt},
        {"no host", QStringLiteral("browser-tab-focus://?window=1&tab=2"), std::nullopt},
        {"no tab", QStringLiteral("browser-tab-focus://com.microsoft.edgemac?window=1"), std::nullopt},
        {"empty number", QStringLiteral("browser-tab-focus://com.microsoft.edgemac?window=&tab=2"),
         std::nullopt},
        {"not a number", QStringLiteral("browser-tab-focus://com.microsoft.edgemac?window=one&tab=2"),
         std::nullopt},
        {"overflow",
         QStringLiteral("browser-tab-focus://com.microsoft.edgemac?window=99999999999999999999&tab=2"),
         std::nullopt},
        {"not a link", QStringLiteral("browser tab"), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ActivationHarness a;
        // Focusing succeeds, so the return value reflects only whether the link was accepted.
        a.tabFocusSucceeds = true;
        EXPECT_EQ(a.activation->focusBrowserTab(c.link), c.expectedFocus.has_value());
        // The log gets a focus entry only for an accepted link, holding the browser id, window and
        // tab.
        EXPECT_EQ(a.log, c.expectedFocus ? QStringList{*c.expectedFocus} : QStringList{});
    }
}

// ---- Files, apps and folders ----

TEST(ResultActivation, OpenOrRevealFollowsTheModeTheKindAndTheDirectPathMatch) {
    const SearchResult file = fileRow(QStringLiteral("Plan.pdf"), QStringLiteral("/home/user/Documents"));
    const SearchResult app = appRow(QStringLiteral("firefox"));
    // The second argument tells a folder found by crawling (false) from a folder path typed as the
    // query (true).
    const SearchResult crawledFolder = folderRow(QStringLiteral("/home/user/Projects"), false);
    const SearchResult typedFolder = folderRow(QStringLiteral("/home/user/Projects"), true);
    const struct {
        const char *name;
        SearchResult row;
        ResultActivationMode mode;
        QString expectedAction;
        bool recorded;
    } cases[] = {
        {"Return on a file opens it", file, ResultActivationMode::open,
         QStringLiteral("open:file:///home/user/Documents/Plan.pdf"), true},
        {"Ctrl+Return on a file reveals it", file, ResultActivationMode::revealInFileBrowser,
         QStringLiteral("reveal:file:///home/user/Documents/Plan.pdf"), false},
        {"Ctrl+Return on an app reveals it", app, ResultActivationMode::revealInFileBrowser,
         QStringLiteral("reveal:file:///usr/share/applications/firefox.desktop"), false},
        {"Ctrl+Return on a crawled folder opens it", crawledFolder, ResultActivationMode::revealInFileBrowser,
         QStringLiteral("open:file:///home/user/Projects"), true},
        {"Ctrl+Return on a typed folder path reveals it", typedFolder,
         ResultActivationMode::revealInFileBrowser, QStringLiteral("reveal:file:///home/user/Projects"),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ActivationHarness a;
        // A second row sits below the activated one, so promotion to the top is visible in the
        // cached list.
        a.show(QStringLiteral("p"), {c.row, fileRow(QStringLiteral("Other"))});
        // The incremental cache is read before activation, so a reveal can be checked to leave it
        // unchanged.
        const SearchResults cachedBefore =
            a.h.controller->incrementalSearchResultCache().entries().value(QStringLiteral("p"));

        a.activation->activateResult(c.row, c.mode);
        // Hidden and cleared at once; the item itself only on the next turn of the event loop.
        EXPECT_EQ(a.log, QStringList{QStringLiteral("hidden")});
        EXPECT_EQ(a.h.controller->query(), QString());
        a.finish();

        EXPECT_EQ(a.log, (QStringList{QStringLiteral("hidden"), c.expectedAction}));
        EXPECT_EQ(a.recordedNames(), c.recorded ? QStringList{c.row.filename()} : QStringList{});
        // Only a row that was opened moves to the top of the cache, marked as a recent activation;
        // a reveal leaves the incremental list as it was and writes no persistent entry under "p|"
        // and the ranking key.
        const SearchResults cachedAfter =
            a.h.controller->incrementalSearchResultCache().entries().value(QStringLiteral("p"));
        if (c.recorded) {
            EXPECT_EQ(cachedAfter.first().filename(), c.row.filename());
            EXPECT_TRUE(cachedAfter.first().isRecentActivation());
        } else {
            EXPECT_EQ(filenames(cachedAfter), filenames(cachedBefore)) << "revealing caches nothing";
            EXPECT_FALSE(
                a.h.store
                    ->cachedSearchResults(QStringLiteral("p|") +
                                              SearchRankingSettingsStore(a.h.defaults).load().cacheKey(),
                                          a.h.clock->now(), true)
                    .has_value());
        }
    }
}

TEST(ResultActivation, AWebLinkShortcutFileOpensTheAddressItHolds) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file holds the address in the INI-like form with CRLF line ends, for the case where the
    // row carries none.
    writeFile(folder.filePath(QStringLiteral("Wiki.url")),
              "[InternetShortcut]\r\nURL=https://wiki.example/start\r\n");
    const QString fileURL = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Wiki.url"))).toString();
    // The row's usageKey carries the address that the shortcut holds.
    const auto shortcut = [&](std::optional<QString> usageKey) {
        return SearchResult({.id = 7,
                             .filename = QStringLiteral("Wiki.url"),
                             .directory = folder.path(),
                             .usageKey = std::move(usageKey),
                             .relevanceScore = 100});
    };
    const struct {
        const char *name;
        SearchResult row;
        bool addressOpens;
        QStringList expected;
    } cases[] = {
        {"the address it holds",
         shortcut(QStringLiteral("https://docs.example/d/1")),
         true,
         {QStringLiteral("open:https://docs.example/d/1")}},
        {"read from the file when the row lacks it",
         shortcut(std::nullopt),
         true,
         {QStringLiteral("open:https://wiki.example/start")}},
        {"the file itself when the address cannot be opened",
         shortcut(QStringLiteral("https://docs.example/d/1")),
         false,
         {QStringLiteral("open:https://docs.example/d/1"), QStringLiteral("open:") + fileURL}},
        {"never an address of another scheme",
         shortcut(QStringLiteral("file:///usr/share/applications/x.desktop")),
         true,
         {QStringLiteral("open:") + fileURL}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ActivationHarness a;
        // Whether the workspace opens anything decides whether the address opens or the file
        // itself is opened next.
        a.workspace.opensEverything = c.addressOpens;
        a.show(QStringLiteral("wiki"), {c.row});
        a.activation->activateResult(c.row, ResultActivationMode::open);
        a.finish();
        // Hides are removed, so only the opens are compared.
        a.log.removeAll(QStringLiteral("hidden"));
        EXPECT_EQ(a.log, c.expected);
    }
    // Extensions are matched without regard to letter case ("b.URL" counts); a name with no dot or
    // a longer extension does not.
    for (const char *name : {"a.webloc", "b.URL", "c.gdoc", "d.gsheet", "e.gslides"})
        EXPECT_TRUE(ResultActivation::isWebLinkShortcutFile(QStringLiteral("/x/") + QString::fromUtf8(name)))
            << name;
    EXPECT_FALSE(ResultActivation::isWebLinkShortcutFile(QStringLiteral("/x/url")));
    EXPECT_FALSE(ResultActivation::isWebLinkShortcutFile(QStringLiteral("/x/a.urls")));
}

// ---- Promotion caching ----

TEST(ResultActivation, PromotionPutsTheActivatedRowFirstInBothCaches) {
    ActivationHarness a;
    // The scores put Alpha first on screen before activation.
    const SearchResult first = fileRow(QStringLiteral("Alpha notes"), QStringLiteral("/d"), 300);
    const SearchResult second = fileRow(QStringLiteral("Beta notes"), QStringLiteral("/d"), 200);
    a.show(QStringLiteral("Notes"), {first, second});

    a.activation->activateResult(second, ResultActivationMode::open);
    a.finish();

    // The query was shown as "Notes", and the incremental entry is read under "notes", lower case.
    const SearchResults incremental =
        a.h.controller->incrementalSearchResultCache().entries().value(QStringLiteral("notes"));
    ASSERT_EQ(filenames(incremental).value(0), QStringLiteral("Beta notes"));
    // The promoted row carries one open.
    EXPECT_EQ(incremental.first().openCount(), 1);
    // The persistent entry uses the same lower-cased query joined by "|" to the ranking settings'
    // cache key.
    const auto persistent = a.h.store->cachedSearchResults(
        QStringLiteral("notes|") + SearchRankingSettingsStore(a.h.defaults).load().cacheKey(),
        a.h.clock->now(), false);
    ASSERT_TRUE(persistent);
    EXPECT_EQ(filenames(persistent->results), filenames(incremental));
}

TEST(ResultActivation, NothingIsCachedForAPreviewABlankQueryOrATranslationCommand) {
    const struct {
        const char *name;
        std::function<void(ActivationHarness &, const SearchResult &)> setUp;
    } cases[] = {
        {"rows of the persistent entry under other rules",
         [](ActivationHarness &a, const SearchResult &row) {
             // An entry stored under other ranking rules is the source of the rows here, and no
             // entry under the current rules may come from activating one.
             a.h.store->storeResults({row}, QStringLiteral("report|other-rules"), a.h.clock->now());
             a.h.controller->setQuery(QStringLiteral("report"));
         }},
        {"rows kept from an earlier query",
         [](ActivationHarness &a, const SearchResult &row) {
             // The rows of "earlier" stay on screen while "report" is pending, so activating one
             // of them must not cache it under either query.
             a.show(QStringLiteral("earlier"), {row});
             a.h.controller->setQuery(QStringLiteral("report"));
         }},
        {"translation command",
         [](ActivationHarness &a, const SearchResult &row) { a.show(QStringLiteral("cc Haus"), {row}); }},
        {"blank query",
         [](ActivationHarness &a, const SearchResult &row) {
             // Rows applied without any query give a blank query to cache under.
             a.h.controller->applySearchResults({row}, false, false);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ActivationHarness a;
        const SearchResult row = fileRow(QStringLiteral("Report.pdf"), QStringLiteral("/d"));
        c.setUp(a, row);
        // The insertion order is taken before activation, so any new or moved incremental entry
        // would change it.
        const QStringList cachedKeys = a.h.controller->incrementalSearchResultCache().insertionOrder();

        a.activation->activateResult(row, ResultActivationMode::open);
        a.finish();

        EXPECT_EQ(a.recordedNames(), QStringList{QStringLiteral("Report.pdf")})
            << "the use is still recorded";
        EXPECT_EQ(a.h.controller->incrementalSearchResultCache().insertionOrder(), cachedKeys);
        // Neither the pending query nor the lower-cased translation command may get a persistent
        // entry.
        for (const QString &query : {QStringLiteral("report"), QStringLiteral("cc haus")})
            EXPECT_FALSE(
                a.h.store
                    ->cachedSearchResults(query + QLatin1Char('|') +
                                              SearchRankingSettingsStore(a.h.defaults).load().cacheKey(),
                                          a.h.clock->now(), false)
                    .has_value())
                << query.toStdString();
    }
}

TEST(ResultActivation, ThePromotedListSurvivesARestart) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString defaultsFile = folder.filePath(QStringLiteral("defaults.plist"));
    const SearchResult first = fileRow(QStringLiteral("Alpha plan"), QStringLiteral("/d"), 300);
    const SearchResult second = fileRow(QStringLiteral("Beta plan"), QStringLiteral("/d"), 200);
    // Both controllers share one manual clock that never moves, so the stored entry is still
    // current when read back.
    const auto clock = std::make_shared<ManualClock>();
    const auto makeController = [&](UserDefaults &defaults, FakeSearch &search) {
        SearchControllerEnvironment environment;
        environment.defaults = &defaults;
        environment.clock = clock;
        environment.search = search.function();
        environment.debounceTimer = std::make_unique<ManualDebounceTimer>(clock);
        environment.notificationCenter = &NotificationCenter::defaultCenter();
        return std::make_unique<SearchController>(std::move(environment));
    };
    {
        UserDefaults defaults(defaultsFile);
        FakeSearch search;
        search.answer(QStringLiteral("plan"), {first, second});
        auto controller = makeController(defaults, search);
        ResultActivationEnvironment environment;
        ActivationLog log;
        RecordingWorkspace workspace(log);
        // Recording the use is a no-op here; only the caching matters.
        environment.recordActivation = [](const SearchResult &) {};
        ResultActivation activation(*controller, workspace, std::move(environment));
        controller->setQuery(QStringLiteral("plan"));
        // The refresh makes the controller apply the answer; waiting for two rows ensures the list
        // is shown before activation.
        controller->refreshResultsAfterBackgroundCacheRefresh();
        ASSERT_TRUE(waitUntil([&] { return controller->results().size() == 2; }));

        activation.activateResult(second, ResultActivationMode::open);
        // Runs the activation that was posted to the event loop, then flush writes the defaults to
        // the file.
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(defaults.flush());
    }
    // A new process: new defaults over the same file, a new store, a new panel.
    UserDefaults defaults(defaultsFile);
    // This search answers nothing, so the rows can only come from the persisted promoted entry.
    FakeSearch search;
    auto controller = makeController(defaults, search);
    // The query differs in letter case from "plan" and still finds the entry, with Beta first and
    // shown as a real answer, not as a preview.
    controller->setQuery(QStringLiteral("Plan"));
    EXPECT_EQ(filenames(controller->results()),
              (QStringList{QStringLiteral("Beta plan"), QStringLiteral("Alpha plan")}));
    EXPECT_FALSE(controller->state().resultsArePreview);
}

// ---- Modifier modes ----

TEST(ResultActivation, ControlHeldRevealsWhereTheRowAllowsIt) {
    const SearchResult file = fileRow(QStringLiteral("f"));
    const SearchResult app = appRow(QStringLiteral("a"));
    const SearchResult action = actionRow(QStringLiteral("x"), SearchResultAction::openBrowserFavorite, {});
    const SearchResult crawledFolder = folderRow(QStringLiteral("/p/q"), false);
    const SearchResult typedFolder = folderRow(QStringLiteral("/p/q"), true);
    constexpr auto open = ResultActivationMode::open;
    constexpr auto reveal = ResultActivationMode::revealInFileBrowser;
    const struct {
        // Rows are held by reference; the locals they name live through the whole loop.
        const SearchResult &row;
        Qt::KeyboardModifiers modifiers;
        ResultActivationMode expected;
    } cases[] = {
        {file, Qt::NoModifier, open},
        {file, Qt::ControlModifier, reveal},
        {file, Qt::ControlModifier | Qt::ShiftModifier, reveal},
        {file, Qt::MetaModifier, open},
        {file, Qt::AltModifier, open},
        {app, Qt::ControlModifier, reveal},
        {action, Qt::ControlModifier, open},
        {crawledFolder, Qt::ControlModifier, open},
        {typedFolder, Qt::ControlModifier, reveal},
        {typedFolder, Qt::NoModifier, open},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row.filename().toStdString() + " " + std::to_string(c.modifiers.toInt()));
        // Only Control asks for reveal, and only files, apps and typed folder paths allow it;
        // actions and crawled folders stay open.
        EXPECT_EQ(ResultActivation::currentActivationModeForAction(c.row, c.modifiers), c.expected);
    }
}

TEST(ResultActivation, TheModifierMonitorFollowsTheControlKeyWhileInstalled) {
    NotificationCenter center;
    // The keyboard as read at install is up; the application's own idea of it is whatever keys earlier
    // tests of the process sent last.
    ResultActivationModeMonitor monitor(center, nullptr,
                                        [] { return Qt::KeyboardModifiers(Qt::NoModifier); });
    // Events sent to this unrelated object still reach the monitor once it is installed.
    QObject target;
    const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, key, modifiers);
        QCoreApplication::sendEvent(&target, &event);
    };
    // Before install, a Control press leaves the mode open.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(monitor.activeModifierMode(), ResultActivationMode::open) << "not installed yet";

    monitor.install();
    // X11 reports the state before the key: Control's own press lacks Control, its release has it.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(monitor.activeModifierMode(), ResultActivationMode::revealInFileBrowser);
    send(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(monitor.activeModifierMode(), ResultActivationMode::revealInFileBrowser);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(monitor.activeModifierMode(), ResultActivationMode::open);
    // A Shift press without Control leaves the mode open.
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(monitor.activeModifierMode(), ResultActivationMode::open);

    monitor.remove();
    // After removal, Control presses are no longer seen.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(monitor.activeModifierMode(), ResultActivationMode::open);
}

// The hot key's grab takes the Control release for itself: the panel gets no key event for it and
// must read the keyboard again to stop showing the reveal hint.
TEST(ResultActivation, TheModifierMonitorReadsTheKeyboardAgainUntilAHeldControlIsUp) {
    NotificationCenter center;
    // The reader returns whatever held holds when called, so the test can change the keyboard
    // without sending events.
    Qt::KeyboardModifiers held = Qt::ControlModifier;
    ResultActivationModeMonitor monitor(center, nullptr, [&] { return held; });
    EXPECT_FALSE(monitor.isWatchingHeldKey()) << "not before the panel shows";

    // Installing reads the keyboard at once: with Control held the mode turns to reveal, and
    // watching starts until the key is up.
    monitor.install();
    EXPECT_EQ(monitor.activeModifierMode(), ResultActivationMode::revealInFileBrowser);
    EXPECT_TRUE(monitor.isWatchingHeldKey());
    // The release comes as no event, so the mode can only turn back to open by reading the
    // keyboard again while watching.
    held = Qt::NoModifier;
    EXPECT_TRUE(waitUntil([&] { return monitor.activeModifierMode() == ResultActivationMode::open; }))
        << "a release that came as no event";
    EXPECT_FALSE(monitor.isWatchingHeldKey()) << "nothing more to wait for";

    // Held again when the panel shows once more; hiding it ends the watch, the mode stays as read.
    held = Qt::ControlModifier | Qt::ShiftModifier;
    // Showing the panel reads the keyboard again; Shift alongside Control still means reveal.
    center.post(NotificationName::launcherWindowAppeared);
    ASSERT_TRUE(waitUntil([&] { return monitor.isWatchingHeldKey(); }));
    EXPECT_EQ(monitor.activeModifierMode(), ResultActivationMode::revealInFileBrowser);
    center.post(NotificationName::launcherWindowHidden);
    ASSERT_TRUE(waitUntil([&] { return !monitor.isWatchingHeldKey(); }));
    held = Qt::NoModifier;
    // Three watch intervals pass with the keys up, yet the mode stays reveal, which shows that no
    // reading happens while hidden.
    QTest::qWait(3 * int(ResultActivationModeMonitor::heldKeyInterval.count()));
    EXPECT_EQ(monitor.activeModifierMode(), ResultActivationMode::revealInFileBrowser);

    // Showing the panel again reads the keys as up and turns the mode back to open.
    center.post(NotificationName::launcherWindowAppeared);
    ASSERT_TRUE(waitUntil([&] { return monitor.activeModifierMode() == ResultActivationMode::open; }));
    held = Qt::ControlModifier;
    // A refresh with Control held would start a watch, and removing the monitor must end it.
    monitor.refresh();
    monitor.remove();
    EXPECT_FALSE(monitor.isWatchingHeldKey()) << "removed with the panel";
}

} // namespace
} // namespace orvex::test::panelmodel
